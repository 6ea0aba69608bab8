// Golden outputs of the older scan converters: the edge marker drlin on
// edges of every slope class, and the id-only rasterisers pf00 and pf01 on a
// run of polygons sharing one edge work image (edge codes that claim vertex
// pixels, a code-1 edge, a code beyond 12, polygons off the picture; for
// pf01 the pair table and self views its overlaps leave).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "legacy/edge_marker_scan.hpp"
#include "state/shared_state.hpp"
#include "support/golden.hpp"
#include "support/pair_table.hpp"
#include "support/scratch.hpp"

namespace {

using raster::vertex_pix;

class GoldenOldScan : public support::scratch_dir_test {};

TEST_F(GoldenOldScan, EdgeMarkerAndIdRasteriser) {
  support::golden_run g;
  support::digest d;

  // drlin: each edge on a fresh 12 x 12 edge work image
  const std::array<std::int32_t, 5> edges[] = {
      {2, 2, 9, 2, 7},  {3, 10, 3, 2, 7}, {1, 1, 8, 8, -7}, {1, 1, 11, 4, 5}, {2, 11, 4, 1, 5},
      {10, 9, 1, 3, 3}, {6, 6, 6, 6, 4},  {0, 5, 14, 7, 2}, {9, 1, 2, 4, -1},
  };
  for (const auto& e : edges) {
    std::vector<std::int32_t> pad(12 * 12, 0);
    raster::drlin(e[0], e[1], e[4], e[2], e[3], pad.data(), 12);
    d.image("drlin " + std::to_string(e[0]) + "," + std::to_string(e[1]) + " to " + std::to_string(e[2]) +
                "," + std::to_string(e[3]) + " marker " + std::to_string(e[4]),
            pad, 12, 12);
  }

  // pf00: polygons drawn one after another into a 30 x 24 picture
  constexpr std::int32_t mx = 30, my = 24, npad = 24;
  std::vector<std::int32_t> pic(static_cast<std::size_t>(mx + 1) * (my + 1), 0), pad(npad * npad, 0);
  std::vector<float> zbuffer(pic.size(), -9999.0f);
  const raster::scan_images img{pic.data(), zbuffer.data(), pad.data(), mx, my, npad};
  const struct {
    std::vector<vertex_pix> v;
    std::int32_t ics;
    std::array<std::int32_t, 4> codes;
    bool with_codes;
  } polys[] = {
      {{{3, 3}, {12, 3}, {12, 9}, {3, 9}}, 1, {6, 4, 4, 0}, true},
      {{{14, 2}, {22, 8}, {15, 12}}, -2, {0, 1, 2, 0}, true},
      {{{5, 12}, {13, 14}, {10, 22}, {2, 18}}, 3, {0, 13, 4, 6}, true},
      {{{18, 14}, {29, 16}, {24, 23}}, 4, {}, false},
      {{{0, 5}, {6, 5}, {6, 8}}, 5, {6, 4, 0, 0}, true},        // touches column 0
      {{{20, 20}, {31, 20}, {25, 24}}, 6, {6, 4, 0, 0}, true},  // past the last column
  };
  std::int32_t ibase = 1;
  std::vector<std::int32_t> areas;
  const support::outcome o = support::run([&] {
    for (const auto& p : polys) {
      raster::pol_t pol{};
      for (std::size_t i = 0; i < p.v.size(); ++i) pol[i] = p.v[i];
      std::int32_t jarea = -1;
      raster::pf00(img, pol, static_cast<int>(p.v.size()), p.ics, ibase,
                   p.with_codes ? p.codes.data() : nullptr, jarea);
      areas.push_back(jarea);
    }
  });
  ASSERT_FALSE(o.end) << support::console_of(o);
  d.values("pf00 jarea", areas).value("pf00 ibase", ibase);
  d.image("pf00 pic", pic, mx + 1, my + 1).image("pf00 pad", pad, npad, npad);
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", o.out);
  EXPECT_TRUE(g.matches("scan_old"));
}

TEST_F(GoldenOldScan, PairReportingIdRasteriser) {
  support::golden_run g;
  support::digest d;

  constexpr std::int32_t mx = 30, my = 24, npad = 24, n = 8;
  constexpr std::int64_t m = 64;
  std::vector<std::int32_t> pic(static_cast<std::size_t>(mx + 1) * (my + 1), 0), pad(npad * npad, 0);
  std::vector<float> zbuffer(pic.size(), -9999.0f);
  const raster::scan_images img{pic.data(), zbuffer.data(), pad.data(), mx, my, npad};
  state::sharedef s;
  support::empty_pair_table(s, n, m);
  std::int32_t ifull = 0;
  const raster::pair_sink sink{s, n, m, ifull, n};
  const struct {
    std::vector<vertex_pix> v;
    std::int32_t ics;
    std::array<std::int32_t, 4> codes;
    bool with_codes;
  } polys[] = {
      {{{3, 3}, {12, 3}, {12, 9}, {3, 9}}, 1, {6, 4, 4, 0}, true},
      {{{8, 5}, {20, 2}, {16, 14}}, -2, {0, 1, 2, 0}, true},
      {{{5, 7}, {13, 8}, {10, 20}, {2, 18}}, 3, {0, 13, 4, 6}, true},
      {{{10, 10}, {29, 12}, {24, 23}}, -4, {}, false},
      {{{6, 6}, {7, 6}, {7, 7}}, 12, {}, false},                // replica of polygon 4
      {{{0, 5}, {6, 5}, {6, 8}}, 5, {6, 4, 0, 0}, true},        // touches column 0
      {{{20, 20}, {31, 20}, {25, 24}}, 6, {6, 4, 0, 0}, true},  // past the last column
  };
  std::int32_t ibase = 1;
  std::vector<std::int32_t> areas;
  const support::outcome o = support::run([&] {
    for (const auto& p : polys) {
      raster::pol_t pol{};
      for (std::size_t i = 0; i < p.v.size(); ++i) pol[i] = p.v[i];
      std::int32_t jarea = -1;
      raster::pf01(img, pol, static_cast<int>(p.v.size()), p.ics, ibase,
                   p.with_codes ? p.codes.data() : nullptr, jarea, sink);
      areas.push_back(jarea);
    }
  });
  ASSERT_FALSE(o.end) << support::console_of(o);
  d.values("pf01 jarea", areas).value("pf01 ibase", ibase).value("pf01 ifull", ifull);
  // the stored pairs in key order (where the table keeps them is its own affair)
  std::vector<std::int32_t> listed;
  for (const auto& [key, count] : support::stored_pairs(s, m))
    listed.insert(listed.end(), {key.first, key.second, count});
  d.values("pf01 pairs (ia, ja, count)", listed).values("pf01 isc", s.isc);
  d.image("pf01 pic", pic, mx + 1, my + 1);
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", o.out);
  EXPECT_TRUE(g.matches("scan_old_pairs"));
}

}  // namespace
