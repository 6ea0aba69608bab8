// Golden outputs: what a routine writes on a small fixed input, compared
// byte for byte with the copies kept in tests/data/golden/<case>/.
//
// A golden test snapshots its working directory, runs the routine, adds the
// texts it makes itself (the console, digests of the arrays the routine
// filled) and asks for a match: every file the run created or rewrote, every
// added text, and "removed.txt" listing the files the run deleted (when it
// deleted any) must equal the case's copies, and the case must hold no other
// file. With CANOPY_UPDATE_GOLDEN=1 in the environment the case directory
// is rewritten from the run instead; review the change with git diff before
// committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/process.hpp"
#include "support/scratch.hpp"

namespace support {

// Files larger than this are not kept as golden copies: a test turns such
// an output into a compact text (nonzero_words) first.
inline constexpr std::uintmax_t golden_file_limit = 64 * 1024;

inline bool golden_update_requested() {
  const char* v = std::getenv("CANOPY_UPDATE_GOLDEN");
  return v != nullptr && std::string_view(v) == "1";
}

inline std::filesystem::path golden_root() { return std::filesystem::path(CANOPY_TEST_DATA) / "golden"; }

namespace detail {

inline std::string differing_place(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (want[i] == '\n') {
      ++line;
      start = i + 1;
    }
  auto line_of = [start](const std::string& s) {
    const std::size_t end = s.find('\n', start);
    if (start >= s.size()) return std::string("<end of file>");
    std::string line = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // CR LF records
    return line;
  };
  std::ostringstream o;
  o << "sizes " << want.size() << " (golden) and " << got.size() << " (now), first difference at byte " << at
    << ", line " << line << "\n      golden: " << line_of(want) << "\n      now:    " << line_of(got);
  return o.str();
}

}  // namespace detail

// Compares the texts (file name -> bytes) with the case directory under
// root, or rewrites the directory from them when update is set.
inline ::testing::AssertionResult match_golden_files(const std::filesystem::path& root,
                                                     const std::string& name,
                                                     const std::map<std::string, std::string>& files,
                                                     bool update) {
  namespace fs = std::filesystem;
  const fs::path dir = root / name;
  std::ostringstream problems;
  for (const auto& [file, bytes] : files)
    if (bytes.size() > golden_file_limit)
      problems << "  " << file << ": " << bytes.size() << " bytes, beyond the golden limit of "
               << golden_file_limit << "; compare a compact text of it instead\n";
  if (!problems.str().empty())
    return ::testing::AssertionFailure() << "golden case " << name << ":\n" << problems.str();

  if (update) {
    // a run that already failed would write outputs nobody meant
    if (::testing::Test::HasFailure())
      return ::testing::AssertionFailure()
             << "golden case " << name << " not rewritten: the test failed before";
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(dir))
      if (!files.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [file, bytes] : files) {
      std::ofstream out(dir / file, std::ios::binary | std::ios::trunc);
      out << bytes;
      if (!out.flush()) return ::testing::AssertionFailure() << "cannot write " << (dir / file).string();
    }
    std::fprintf(stderr, "golden case %s rewritten (%zu files)\n", name.c_str(), files.size());
    return ::testing::AssertionSuccess();
  }

  if (!fs::is_directory(dir))
    return ::testing::AssertionFailure() << "golden case " << name << " has no directory " << dir.string()
                                         << "; run the test with CANOPY_UPDATE_GOLDEN=1 to create it";
  std::map<std::string, std::string> kept;
  for (const auto& e : fs::directory_iterator(dir)) kept[e.path().filename().string()] = slurp(e.path());
  for (const auto& [file, bytes] : files) {
    const auto it = kept.find(file);
    if (it == kept.end())
      problems << "  " << file << ": written now, not in the golden case\n";
    else if (it->second != bytes)
      problems << "  " << file << ": " << detail::differing_place(it->second, bytes) << "\n";
  }
  for (const auto& [file, bytes] : kept)
    if (!files.count(file)) problems << "  " << file << ": in the golden case, not written now\n";
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "golden case " << name << " (" << dir.string() << ") differs:\n"
         << problems.str() << "  (CANOPY_UPDATE_GOLDEN=1 rewrites the case when the change is meant)";
}

// The files of the current directory with their bytes (subdirectories left out).
inline std::map<std::string, std::string> directory_files() {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.is_regular_file()) files[e.path().filename().string()] = slurp(e.path());
  return files;
}

// One golden run in the current directory: built before the routine runs,
// it remembers the inputs; texts added afterwards join what the run wrote.
class golden_run {
 public:
  golden_run() : before_(directory_files()) {}

  // A text made by the test (console, array digest) under its file name.
  void add(const std::string& file, const std::string& text) { added_[file] = text; }

  // What the run wrote: new or rewritten files, the added texts and, when
  // the run deleted files, "removed.txt".
  std::map<std::string, std::string> outputs() const {
    std::map<std::string, std::string> now = directory_files(), out;
    for (const auto& [file, bytes] : now) {
      const auto it = before_.find(file);
      if (it == before_.end() || it->second != bytes) out[file] = bytes;
    }
    std::string removed;
    for (const auto& [file, bytes] : before_)
      if (!now.count(file)) removed += file + "\n";
    if (!removed.empty()) out["removed.txt"] = removed;
    for (const auto& [file, text] : added_) out[file] = text;
    return out;
  }

  ::testing::AssertionResult matches(const std::string& name) const {
    return match_golden_files(golden_root(), name, outputs(), golden_update_requested());
  }

