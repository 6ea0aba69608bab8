// A small picture with its depth and edge work images for the scan tests,
// and an ASCII view of it: '.' for an empty pixel, the digit of ids 1..9,
// '-' for a negative id, '#' for others. Grid line 0 is row y0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/images.hpp"
#include "raster/solid_scan.hpp"

namespace rastertest {

struct drawn {
  std::int32_t jarea = 0;
  bool outside = false;
  std::int32_t ifarea1 = 0;
};

struct canvas {
  std::int32_t mxpic, mypic, npad;
  std::vector<std::int32_t> pic;
  std::vector<float> zbuffer;
  std::vector<std::int32_t> pad;
  std::int32_t ibase = 1;

  canvas(std::int32_t mx, std::int32_t my, std::int32_t np)
      : mxpic(mx),
        mypic(my),
        npad(np),
        pic(static_cast<std::size_t>(mx + 1) * (my + 1), 0),
        zbuffer(pic.size(), -9999.0f),
        pad(static_cast<std::size_t>(np) * np, 0) {}
  explicit canvas(std::int32_t res) : canvas(res, res, res) {}

  raster::scan_images img() { return {pic.data(), zbuffer.data(), pad.data(), mxpic, mypic, npad}; }
  std::size_t at(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(mxpic + 1) * y;
  }
  std::int32_t id(std::int32_t x, std::int32_t y) const { return pic[at(x, y)]; }
  float z(std::int32_t x, std::int32_t y) const { return zbuffer[at(x, y)]; }

  // Draws a solid polygon through pf00new; area is its pixel area ifarea1.
  drawn draw(const std::vector<raster::vertex_pix>& v, std::int32_t ics, std::int32_t area,
             std::array<std::int32_t, 4> codes, std::array<std::int32_t, 4> vcount = {1, 1, 1, 1},
             std::array<float, 4> zp = {0, 0, 0, 0}) {
    raster::pol_t pol{};
    for (std::size_t i = 0; i < v.size(); ++i) pol[i] = v[i];
    drawn r;
    r.ifarea1 = area;
    raster::pf00new(img(), pol, zp, static_cast<int>(v.size()), ics, ibase, r.jarea, vcount, codes.data(),
                    r.outside, r.ifarea1);
    return r;
  }

  std::vector<std::string> grid(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) const {
    std::vector<std::string> g;
    for (std::int32_t y = y0; y <= y1; ++y) {
      std::string s;
      for (std::int32_t x = x0; x <= x1; ++x) {
        const std::int32_t v = id(x, y);
        s += v == 0 ? '.' : (v > 0 && v < 10) ? static_cast<char>('0' + v) : v < 0 ? '-' : '#';
      }
      g.push_back(s);
    }
    return g;
  }
  std::vector<std::string> whole() const { return grid(0, mxpic, 0, mypic); }
};

// Codes of a lone triangle and a lone quadrilateral.
inline constexpr std::array<std::int32_t, 4> lone3{6, 4, 0, 0};
inline constexpr std::array<std::int32_t, 4> lone4{6, 4, 4, 0};

}  // namespace rastertest
