// Table files: raw 32-bit integer files of the working directory, read, written, moved and cut.
// Routines: `tablename`, `statfile`, `getsiz`, `readfi`, `readht`, `writeht`, `closeht`,
// `readbuffer`, `writebuffer`, `dumpf`, `erasef`, `erasecr`, `movef`, `copybytes`, `zerobytes`,
// `cutcopy`, `cutcopyht`.

#include "foundation/table_files.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace tables {

namespace {

namespace fs = std::filesystem;

using fileops::make_writable;

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Opens a table file unbuffered: every transfer below is one chunk handed
// straight to the system, between the file and the caller's array.
std::FILE* open_raw(const std::string& name, const char* mode) {
  // a directory of a table's name that is read stops the run as the presence
  // test of the text files does, before the first read fails on it
  if (mode[0] == 'r') textio::reader::exists(name);
  // a file written is the run's own, never one that a link there leads to
  if (mode[0] == 'w') fileops::unlink_before_write(name);
  std::FILE* f = std::fopen(name.c_str(), mode);
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// Size of a table file, or -1 when it cannot be found (err then receives
// the system's error number). Sizes are kept as signed 32-bit numbers, so a
// file of 2 GB or more ends the run instead of wrapping.
std::int64_t statfile(const std::string& name, std::string_view caller, int& err) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(name, ec);
  if (ec) {
    err = ec.value();
    return -1;
  }
  if (size > static_cast<std::uintmax_t>(max_file_bytes))
    fail::helper(std::string(caller) + ": table file \"" + name + "\" is 2 GB or larger");
  return static_cast<std::int64_t>(size);
}

// Reverses the bytes of each whole 32-bit word (big-endian hosts only).
void swap_words(void* data, std::int64_t bytes) {
  auto* p = static_cast<unsigned char*>(data);
  for (std::int64_t i = 0; i + 4 <= bytes; i += 4) {
    std::swap(p[i], p[i + 3]);
    std::swap(p[i + 1], p[i + 2]);
  }
}

// The chunk at which a chunked write came up short.
struct write_result {
  bool ok = true;
  std::int64_t wrote = 0;  // bytes the short chunk wrote
  std::int64_t asked = 0;  // bytes it was asked to write
  int err = 0;             // the system's error number of the short chunk
};

write_result put_bytes(std::FILE* f, const void* buffer, std::int64_t count) {
  const auto* p = static_cast<const char*>(buffer);
  for (std::int64_t done = 0; done < count;) {
    const std::size_t ask = static_cast<std::size_t>(std::min<std::int64_t>(count - done, chunk_bytes));
    errno = 0;
    const std::size_t got = std::fwrite(p + done, 1, ask, f);
    if (got != ask) return {false, static_cast<std::int64_t>(got), static_cast<std::int64_t>(ask), errno};
    done += static_cast<std::int64_t>(ask);
  }
  return {};
}

// Writes count bytes of 32-bit words as little-endian. On a big-endian host
// each chunk is swapped in a staging buffer (chunk_bytes is a whole number of
// words, so chunks never split a word).
write_result put_words(std::FILE* f, const std::int32_t* words, std::int64_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    std::vector<char> stage(chunk_bytes);
    const auto* p = reinterpret_cast<const char*>(words);
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t ask = std::min<std::int64_t>(count - done, chunk_bytes);
      std::memcpy(stage.data(), p + done, static_cast<std::size_t>(ask));
      swap_words(stage.data(), ask);
      const write_result r = put_bytes(f, stage.data(), ask);
      if (!r.ok) return r;
      done += ask;
    }
    return {};
  } else {
    return put_bytes(f, words, count);
  }
}

// Reads count bytes of little-endian 32-bit words into the caller's array.
void get_words(std::FILE* f, std::int32_t* words, std::int64_t count, const std::string& name) {
  readbuffer(f, words, count, name);
  if constexpr (std::endian::native == std::endian::big) swap_words(words, count);
}

// Names of tables 1..n of a set, after the count check.
std::array<std::string, 4> set_names(int n, int kind, int index, std::string_view caller) {
  if (n < 1 || n > 4)
    fail::helper(std::string(caller) + "_: incorrect number of tables (" + std::to_string(n) + ")");
  std::array<std::string, 4> names;
  for (int i = 0; i < n; ++i) names[i] = tablename(kind, i + 1, index, caller);
  return names;
}

