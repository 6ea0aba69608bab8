// Raw picture files "s<n>.raw" and "sub<n>.raw" and their readers. Routines: `writepic`,
// `writepicsub`, `readpic`, `readraw`, `writeraw`, `writepad`.

#include "raster/picture_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <vector>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace raster {

namespace {

// The number with 1, 2, 3 or 4 digits, by its size.
std::string number_field(std::int32_t n) {
  const int w = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
  return textio::fmt_i(n, w);
}

// The picture is written under its working name and renamed into place once
// complete, so a failed write (a full disk) never leaves a partial picture
// under the final name; the working file is removed on every path out.
struct out_file {
  std::FILE* f = nullptr;
  std::string name;         // final name
  std::string working;      // name while it is written
  std::size_t total = 0;    // bytes the picture holds
  std::size_t written = 0;  // bytes written so far
  bool done = false;
  out_file(const std::string& n, std::size_t bytes)
      : name(n), working(fileops::working_name(n)), total(bytes) {
    fileops::unlink_before_write(working);
    f = std::fopen(working.c_str(), "wb");
    if (!f)
      fail::unchecked(
          {"Error: cannot create picture file \"" + textio::escaped(working) + "\"", std::strerror(errno)});
  }
  ~out_file() {
    if (f) std::fclose(f);
    if (!done) {
      std::error_code ec;
      std::filesystem::remove(working, ec);
    }
  }
  [[noreturn]] void failed(const std::string& what) {
    const std::string reason = std::strerror(errno);
    fail::unchecked({"Error: cannot write picture file \"" + textio::escaped(name) + "\": " + what, reason});
  }
  void put(const std::vector<unsigned char>& bytes) {
    const std::size_t got = std::fwrite(bytes.data(), 1, bytes.size(), f);
    written += got;
    if (got != bytes.size())
      failed(std::to_string(written) + " of " + std::to_string(total) + " bytes written");
  }
  void close() {
    std::FILE* g = f;
    f = nullptr;
    if (std::fclose(g) != 0)
      failed("closing it failed after " + std::to_string(written) + " of " + std::to_string(total) +
             " bytes");
    std::error_code ec;
    std::filesystem::rename(working, name, ec);
    if (ec)
      fail::unchecked({"Error: cannot rename picture file \"" + textio::escaped(working) + "\" to \"" +
                           textio::escaped(name) + "\"",
                       ec.message()});
    done = true;
    fileops::done(fileops::op::rename, name);
  }
};

// Bytes of rows 1..h of columns 1..w of T.
template <class T>
std::size_t picture_bytes(std::int32_t w, std::int32_t h) {
  if (w < 1 || h < 1) return 0;
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(T);
}

// Opened binary input, closed on every path out.
struct in_file {
  std::FILE* f = nullptr;
  std::string path;
  explicit in_file(const std::string& p) : path(p) {
    f = std::fopen(p.c_str(), "rb");
    if (!f)
      fail::unchecked(
          {"Error: cannot open picture file \"" + textio::escaped(p) + "\"", std::strerror(errno)});
  }
  ~in_file() {
    if (f) std::fclose(f);
  }
  void get(std::vector<unsigned char>& bytes) {
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    if (got != bytes.size())
      fail::unchecked({"Error: read of picture file \"" + textio::escaped(path) + "\" failed",
                       "bytes expected " + std::to_string(bytes.size()) + ", read " + std::to_string(got)});
  }
};

// Where a file's rows lie in memory: the element of its first value (column
// 1 of row 1) and the elements from one row to the next.
template <class T>
struct row_layout {
  T* first;
  std::size_t stride;
};

// Rows 1..h of columns 1..w of an id image of (w + 1) x (h + 1) values.
template <class T>
row_layout<T> image_rows(T* picture, std::int32_t w) {
  const std::size_t stride = static_cast<std::size_t>(w) + 1;
  return {picture + stride + 1, stride};
}

// Rows of h rows of w values each, little-endian values of sizeof(T) bytes.
template <class T>
void write_rows(out_file& out, row_layout<const T> rows, std::int32_t w, std::int32_t h) {
  if (w < 1 || h < 1) return;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * sizeof(T));
  for (std::int32_t y = 0; y < h; ++y) {
    const T* src = rows.first + rows.stride * static_cast<std::size_t>(y);
    unsigned char* o = row.data();
    for (std::int32_t x = 0; x < w; ++x) {
      auto u = static_cast<std::make_unsigned_t<T>>(src[x]);
      for (std::size_t b = 0; b < sizeof(T); ++b) {
        *o++ = static_cast<unsigned char>(u & 0xFFu);
        u = static_cast<std::make_unsigned_t<T>>(u >> 8);
      }
    }
    out.put(row);
  }
}

