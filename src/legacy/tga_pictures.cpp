// Fixed-size picture helpers: display-picture fill, TGA files, raw dumps. Routines:
// `gridclear`, `gridline`, `fillpoly`, `putpic`, `getpic`, `gttpic`, `putshort`, `lobyte`,
// `mkshort`, `dumpraw`, `dumpsunraw`.

#include "legacy/tga_pictures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace legacy {
namespace {

using file_ptr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The deleter runs only for a non-null pointer, so a failed fopen gives an empty handle that
// callers test with !f; an opened file is closed when its handle leaves scope, the early returns
// included.
file_ptr open_file(const std::string& name, const char* mode) {
  return file_ptr(std::fopen(name.c_str(), mode), &std::fclose);
}

// Formats into a 256-byte buffer; snprintf truncates a longer result instead of writing past the
// buffer.
std::string cfmt(const char* format, const std::string& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, s.c_str());
  return buf;
}

std::string cfmt(const char* format, long v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A name taken from the picture must be a plain name in the working directory.
void check_plain(const std::string& name) {
  // Rejects the empty name, the entries . and .., and any name holding a forward or back slash, so
  // a file written from a picture name can only be created in the working directory.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos)
    fail::stop("picture file name \"" + textio::escaped(name) + "\" is not a plain file name");
}

// File name from the low bytes of elements 6 on (at most 30 characters, ending at a 0 byte).
template <class T>
std::string name_from_picture(std::span<const T> picture, bool for_writing) {
  std::string name;
  // Index 5 is the sixth element: the scan covers at most elements 6 to 35 and ends early at a
  // zero low byte or at the end of the span; names for reading are not checked.
  for (std::size_t i = 5; i < 35 && i < picture.size(); ++i) {
    const int ch = lobyte(static_cast<std::int32_t>(picture[i]));
    if (ch == 0) break;
    name.push_back(static_cast<char>(ch));
  }
  if (for_writing) check_plain(name);
  return name;
}

// A name asked on the console; a missing answer is an empty name.
std::string ask_name(const char* prompt, bool writing) {
  textio::console(prompt);
  if (writing) textio::console("No quotes or apostrophies.");
  std::string name;
  // A failed read leaves the name empty; trailing carriage returns and spaces are stripped so a
  // line typed on a CRLF console names the intended file.
  std::getline(std::cin, name);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  return name;
}

// 2 x 2 means of a 1024 x 964 picture into its first 512 x 482 elements.
void reduce(std::span<std::int32_t> p, int c) {
  constexpr int wide = 2 * pic_cols;
  if (p.size() < static_cast<std::size_t>(wide) * 2 * pic_rows)
    fail::stop("putpic: picture smaller than 1024 x 964");
  // Works in place: output element y * pic_cols + x never lies past the first input 2y * wide + 2x
  // of its own block, and every later block reads only higher indices.
  for (int y = 0; y < pic_rows; ++y) {
    for (int x = 0; x < pic_cols; ++x) {
      const std::size_t q = static_cast<std::size_t>(2 * y) * wide + 2 * x;
      const std::int32_t v[4] = {p[q], p[q + 1], p[q + wide], p[q + wide + 1]};
      std::int32_t out;
      // Grey mode averages only the low five bits: levels 10, 11, 12, 13 give 46 / 4 = 11, written
      // as 1024 * 11 + 32 * 11 + 11 = 11627.
      if (c == 1) {
        // grey: the mean level, packed into all three channels
        const std::int32_t g = ((v[0] & 31) + (v[1] & 31) + (v[2] & 31) + (v[3] & 31)) / 4;
        out = 1024 * g + 32 * g + g;
      } else {
        std::int32_t r = 0, gg = 0, b = 0;
        for (std::int32_t w : v) {
          r += (w >> 10) & 31;
          gg += (w >> 5) & 31;
          b += w & 31;
        }
        // Each channel is summed over the four pixels and divided with truncation: red levels 3,
        // 4, 4, 4 give 15 / 4 = 3.
        out = 1024 * (r / 4) + 32 * (gg / 4) + b / 4;
      }
      p[static_cast<std::size_t>(y) * pic_cols + x] = out;
    }
  }
}

// Run-length packets of one row: runs of 2 or more equal pixels as run packets.
void encode_row(std::vector<std::uint8_t>& out, const std::int32_t* row, int w) {
  // Packets never exceed 128 pixels. Row 5, 5, 5, 7, 8, 8 becomes run header 130 with pixel 5,
  // literal header 0 with pixel 7, then run header 129 with pixel 8.
  int i = 0;
  while (i < w) {
    int run = 1;
    while (i + run < w && run < 128 && row[i + run] == row[i]) ++run;
    if (run > 1) {
      out.push_back(static_cast<std::uint8_t>(128 + run - 1));
      putshort(out, row[i]);
      i += run;
      continue;
    }
    // literal packet up to the next run of two
    int n = 1;
    while (i + n < w && n < 128 && !(i + n + 1 < w && row[i + n] == row[i + n + 1])) ++n;
    // The literal packet stops before a position that starts two equal pixels, so that pair
    // becomes a run packet on the next pass; the header n - 1 keeps bit 7 clear.
    out.push_back(static_cast<std::uint8_t>(n - 1));
    for (int k = 0; k < n; ++k) putshort(out, row[i + k]);
    i += n;
  }
}

struct tga_header {
  int type = 0, x0 = 0, y0 = 0, w = 0, h = 0, bits = 0;
};

// Reads a TGA file into the picture; overlay selects gttpic's behaviour.
int read_tga(std::span<std::int16_t> pic, bool overlay) {
  // pic[0] selects the behaviour: -1 asks for the name, 2 lets pic[1] and pic[2] override the
  // file's origin, 3 keeps all 16 bits of each pixel.
  const std::int32_t mode = pic[0];
  const std::string name =
      mode == -1 ? ask_name("Enter image file to read.", false) : name_from_picture<std::int16_t>(pic, false);
  textio::console(cfmt(" fyle= %s", name));
  const file_ptr f = open_file(name, "rb");
  if (!f) {
    textio::console(" fopen error.");
    return 1;
  }
  std::uint8_t hd[18];
  if (std::fread(hd, 1, 18, f.get()) != 18) return 1;
  tga_header h;
  h.type = hd[2];
  h.x0 = mkshort(hd[8], hd[9]);
  h.y0 = mkshort(hd[10], hd[11]);
  h.w = mkshort(hd[12], hd[13]);
  h.h = mkshort(hd[14], hd[15]);
  h.bits = hd[16];
  textio::console(cfmt(" image type= %d", static_cast<long>(h.type)));
  // Only uncompressed (2) and run-length (10) true-colour images of 16 bits per pixel are
  // accepted; any other returns 1 with the picture untouched.
  if ((h.type != 2 && h.type != 10) || h.bits != 16) return 1;
  // hd[0] holds the length of the identification field, skipped from the end of the 18-byte
  // header.
  if (std::fseek(f.get(), hd[0], SEEK_CUR) != 0) return 1;  // identification field
  // A plain read takes an override only when it is zero or more; an overlay takes any value of
  // -998 or more, so -999 keeps the origin stored in the file.
  if (mode == 2 && !overlay) {
    if (pic[1] >= 0) h.x0 = pic[1];
    if (pic[2] >= 0) h.y0 = pic[2];
  } else if (mode == 2 && overlay) {
    if (pic[1] >= -998) h.x0 = pic[1];
    if (pic[2] >= -998) h.y0 = pic[2];
  }
  char line[128];
  std::snprintf(line, sizeof line, " x1,y1,xx,yy = %d %d %d %d", h.x0, h.y0, h.w, h.h);
  textio::console(line);
  if (h.w > pic_cols || h.h > pic_rows) return 1;
  // An overlay may start outside the picture because each pixel is clipped in put; a plain read
  // needs its origin inside.
  if (!overlay && (h.x0 < 0 || h.x0 > pic_cols - 1 || h.y0 < 0 || h.y0 > pic_rows - 1)) return 1;
  const std::int32_t mask = mode == 3 ? 0xFFFF : 0x7FFF;

  // pixels of the image rectangle, row by row; those beyond the picture are clipped
  if (!overlay && mode != 2) std::fill(pic.begin(), pic.end(), std::int16_t{0});
  // Before this count a plain read outside mode 2 has zeroed the whole picture, while mode 2 keeps
  // everything outside the image rectangle.
  long count = 0;
  const long total = static_cast<long>(h.w) * h.h;
  auto put = [&](std::int32_t v) {
    // The count-th pixel lands at column count % w and row count / w from the origin, rows in file
    // order; max guards a zero width, for which total is 0 anyway.
    const int x = h.x0 + static_cast<int>(count % std::max(h.w, 1));
    const int y = h.y0 + static_cast<int>(count / std::max(h.w, 1));
    ++count;
    v &= mask;
    if (x < 0 || y < 0 || x >= pic_cols || y >= pic_rows) return;
    // In an overlay a pixel that is 0 after masking is transparent and keeps the value beneath.
    if (overlay && v == 0) return;
    pic[static_cast<std::size_t>(y) * pic_cols + x] = static_cast<std::int16_t>(v);
  };
  auto next = [&](std::int32_t& v) {
    std::uint8_t b[2];
    if (std::fread(b, 1, 2, f.get()) != 2) return false;
    v = mkshort(b[0], b[1]);
    return true;
  };
  std::int32_t v = 0;
  while (count < total) {
    if (h.type == 2) {
      if (!next(v)) break;
      put(v);
      continue;
    }
    const int head = std::fgetc(f.get());
    if (head == EOF) break;
    // Bit 7 marks a run and the low seven bits hold the length minus one: header 0x83 repeats the
    // next pixel four times, header 0x03 is followed by four literal pixels.
    const int n = (head & 127) + 1;
    if (head & 128) {
      if (!next(v)) break;
      for (int k = 0; k < n && count < total; ++k) put(v);
    } else {
      for (int k = 0; k < n && count < total; ++k) {
        if (!next(v)) break;
        put(v);
      }
    }
  }
  // A file that ends early stops the loop but still returns 0, with the unread part of the
  // rectangle left as it was.
  textio::console(cfmt(" image data read= %d", count));
  // pic[0] is kept; pic[1..4] receive the origin and size actually used.
  pic[1] = static_cast<std::int16_t>(h.x0);
  pic[2] = static_cast<std::int16_t>(h.y0);
  pic[3] = static_cast<std::int16_t>(h.w);
  pic[4] = static_cast<std::int16_t>(h.h);
  return 0;
}

}  // namespace

