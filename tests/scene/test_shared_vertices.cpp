#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "foundation/textio.hpp"
#include "scene/shared_vertices.hpp"
#include "workdir.hpp"

using state::point3;
using testing_scene::run_end_of;

namespace {

// A scene laid into the shared state as the scene reader leaves it: corners
// in consecutive slots, each slot its own vertex, nlist = nl at the last slot
// of each polygon; arrays sized as for N polygons.
struct laid_scene {
  std::unique_ptr<state::sharedef> s = std::make_unique<state::sharedef>();
  std::int32_t n = 0, maxpoint = 0, jj = 0;
  std::int64_t maxhash = 0;
  std::string out;  // console lines of markp

  explicit laid_scene(const std::vector<std::vector<point3>>& polys) {
    n = static_cast<std::int32_t>(polys.size());
    maxpoint = 4 * n;
    maxhash = 60 * static_cast<std::int64_t>(n);
    auto& t = *s;
    t.za.assign(maxpoint + 1, {});
    t.zpoint.assign(maxpoint + 1, 0);
    t.nlist.assign(maxpoint + 1, 1);
    t.skips.assign(maxpoint + 1, 0);
    t.vertexcount.assign(maxpoint + 1, -7);
    t.ind.assign(maxpoint + 1, 0);
    t.indx.assign(maxpoint + 1, 0);
    t.marker.assign(maxpoint + 11, 0);
    for (const auto& p : polys) {
      for (const auto& v : p) {
        ++jj;
        t.za[jj] = v;
        t.zpoint[jj] = jj;
      }
      t.nlist[jj] = static_cast<std::int32_t>(p.size());
    }
  }

