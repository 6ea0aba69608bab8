/*
 * Writes the drawable area of an id image (32-bit) or a sub-element image (16-bit) as headerless
 * little-endian raw files. writepic and writepicsub build the name, open an out_file, let
 * write_rows pack and put one row at a time, then call close so a failing fclose is reported. Any
 * failure to create, write or close goes through fail::unchecked.
 */
#include "raster/picfiles.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/fail.hpp"
#include "foundation/textio.hpp"

namespace raster {

namespace {

// The number with 1, 2, 3 or 4 digits, by its size.
std::string number_field(std::int32_t n) {
  // For example, n = 42 gives width 2, so the field is "42" with no padding.
  const int w = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
  return textio::fmt_i(n, w);
}

[[noreturn]] void write_failed(const std::string& path, const char* what, std::size_t expected,
                               std::size_t got) {
  // close passes 0 and 0 for the counts, so for a close failure only the errno text says anything.
  fail::unchecked({"Error: " + std::string(what) + " of picture file \"" + textio::escaped(path) + "\" failed",
                   "bytes expected " + std::to_string(expected) + ", written " + std::to_string(got) + ": " +
                       std::strerror(errno)});
}

// Opened binary output, closed on every path out.
struct out_file {
  std::FILE* f = nullptr;
  std::string path;
  explicit out_file(const std::string& p) : path(p) {
    f = std::fopen(p.c_str(), "wb");
    if (!f) fail::unchecked({"Error: cannot create picture file \"" + textio::escaped(p) + "\"", std::strerror(errno)});
  }
  ~out_file() {
    if (f) std::fclose(f);
  }
  void put(const std::vector<unsigned char>& bytes) {
    const std::size_t got = std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (got != bytes.size()) write_failed(path, "write", bytes.size(), got);
  }
  void close() {
    // f is cleared before fclose so the destructor never closes the stream a second time, even
    // when write_failed leaves by an exception.
    std::FILE* g = f;
    f = nullptr;
    if (std::fclose(g) != 0) write_failed(path, "close", 0, 0);
  }
};

// Rows 1..h of columns 1..w, little-endian values of sizeof(T) bytes.
template <class T>
void write_rows(out_file& out, const T* picture, std::int32_t w, std::int32_t h) {
  if (w < 1 || h < 1) return;
  // Column 0 is stored in each row, so rows are w + 1 apart. With w = 3, row 1 begins at element 4
  // and columns 1..3 are elements 5..7.
  const std::size_t stride = static_cast<std::size_t>(w) + 1;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * sizeof(T));
  for (std::int32_t y = 1; y <= h; ++y) {
    const T* src = picture + stride * static_cast<std::size_t>(y);
    unsigned char* o = row.data();
    for (std::int32_t x = 1; x <= w; ++x) {
      // Shifting the unsigned value is well defined for negatives. For example, int16 -2 becomes
      // 0xFFFE and is written as FE FF.
      auto u = static_cast<std::make_unsigned_t<T>>(src[x]);
      for (std::size_t b = 0; b < sizeof(T); ++b) {
        *o++ = static_cast<unsigned char>(u & 0xFFu);
        u = static_cast<std::make_unsigned_t<T>>(u >> 8);
      }
    }
    out.put(row);
  }
}

}  // namespace

std::string picname(std::int32_t n) { return "s" + number_field(n) + ".raw"; }

// Four digits give "sub1234.raw", 11 characters, which is cut to "sub1234.ra". Three digits fit
// exactly.
std::string picsubname(std::int32_t n) { return ("sub" + number_field(n) + ".raw").substr(0, 10); }

void writepic(std::int32_t n, const std::int32_t* picture, std::int32_t w, std::int32_t h) {
  const std::string name = picname(n);
  textio::console(textio::list() << "    >>Saving projected Image " << textio::padded(name, 15) << " ...");
  out_file out(name);
  write_rows(out, picture, w, h);
  out.close();
  textio::console(textio::list() << "    >>save done ");
}

void writepicsub(std::int32_t n, const std::int16_t* picture, std::int32_t w, std::int32_t h) {
  const std::string name = picsubname(n);
  // Unlike writepic, the file is created before the console line, so a creation failure comes
  // before the message.
  out_file out(name);
  textio::console(textio::list() << "    >>saving projected picsub Image " << textio::padded(name, 10) << " ...");
  write_rows(out, picture, w, h);
  out.close();
  textio::console(textio::list() << "    >>save done ");
}

}  // namespace raster