 private:
  std::map<std::string, std::string> before_;
  std::map<std::string, std::string> added_;
};

// What a call printed, and how it ended the run when it did, as one text:
// "[end of run: status N] message" after the printed lines.
inline std::string console_of(const outcome& o) {
  if (!o.end) return o.out;
  return o.out + "[end of run: status " + std::to_string(o.end->status) + "] " + o.end->message + "\n";
}

namespace detail {

// True when the 24 characters at p read as a local date and time.
inline bool date_at(std::string_view p) {
  static constexpr std::string_view days = "MonTueWedThuFriSatSun",
                                    months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto listed = [](std::string_view names, std::string_view w) {
    for (std::size_t i = 0; i < names.size(); i += 3)
      if (names.substr(i, 3) == w) return true;
    return false;
  };
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (p[i] < '0' || p[i] > '9') return false;
    return true;
  };
  // "Www Mmm dd hh:mm:ss yyyy", the day of month padded with a blank
  return p.size() >= 24 && listed(days, p.substr(0, 3)) && p[3] == ' ' && listed(months, p.substr(4, 3)) &&
         p[7] == ' ' && (p[8] == ' ' || digits(8, 1)) && digits(9, 1) && p[10] == ' ' && digits(11, 2) &&
         p[13] == ':' && digits(14, 2) && p[16] == ':' && digits(17, 2) && p[19] == ' ' && digits(20, 4);
}

}  // namespace detail

// The console with the local date and time (24 characters, as
// "Mon Dec 14 16:36:02 2026") replaced by "<date>".
inline std::string without_dates(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (detail::date_at(std::string_view(text).substr(i))) {
      out += "<date>";
      i += 24;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A lossless compact text of a binary file that is mostly zero: its size,
// then each run of nonzero 4-byte words as "offset: words" in hexadecimal
// (little-endian words, the tail shorter than a word as bytes).
inline std::string nonzero_words(const std::string& bytes) {
  std::ostringstream o;
  o << "size " << bytes.size() << "\n";
  char buf[32];
  const std::size_t words = bytes.size() / 4;
  auto word = [&](std::size_t w) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[4 * w + k]);
    return v;
  };
  for (std::size_t w = 0; w < words;) {
    if (word(w) == 0) {
      ++w;
      continue;
    }
    std::snprintf(buf, sizeof buf, "%zu:", 4 * w);
    o << buf;
    for (; w < words && word(w) != 0; ++w) {
      std::snprintf(buf, sizeof buf, " %08x", static_cast<unsigned>(word(w)));
      o << buf;
    }
    o << "\n";
  }
  if (bytes.size() % 4 != 0) {
    o << "tail:";
    for (std::size_t i = 4 * words; i < bytes.size(); ++i) {
      std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
      o << buf;
    }
    o << "\n";
  }
  return o.str();
}

// A text digest of arrays and values that a routine filled: each entry a
// name, then its values; reals with enough digits to restore them exactly
// (9 significant for float, 17 for double); equal neighbours as "value*count".
class digest {
 public:
  template <class T>
  digest& value(const std::string& name, T v) {
    text_ << name << " = " << format(v) << "\n";
    return *this;
  }

  template <class T>
  digest& values(const std::string& name, std::span<const T> v) {
    text_ << name << " [" << v.size() << "]:" << runs(v) << "\n";
    return *this;
  }
  template <class C>
  digest& values(const std::string& name, const C& c) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(c))>>;
    const std::vector<T> v(std::begin(c), std::end(c));
    return values(name, std::span<const T>(v));
  }

  // An image of width x height values, row by row (row 0 first), one line a
  // row; neighbouring equal rows share one line ("rows 3-480:").
  template <class T>
  digest& image(const std::string& name, std::span<const T> v, std::size_t width, std::size_t height) {
    text_ << name << " [" << width << " x " << height << "]\n";
    for (std::size_t y = 0; y < height;) {
      const std::span<const T> row = v.subspan(y * width, width);
      std::size_t last = y;
      while (last + 1 < height &&
             std::memcmp(v.data() + (last + 1) * width, row.data(), width * sizeof(T)) == 0)
        ++last;
      if (last == y)
        text_ << "  row " << y << ":";
      else
        text_ << "  rows " << y << "-" << last << ":";
      text_ << runs(row) << "\n";
      y = last + 1;
    }
    return *this;
  }
  template <class C>
  digest& image(const std::string& name, const C& c, std::size_t width, std::size_t height) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(c))>>;
    const std::vector<T> v(std::begin(c), std::end(c));
    return image(name, std::span<const T>(v), width, height);
  }

  // Free text (a heading, a console excerpt).
  digest& line(const std::string& text) {
    text_ << text << "\n";
    return *this;
  }

  std::string text() const { return text_.str(); }

  template <class T>
  static std::string format(T v) {
    char buf[64];
    if constexpr (std::is_same_v<T, float>) {
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      return v ? "true" : "false";
    } else if constexpr (std::is_signed_v<T>) {
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    } else {
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    }
    return buf;
  }

 private:
  template <class T>
  static std::string runs(std::span<const T> v) {
    std::string out;
    for (std::size_t i = 0; i < v.size();) {
      std::size_t n = 1;
      // equal by bits, so that -0 and 0 (and NaNs) stay apart
      while (i + n < v.size() && std::memcmp(&v[i + n], &v[i], sizeof(T)) == 0) ++n;
      out += " " + format(v[i]);
      if (n > 1) out += "*" + std::to_string(n);
      i += n;
    }
    return out;
  }

  std::ostringstream text_;
};

}  // namespace support