// The inverse of write_rows.
template <class T>
void read_rows(in_file& in, row_layout<T> rows, std::int32_t w, std::int32_t h) {
  if (w < 1 || h < 1) return;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * sizeof(T));
  for (std::int32_t y = 0; y < h; ++y) {
    in.get(row);
    T* dst = rows.first + rows.stride * static_cast<std::size_t>(y);
    const unsigned char* i = row.data();
    for (std::int32_t x = 0; x < w; ++x) {
      std::make_unsigned_t<T> u = 0;
      for (std::size_t b = 0; b < sizeof(T); ++b)
        u = static_cast<std::make_unsigned_t<T>>(u | (std::make_unsigned_t<T>{*i++} << (8 * b)));
      dst[x] = static_cast<T>(u);
    }
  }
}

// An id image to the named file, between writepic's two lines.
void write_id_image(const std::string& name, const std::int32_t* picture, std::int32_t w, std::int32_t h) {
  textio::console(textio::list() << "    >>Saving projected Image " << textio::padded(name, 15) << " ...");
  out_file out(name, picture_bytes<std::int32_t>(w, h));
  write_rows(out, image_rows(picture, w), w, h);
  out.close();
  textio::console(textio::list() << "    >>save done ");
}

void read_id_image(const std::string& name, std::int32_t* picture, std::int32_t w, std::int32_t h) {
  in_file in(name);
  read_rows(in, image_rows(picture, w), w, h);
}

}  // namespace

std::string picname(std::int32_t n) { return "s" + number_field(n) + ".raw"; }

std::string picsubname(std::int32_t n) { return ("sub" + number_field(n) + ".raw").substr(0, 10); }

void writepic(std::int32_t n, const std::int32_t* picture, std::int32_t w, std::int32_t h) {
  write_id_image(picname(n), picture, w, h);
}

void writepicsub(std::int32_t n, const std::int16_t* picture, std::int32_t w, std::int32_t h) {
  const std::string name = picsubname(n);
  out_file out(name, picture_bytes<std::int16_t>(w, h));
  textio::console(textio::list() << "    >>saving projected picsub Image " << textio::padded(name, 10) << " ...");
  write_rows(out, image_rows(picture, w), w, h);
  out.close();
  textio::console(textio::list() << "    >>save done ");
}

void readpic(std::int32_t n, std::int32_t* picture, std::int32_t w, std::int32_t h) {
  // the number in four columns with its blanks dropped
  const std::string field = textio::fmt_i(n, 4);
  const std::string name = "s" + field.substr(field.find_first_not_of(' ')) + ".raw";
  textio::say("restoring projected Image");
  read_id_image(name, picture, w, h);
  textio::say("restore done");
}

std::string rawname(char prefix, std::int32_t n) { return prefix + number_field(n) + ".raw"; }

void writeraw(char prefix, std::int32_t n, const std::int32_t* picture, std::int32_t w, std::int32_t h) {
  write_id_image(rawname(prefix, n), picture, w, h);
}

void readraw(char prefix, std::int32_t n, std::int32_t* picture, std::int32_t w, std::int32_t h) {
  read_id_image(rawname(prefix, n), picture, w, h);
}

void writepad(std::int32_t n, const std::int32_t* pad, std::int32_t w, std::int32_t h) {
  const std::string name = "pad" + number_field(n) + ".raw";
  textio::console(textio::list() << "    >>saving PAD Image " << name);
  out_file out(name, picture_bytes<std::int32_t>(w, h));
  write_rows(out, row_layout<const std::int32_t>{pad, static_cast<std::size_t>(w)}, w, h);
  out.close();
}

}  // namespace raster