void gridclear(fill_grid& g) {
  std::fill(g.cells.begin(), g.cells.end(), 0);
  g.marker = 0;
}

void gridline(fill_grid& g, int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx - dy;
  int x = x1, y = y1;
  for (;;) {
    // Cells outside the grid square are skipped, both end points are marked, and each mark is the
    // current marker, not a fixed value.
    if (x >= 0 && y >= 0 && x < grid_side && y < grid_side) g.cells[grid_side * y + x] = g.marker;
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

// Example: corners (1,1), (5,1), (1,5) give a 5 x 5 box; relative row y spans columns 0 to 4 - y,
// so count = 5 + 4 + 3 + 2 + 1 = 15.
void fillpoly(fill_grid& g, std::span<const std::int32_t> v, int n, std::int16_t value,
              std::span<std::int16_t> picture, std::int32_t& count) {
  count = 0;
  if (n < 1) return;
  // bounding box
  int minx = v[0], maxx = v[0], miny = v[1], maxy = v[1];
  for (int i = 1; i < n; ++i) {
    minx = std::min(minx, v[2 * i]);
    maxx = std::max(maxx, v[2 * i]);
    miny = std::min(miny, v[2 * i + 1]);
    maxy = std::max(maxy, v[2 * i + 1]);
  }
  // Coordinates must be 1 or more and at most the picture size, and the box must be smaller than
  // the grid; otherwise nothing is drawn and count stays 0.
  if (minx <= 0 || miny <= 0 || maxx > pic_cols || maxy > pic_rows || maxx - minx + 1 >= grid_side ||
      maxy - miny + 1 >= grid_side)
    return;
  // A new marker makes cells left by earlier outlines unequal to it, so the grid need not be
  // cleared between polygons.
  ++g.marker;
  // closed outline relative to the box corner
  for (int i = 0; i < n; ++i) {
    // j wraps to 0, closing the outline from the last vertex back to the first; with one vertex a
    // single cell is marked.
    const int j = (i + 1) % n;
    gridline(g, v[2 * i] - minx, v[2 * i + 1] - miny, v[2 * j] - minx, v[2 * j + 1] - miny);
  }
  // each row from its first to its last marked cell
  for (int y = 0; y <= maxy - miny; ++y) {
    const std::int32_t* row = g.cells.data() + grid_side * y;
    int first = -1, last = -1;
    for (int x = 0; x <= maxx - minx; ++x) {
      if (row[x] != g.marker) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    // The span runs from the first to the last marked cell of the row, so a row that crosses a
    // concavity is filled across it.
    for (int x = first; x <= last; ++x) picture[pic_at(minx + x, miny + y)] = value;
    count += last - first + 1;
  }
}

// Low byte first, then the next byte: the little-endian 16-bit order of the TGA format.
void putshort(std::vector<std::uint8_t>& buf, std::int32_t v) {
  buf.push_back(static_cast<std::uint8_t>(lobyte(v)));
  buf.push_back(static_cast<std::uint8_t>(lobyte(v >> 8)));
}

int putpic(std::span<std::int32_t> pic, int a, int b, int c) {
  int x0 = 0, y0 = 0, w = pic_cols, h = pic_rows;
  std::string name;
  // A non-negative pic[0] means the picture carries its own window in pic[1..4] and its file name
  // from element 6 on.
  const bool named = pic[0] >= 0;
  if (named) {
    x0 = pic[1];
    y0 = pic[2];
    w = pic[3];
    h = pic[4];
    name = name_from_picture<std::int32_t>(pic, true);
    // the header elements take the values of the second row
    for (int i = 0; i < 35; ++i) pic[i] = pic[pic_cols + i];
  } else {
    name = ask_name("Enter image file to write.", true);
    check_plain(name);
  }
  if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > pic_cols || y0 + h > pic_rows)
    fail::stop("putpic: window passes the picture edge");
  // A picture of twice the size in both directions is first reduced to its first pic_cols x
  // pic_rows elements; c == 1 selects grey.
  if (a == 2 * pic_cols && b == 2 * pic_rows) reduce(pic, c);

  std::vector<std::uint8_t> out;
  out.reserve(18 + static_cast<std::size_t>(w) * h * 3);
  // Identification length 0, no colour map, image type 10 and an all-zero colour-map description;
  // origin, size, 16 bits and descriptor 0 follow.
  const std::uint8_t head[8] = {0, 0, 10, 0, 0, 0, 0, 0};  // no id field, no colour map, type 10
  out.insert(out.end(), head, head + 8);
  putshort(out, x0);
  putshort(out, y0);
  putshort(out, w);
  putshort(out, h);
  out.push_back(16);  // bits per pixel
  out.push_back(0);
  for (int y = 0; y < h; ++y)
    encode_row(out, pic.data() + static_cast<std::size_t>(y0 + y) * pic_cols + x0, w);

  textio::console(cfmt("file = %s, ", name));
  const file_ptr f = open_file(name, "wb");
  if (!f) {
    textio::console(" fopen error.");
    return 1;
  }
  if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size())
    fail::unchecked({"? putpic: write of " + name + " failed"});
  textio::console(cfmt("file size = %d", static_cast<long>(out.size())));
  // Size in kilobytes rounded to nearest: 1535 bytes give 1, 1536 give 2. After an open failure
  // pic[0] keeps the second-row value copied above.
  if (named) pic[0] = static_cast<std::int32_t>((out.size() + 512) / 1024);
  return 0;
}

// A plain read: zeroes the picture unless pic[0] is 2 and needs the origin inside the picture.
int getpic(std::span<std::int16_t> picture) { return read_tga(picture, false); }

// An overlay: nonzero pixels are laid over the existing picture and those beyond its edges are
// dropped.
int gttpic(std::span<std::int16_t> picture) { return read_tga(picture, true); }

int dumpraw(std::int8_t number, std::span<const std::int32_t> ids, std::span<const float> t1,
            std::span<const float> t2, std::span<const float> t3, std::span<const float> t4) {
  constexpr std::size_t table_size = static_cast<std::size_t>(dump_entries) * dump_values;
  if (ids.size() < static_cast<std::size_t>(dump_cols) * dump_rows || t1.size() < table_size ||
      t2.size() < table_size || t3.size() < table_size || t4.size() < table_size)
    fail::stop("dumpraw: id picture or tables smaller than 1024 x 964 ids and 100 entries");
  // The signed byte is promoted to int, so number -3 gives "-3.raw".
  const std::string name = std::to_string(number) + ".raw";
  const file_ptr f = open_file(name, "wb");
  // a.txt receives only a CR LF pair for each row written.
  const file_ptr txt = open_file("a.txt", "wb");
  if (!f || !txt) {
    textio::console(" fopen error.");
    return 1;
  }
  std::vector<float> row(static_cast<std::size_t>(dump_cols) * dump_values);
  for (int y = 0; y < dump_rows; ++y) {
    for (int x = 0; x < dump_cols; ++x) {
      const std::int32_t id = ids[static_cast<std::size_t>(y) * dump_cols + x];
      float* out = row.data() + static_cast<std::size_t>(x) * dump_values;
      if (id <= -dump_entries || id >= dump_entries)
        fail::stop("dumpraw: polygon id " + std::to_string(id) + " beyond the 100-entry tables");
      // Id 0 writes zeros; id 7 writes t1 + t2 at entry 7 and id -3 writes t3 + t4 at entry 3,
      // dump_values reals per entry.
      const std::span<const float> p = id > 0 ? t1 : t3;
      const std::span<const float> q = id > 0 ? t2 : t4;
      const std::size_t e = static_cast<std::size_t>(id > 0 ? id : -id) * dump_values;
      for (int k = 0; k < dump_values; ++k) out[k] = id == 0 ? 0.0f : p[e + k] + q[e + k];
    }
    // little-endian 32-bit reals
    std::vector<std::uint8_t> bytes(row.size() * 4);
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::uint32_t u;
      std::memcpy(&u, &row[i], 4);
      for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<std::uint8_t>(u >> (8 * k));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
        std::fwrite("\r\n", 1, 2, txt.get()) != 2)
      fail::unchecked({"? dumpraw: write of " + name + " failed"});
  }
  return 0;
}