  // markp with the grid factor a (100 times the pixel scale).
  std::int32_t merge(float a) {
    std::int32_t jjc = n;
    testing::internal::CaptureStdout();
    scene::markp(*s, maxpoint, jj, jjc, a, maxhash);
    out = testing::internal::GetCapturedStdout();
    return jjc;
  }
  std::vector<std::int32_t> skips() const { return {s->skips.begin() + 1, s->skips.begin() + 1 + jj}; }
  std::vector<std::int32_t> zpoint() const { return {s->zpoint.begin() + 1, s->zpoint.begin() + 1 + jj}; }
};

// Square grid of nx x ny unit quadrilaterals in the plane z = 0.
std::vector<std::vector<point3>> grid(int nx, int ny) {
  std::vector<std::vector<point3>> g;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      g.push_back({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
    }
  return g;
}

}  // namespace

// A lone triangle gets codes 6, 4, 0 and a lone quadrilateral 6, 4, 4, 0.
TEST(Markp, LonePolygons) {
  laid_scene tri({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  EXPECT_EQ(tri.merge(100.0f), 1);
  EXPECT_EQ(tri.skips(), (std::vector<std::int32_t>{6, 4, 0}));
  EXPECT_EQ(tri.s->ind[1], 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(tri.s->vertexcount[i], 1);
  EXPECT_EQ(tri.s->vertexcount[4], 0);

  laid_scene quad({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
  EXPECT_EQ(quad.merge(100.0f), 1);
  EXPECT_EQ(quad.skips(), (std::vector<std::int32_t>{6, 4, 4, 0}));
}

// Two triangles sharing an edge: the slot sort and the edge sort decide
// which slot represents each corner and which copy of the shared edge keeps
// its code; traced through the heap and radix-exchange procedures.
TEST(Markp, TwoTrianglesSharingAnEdge) {
  const point3 P{0, 0, 0}, Q{1, 0, 0}, R{0, 1, 0}, S{1, 1, 0};
  laid_scene sc({{P, Q, R}, {Q, S, R}});
  EXPECT_EQ(sc.merge(100.0f), 2);
  const auto& t = *sc.s;
  EXPECT_EQ(sc.zpoint(), (std::vector<std::int32_t>{1, 4, 3, 4, 5, 3}));
  EXPECT_EQ((std::vector<std::int32_t>{t.vertexcount[1], t.vertexcount[2], t.vertexcount[3], t.vertexcount[4],
                                       t.vertexcount[5], t.vertexcount[6]}),
            (std::vector<std::int32_t>{1, 0, 2, 2, 1, 0}));
  EXPECT_EQ(t.ind[1], 3);
  EXPECT_EQ(t.ind[2], 6);
  // the second triangle's closing edge repeats the first's edge 2
  EXPECT_EQ(sc.skips(), (std::vector<std::int32_t>{6, 4, 0, 4, 0, 1}));
  EXPECT_EQ(sc.out,
            "   >>will sort 6  vertex\n"
            "   >> 2  common points found\n"
            " ****************************\n"
            " Number of polygons is 2\n"
            " ****************************\n"
            "   >>finding common edges...\n"
            "   >>total 6  edges\n"
            "   >>max zpoint = 5\n"
            "     >>bits4 one \n"
            "     >>memset skips done \n"
            "   >> 1  edges won't be drawn...\n");
}

// The heap sort: ascending by quantised x, y, z; slots with equal
// coordinates come out in the order the heap procedure leaves them.
TEST(Heaps, OrderOfEqualKeys) {
  auto s = std::make_unique<state::sharedef>();
  s->za = {{}, {3, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}};
  s->zpoint = {0, 1, 2, 3, 4, 5};
  s->indx.assign(6, 0);
  testing::internal::CaptureStdout();
  scene::heaps(1.0f, s->indx, s->zpoint, s->za, 5);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->indx, (std::vector<std::int32_t>{0, 2, 5, 4, 3, 1}));

  // y and z decide when x is equal; three equal slots come out 2, 3, 1
  s->za = {{}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 5}, {0, 1, -1}};
  testing::internal::CaptureStdout();
  scene::heaps(1.0f, s->indx, s->zpoint, s->za, 5);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->indx, (std::vector<std::int32_t>{0, 4, 5, 2, 3, 1}));

  // twelve slots in five groups of equal keys, each group in heap order
  s->za = {{},        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0},
           {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}};
  s->zpoint = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  s->indx.assign(13, 0);
  testing::internal::CaptureStdout();
  scene::heaps(1.0f, s->indx, s->zpoint, s->za, 12);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->indx, (std::vector<std::int32_t>{0, 5, 1, 12, 2, 6, 10, 3, 4, 7, 8, 11, 9}));

  s->za = {{}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  s->zpoint = {0, 1, 2, 3};
  testing::internal::CaptureStdout();
  scene::heaps(1.0f, s->indx, s->zpoint, s->za, 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<std::int32_t>{s->indx[1], s->indx[2], s->indx[3]}),
            (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(Ngt, QuantisedComparison) {
  const std::vector<point3> za{{}, {0.0104f, 5, 0}, {0.0096f, 1, 0}, {0.0106f, 0, 0}, {0.0104f, 5, -1}};
  const std::vector<std::int32_t> zpoint{0, 1, 2, 3, 4};
  const std::vector<std::int32_t> indx{0, 1, 2, 3, 4};
  // a = 1000: x quantises to 10, 10, 11, 10
  EXPECT_EQ(scene::ngt(1000.0f, za, zpoint, indx, 1, 2), 1);   // equal x, larger y
  EXPECT_EQ(scene::ngt(1000.0f, za, zpoint, indx, 2, 3), -1);  // smaller x
  EXPECT_EQ(scene::ngt(1000.0f, za, zpoint, indx, 1, 4), 1);   // equal x, y; larger z
  EXPECT_EQ(scene::ngt(1000.0f, za, zpoint, indx, 1, 1), 0);
  EXPECT_EQ(scene::ngt(100.0f, za, zpoint, indx, 2, 3), 1);  // x both 1; y decides
}

// Corners in one cell of the 1/100-pixel grid merge; corners a grid step
// apart never do. Here a = 1000 per metre: cells of 1 mm.
TEST(Markp, MergeTolerance) {
  struct merge_case {
    float x2;
    bool merged;
  };
  const std::vector<merge_case> cases = {
      {0.10001f, true},   // 1/100 of a cell apart
      {0.10049f, true},   // same cell, rounding boundary not crossed
      {0.10051f, false},  // a rounding boundary lies between them
      {0.101f, false},    // one cell apart
  };
  for (const auto& k : cases) {
    laid_scene sc({{{0.1f, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{k.x2, 0, 0}, {0, 1, 0}, {-1, -1, 0}}});
    sc.merge(1000.0f);
    const auto zp = sc.zpoint();
    EXPECT_EQ(zp[0] == zp[3], k.merged) << k.x2;
    EXPECT_EQ(sc.s->vertexcount[zp[0]], k.merged ? 2 : 1) << k.x2;
    // merged corners read identical coordinates
    if (k.merged) {
      EXPECT_EQ(sc.s->za[zp[0]], sc.s->za[zp[3]]);
    }
  }
}

// A mesh of 3 x 3 quadrilaterals: interior vertices count 4 corners, each
// shared edge is drawn once, and every vertex is claimed by exactly one edge.
TEST(Markp, MeshClaimsEveryVertexOnce) {
  laid_scene sc(grid(3, 3));
  EXPECT_EQ(sc.merge(100.0f), 9);
  const auto& t = *sc.s;
  std::map<std::int32_t, int> claims;
  std::set<std::pair<std::int32_t, std::int32_t>> drawn;
  int repeats = 0;
  for (std::int32_t k = 1; k <= 9; ++k) {
    const std::int32_t j0 = t.ind[k] - 4;
    EXPECT_EQ(t.ind[k], 4 * k);
    for (int l = 1; l <= 4; ++l) {
      const int e1 = l < 4 ? l : 1, e2 = l < 4 ? l + 1 : 4;
      const std::int32_t r1 = t.zpoint[j0 + e1], r2 = t.zpoint[j0 + e2];
      const std::int32_t code = t.skips[j0 + l];
      if (code == 1) {
        ++repeats;
        continue;
      }
      EXPECT_TRUE(drawn.insert({std::min(r1, r2), std::max(r1, r2)}).second);
      if (code & 2) ++claims[r1];
      if (code & 4) ++claims[r2];
    }
  }
  EXPECT_EQ(repeats, 12);
  EXPECT_EQ(drawn.size(), 24u);
  EXPECT_EQ(claims.size(), 16u);
  for (const auto& [r, n] : claims) EXPECT_EQ(n, 1) << r;
  std::map<int, int> counts;  // corner count -> number of representatives
  for (std::int32_t i = 1; i <= sc.jj; ++i)
    if (t.vertexcount[i] > 0) ++counts[t.vertexcount[i]];
  EXPECT_EQ(counts, (std::map<int, int>{{1, 4}, {2, 8}, {4, 4}}));
  EXPECT_NE(sc.out.find(" 12  edges won't be drawn..."), std::string::npos);
  EXPECT_NE(sc.out.find(" 20  common points found"), std::string::npos);
}

// Coincident consecutive corners: the degenerate edge has key (r, r) and
// claims its vertex once at most.
TEST(Markp, DegenerateEdge) {
  laid_scene sc({{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  sc.merge(100.0f);
  const auto zp = sc.zpoint();
  EXPECT_EQ(zp[1], zp[2]);
  EXPECT_EQ(sc.s->vertexcount[zp[1]], 2);
  // edge 1 claims corners 1 and 2, edge 2 (2 to 3) has nothing left
  EXPECT_EQ(sc.skips(), (std::vector<std::int32_t>{6, 0, 4, 0}));
}

TEST(Markp, MorePolygonsThanGivenStops) {
  laid_scene sc({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}});
  std::int32_t jjc = 1;
  testing::internal::CaptureStdout();
  const auto e = run_end_of([&] { scene::markp(*sc.s, sc.maxpoint, sc.jj, jjc, 100.0f, sc.maxhash); });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message, "too many polygons.");
  EXPECT_NE(out.find(" Number of polygons is 2\n"), std::string::npos);
}

// Mark bytes too few for the edge sort of the vertex slots stop the merge.
TEST(Markp, EdgeSortWorkSpaceTooSmallStops) {
  laid_scene sc({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  sc.s->marker.assign(static_cast<std::size_t>(sc.jj) + 1, 0);
  std::int32_t jjc = 1;
  const auto e = run_end_of([&] { scene::markp(*sc.s, sc.maxpoint, sc.jj, jjc, 100.0f, sc.maxhash); });
  EXPECT_EQ(e.status, 1);
}

// The run steps: mapping, its report line, and the merge on 100 a of the
// computed scale.
TEST(MapAndShare, MergeUsesOneHundredTimesTheScale) {
  laid_scene sc({{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0.0005f, 0, 0}, {10, 10, 0}, {-10, 0, 0}}});
  sc.s->mxpic = 5000;
  sc.s->mypic = 5000;
  float a = 0, b = 0, c = 0, d = 0, delx = 0, dely = 0;
  std::int32_t npoly = 2;
  testing::internal::CaptureStdout();
  scene::map_and_share(*sc.s, sc.maxpoint, sc.jj, npoly, sc.maxhash, a, b, c, d, delx, dely, 20, 10,
                       {-10, 0, 0, 0}, {10, 10, 0, 0});
  const std::string out = testing::internal::GetCapturedStdout();
  // centre (0, 5, 0); radius sqrt(125); a = 2499 / radius, about 223.5 pixels per metre:
  // 0.0005 m is 0.11 pixel, 11 cells of the merge grid away from the origin
  EXPECT_EQ(a, 2499.0f / std::sqrt(125.0f));
  EXPECT_NE(sc.zpoint()[0], sc.zpoint()[3]);
  EXPECT_NE(out.find("     >>a,b,c,d= " + textio::shortest(a) + " 2500 " + textio::shortest(a) + " 2500\n"),
            std::string::npos);
  EXPECT_NE(out.find("   >>will sort 6  vertex\n"), std::string::npos);
}