// Opens tables 1..n of a closed set; a file that cannot be opened fails
// with the given text and its name, then the reason.
void open_set(handleset& h, int n, const std::array<std::string, 4>& names, const char* mode,
              std::string_view failure) {
  h.reset();
  for (int i = 0; i < n; ++i) {
    h.files[i] = open_raw(names[i], mode);
    if (!h.files[i]) {
      const int err = errno;
      fail_on(std::string(failure) + names[i], names[i], err);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- failures

void fail_on(std::string lines, const std::string& name, int err) {
  lines += "\n" + name + ": " + (err != 0 ? std::strerror(err) : "fewer bytes written than asked");
  fail::helper(lines, err == ENOENT ? name : std::string_view());
}

void require_table(const std::string& name, const std::string& line) {
  const file_ptr f(open_raw(name, "rb"));
  if (!f) {
    const int err = errno;
    fail_on(line, name, err);
  }
}

// ---------------------------------------------------------------- cursor

handleset::handleset(handleset&& o) noexcept
    : files(std::exchange(o.files, {})), remaining(std::exchange(o.remaining, 0)), start(std::exchange(o.start, 0)) {}

handleset& handleset::operator=(handleset&& o) noexcept {
  if (this != &o) {
    reset();
    files = std::exchange(o.files, {});
    remaining = std::exchange(o.remaining, 0);
    start = std::exchange(o.start, 0);
  }
  return *this;
}

handleset::~handleset() { reset(); }

void handleset::reset() {
  for (std::FILE*& f : files) {
    if (f) std::fclose(f);
    f = nullptr;
  }
}

// ---------------------------------------------------------------- memory

void zerobytes(void* buffer, std::int32_t count) {
  if (count > 0) std::memset(buffer, 0, static_cast<std::size_t>(count));
}

void copybytes(void* destination, const void* source, std::int32_t count) {
  if (count > 0) std::memcpy(destination, source, static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------- names

namespace {
constexpr const char* kind_words[8] = {"table", "temp", "tempx", "vfac", "vfend", "oldvfac", "specf", "tempy"};
}  // namespace

bool is_table_name(std::string_view name, int kind) {
  if (kind < 1 || kind > 8) return false;
  const std::string_view word = kind_words[kind - 1];
  // word, table number 1..4, ".", an index of three digits or more
  if (name.size() < word.size() + 5 || name.substr(0, word.size()) != word) return false;
  const std::string_view rest = name.substr(word.size());
  if (rest[0] < '1' || rest[0] > '4' || rest[1] != '.') return false;
  const std::string_view index = rest.substr(2);
  return std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string tablename(int kind, int table, int index, std::string_view caller) {
  const auto& words = kind_words;
  if (kind < 1 || kind > 8)
    fail::helper("invalid file index in " + std::string(caller) + ": " + std::to_string(kind));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d.%03d", words[kind - 1], table, index);
  return buf;
}

// ---------------------------------------------------------------- chunked transfer

void readbuffer(std::FILE* f, void* buffer, std::int64_t count, const std::string& name) {
  auto* p = static_cast<char*>(buffer);
  for (std::int64_t done = 0; done < count;) {
    const std::size_t ask = static_cast<std::size_t>(std::min<std::int64_t>(count - done, chunk_bytes));
    const std::size_t got = std::fread(p + done, 1, ask, f);
    if (got != ask) {
      // A short read means a truncated or unreadable table: warn as always,
      // then end rather than go on with stale bytes in the buffer.
      const long long shown = (got == 0 && std::ferror(f)) ? -1 : static_cast<long long>(got);
      textio::console("WARNING: ONLY " + std::to_string(shown) + " BYTES READ");
      fail::helper("readbuffer: short read of " + name + " (" + std::to_string(ask) + " bytes asked)");
    }
    done += static_cast<std::int64_t>(ask);
  }
}

void writebuffer(std::FILE* f, const void* buffer, std::int32_t count, const std::string& name) {
  const write_result r = put_bytes(f, buffer, count);
  if (!r.ok) fail_on("writebuffer: write failed.", name, r.err);
}

// ---------------------------------------------------------------- whole files

void dumpf(const std::int32_t* buffer, std::int64_t size, int kind, int table, int index) {
  const std::string name = tablename(kind, table, index, "dumpf");
  if (table == 1) textio::console("dumping into \"" + name + "\", " + std::to_string(size) + " bytes");
  if (size > max_file_bytes) fail::helper("dumpf_: table file \"" + name + "\" would reach 2 GB");
  make_writable(name);
  file_ptr f(open_raw(name, "w+b"));
  if (!f) {
    const int err = errno;
    fail_on("Cannot open dumpfile.", name, err);
  }
  const write_result r = put_words(f.get(), buffer, size);
  if (!r.ok) {
    textio::console("dumpf_: write failed.");
    fail_on(std::to_string(r.wrote) + "\t" + std::to_string(r.asked), name, r.err);
  }
  f.reset();
  make_writable(name);
  fileops::done(fileops::op::write, name);
}

void getsiz(int kind, int table, int index, std::int64_t& size) {
  const std::string name = tablename(kind, table, index, "getsiz");
  int err = 0;
  const std::int64_t s = statfile(name, "getsiz", err);
  if (s < 0) fail_on("getsiz_: Cannot find file \"" + name + "\"", name, err);
  size = s;
}

void readfi(std::int32_t* buffer, std::int64_t maximum, int kind, int table, int index, std::int64_t& size,
            bool& toobig, bool quiet) {
  const std::string name = tablename(kind, table, index, "readfi");
  file_ptr f(open_raw(name, "rb"));
  int err = errno;
  if (!f) fail_on("Cannot open dumpfile \"" + name + "\"", name, err);
  size = std::max<std::int64_t>(statfile(name, "readfi", err), 0);
  toobig = size > maximum;
  if (!quiet)
    textio::console("reading from \"" + name + "\", " + std::to_string(size) + " bytes (< " +
                    std::to_string(maximum) + " max)");
  if (!toobig) get_words(f.get(), buffer, size, name);
}

// ---------------------------------------------------------------- table sets

void readht(int n, const std::array<std::int32_t*, 4>& t, std::int64_t request, int kind, int index,
            handleset& h, std::int64_t& delivered) {
  if (request <= 0) return;
  const auto names = set_names(n, kind, index, "readht");
  if (!h.is_open()) {
    open_set(h, n, names, "rb", "cannot open table ");
    // The other files of the set are taken to be as long as table 1; the
    // bytes before h.start were delivered before the set was last cut.
    int err = 0;
    const std::int64_t size = std::max<std::int64_t>(statfile(names[0], "readht", err), 0);
    const std::int64_t start = std::min<std::int64_t>(h.start, size);
    for (int i = 0; i < n; ++i)
      if (start > 0 && std::fseek(h.files[i], static_cast<long>(start), SEEK_SET) != 0)
        fail::helper("readht_: cannot position table " + names[i]);
    h.remaining = static_cast<std::int32_t>(size - start);
  }
  delivered = std::min<std::int64_t>(request, h.remaining);
  for (int i = 0; i < n; ++i) {
    if (!h.files[i]) fail::helper("readht_: table file " + names[i] + " is not open");
    get_words(h.files[i], t[i], delivered, names[i]);
  }
  h.remaining -= static_cast<std::int32_t>(delivered);
  if (h.remaining == 0) closeht(h, n);
}

void writeht(int n, const std::array<const std::int32_t*, 4>& t, std::int32_t length, int kind, int index,
             handleset& h) {
  if (length == 0) return;
  const auto names = set_names(n, kind, index, "writeht");
  if (!h.is_open()) open_set(h, n, names, "w+b", "writeht_: cannot open table file ");
  for (int i = 0; i < n; ++i) {
    if (!h.files[i]) fail::helper("writeht_: table file " + names[i] + " is not open");
    const long at = std::ftell(h.files[i]);
    if (at < 0 || static_cast<std::int64_t>(at) + length > max_file_bytes)
      fail::helper("writeht_: table file " + names[i] + " would reach 2 GB");
    const write_result r = put_words(h.files[i], t[i], length);
    if (!r.ok) fail_on("writebuffer: write failed.", names[i], r.err);
  }
  for (int i = 0; i < n; ++i) {
    make_writable(names[i]);
    fileops::done(fileops::op::write, names[i]);
  }
}

void closeht(handleset& h, int n) {
  if (!h.is_open()) return;
  for (int i = 0; i < std::min(n, 4); ++i) {
    if (h.files[i]) std::fclose(h.files[i]);
    h.files[i] = nullptr;
  }
  h.reset();  // marks the set closed (and closes any file beyond n)
}

// ---------------------------------------------------------------- cutting, renaming, deleting

void cutcopy(int kind, int scratchkind, int table, int index, std::FILE* from, std::int32_t remaining,
             std::int32_t* copybuf, std::int32_t copybytes) {
  file_ptr in(from);
  if (!in && remaining > 0)
    fail::helper("cutcopy: table " + std::to_string(table) + " of the set is not open");
  const std::string scratch = tablename(scratchkind, table, index, "cutcopy");
  const std::string name = tablename(kind, table, index, "cutcopy");
  make_writable(scratch);
  textio::console("acess write , 128");
  {
    file_ptr out(open_raw(scratch, "wb"));
    if (!out) {
      const int err = errno;
      fail_on("cutcopy: cannot open file " + scratch, scratch, err);
    }
    for (std::int32_t rest = remaining; rest > 0;) {
      if (copybytes <= 0) fail::helper("cutcopy: no copy buffer for " + name);
      const std::int32_t m = std::min(rest, copybytes);
      readbuffer(in.get(), copybuf, m, name);
      writebuffer(out.get(), copybuf, m, scratch);
      rest -= m;
    }
  }
  in.reset();
  make_writable(scratch);
  // The tail replaces the table file in one rename: the input is never lost.
  fileops::rename_over(scratch, name, "cutcopy");
  fileops::done(fileops::op::cut, name);
}

void erasecr(int kind, int table, int index) {
  const std::string name = tablename(kind, table, index, "erasecr");
  std::error_code ec;
  fs::remove(name, ec);
  file_ptr f(open_raw(name, "wb"));
  if (!f) {
    const int err = errno;
    fail_on("erasecr: cannot open file " + name, name, err);
  }
  f.reset();
  fileops::done(fileops::op::cut, name);
}

void cutcopyht(int n, int kind, int scratchkind, int index, handleset& h, std::int32_t* copybuf,
               std::int32_t copybytes, std::int32_t keep) {
  if (h.is_open()) {
    for (int i = 0; i < std::min(n, 4); ++i) {
      std::FILE* f = std::exchange(h.files[i], nullptr);
      // step back over the delivered bytes that stay
      if (keep > 0 && std::fseek(f, -static_cast<long>(keep), SEEK_CUR) != 0) {
        std::fclose(f);
        fail::helper("cutcopy: cannot position " + tablename(kind, i + 1, index, "cutcopy"));
      }
      cutcopy(kind, scratchkind, i + 1, index, f, h.remaining + keep, copybuf, copybytes);
    }
    h.reset();  // the next read opens the shortened set behind the kept bytes
    h.start = keep;
  } else if (h.remaining == 0 && keep == 0) {
    for (int i = 1; i <= n; ++i) erasecr(kind, i, index);
    h.start = 0;
  } else if (h.remaining == 0) {
    // read to its end: only the kept bytes at its end stay
    for (int i = 1; i <= std::min(n, 4); ++i) {
      const std::string name = tablename(kind, i, index, "cutcopy");
      std::FILE* f = open_raw(name, "rb");
      if (!f) fail::helper("cutcopy: cannot open file " + name);
      if (std::fseek(f, -static_cast<long>(keep), SEEK_END) != 0) {
        std::fclose(f);
        fail::helper("cutcopy: cannot position " + name);
      }
      cutcopy(kind, scratchkind, i, index, f, keep, copybuf, copybytes);
    }
    h.start = keep;
  }
  // a closed set with bytes remaining was not read since its last cut: it stays
}

void movef(int kind1, int table1, int index1, int kind2, int table2, int index2) {
  const std::string from = tablename(kind1, table1, index1, "movef");
  const std::string to = tablename(kind2, table2, index2, "movef");
  fileops::rename_over(from, to, "movef");
}

void erasef(int kind, int table, int index) {
  fileops::remove(tablename(kind, table, index, "erasef"));  // a missing file is no error
}

}  // namespace tables