int dumpsunraw(std::int32_t number, std::span<const std::int32_t> pic, std::int32_t rows,
               std::int32_t columns) {
  // Row 0 and column 0 are not written, so rows + 1 rows of sun_width elements must fit; columns 0
  // writes empty rows.
  if (columns < 0 || columns >= sun_width || rows < 0 ||
      static_cast<std::int64_t>(rows + 1) * sun_width > static_cast<std::int64_t>(pic.size()))
    fail::stop("dumpsunraw: " + std::to_string(rows) + " rows of " + std::to_string(columns) +
               " columns pass the 5001-wide picture");
  const std::string name = "sun" + std::to_string(number) + ".raw";
  textio::console("saving pic......");
  textio::console(cfmt("file = %s, ", name));
  const file_ptr f = open_file(name, "wb");
  if (!f) {
    textio::console(" fopen error.");
    return 1;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(columns) * 4);
  for (std::int32_t y = 1; y <= rows; ++y) {
    for (std::int32_t x = 1; x <= columns; ++x) {
      const auto u = static_cast<std::uint32_t>(pic[static_cast<std::size_t>(y) * sun_width + x]);
      for (int k = 0; k < 4; ++k) bytes[4 * (x - 1) + k] = static_cast<std::uint8_t>(u >> (8 * k));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
      fail::unchecked({"? dumpsunraw: write of " + name + " failed"});
  }
  return 0;
}

}  // namespace legacy
