#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "raster/images.hpp"
#include "scene_state.hpp"
#include "support/scratch.hpp"
#include "viewfactors/projection.hpp"

namespace {

using raster::view_dir;
using state::sharedef;
using support::outcome;
using support::run;
using testscene::square;
using viewfactors::pair_counter;
using viewfactors::project_mode;

constexpr std::int32_t res = 100;
constexpr float scale = 20.0f;  // pixels per metre: the picture covers +-2.5 m

// A 2 m square on the ground under a 1 m square 1 m above it.
sharedef two_layers() { return testscene::build({square(0, 0, 0, 1), square(0, 0, 1, 0.5f)}, res, scale); }

std::int32_t at(const sharedef& s, const state::int_array& pic, std::int32_t x, std::int32_t y) {
  return pic[state::pixel(s.mxpic, x, y)];
}

struct view_run {
  outcome o;
  std::int32_t ifull = 0;
};

// One projection of s along (zen, azim) into pic with the given switches.
view_run view(sharedef& s, float zen, float azim, project_mode mode, std::int32_t n) {
  view_run r;
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  view_dir basis;
  r.o = run([&] {
    viewfactors::project(s, ws, zen, azim, viewfactors::direction_vector(zen, azim), testscene::mapping(s), n,
                         mode, pair_counter{static_cast<std::int64_t>(s.pairs.entries.size()) - 1, &r.ifull},
                         basis);
  });
  return r;
}

// Count of the pair (i, j) in the table.
std::int32_t pair_count(const sharedef& s, std::int32_t i, std::int32_t j) {
  for (std::int64_t e = 1; e < s.pairs.entries.size(); ++e)
    if (s.pairs[e].ia == i && s.pairs[e].ja == j) return s.pairs[e].an;
  return 0;
}

TEST(Project, NearerPolygonOwnsItsPixelsAndHidesTheFartherOne) {
  sharedef s = two_layers();
  const view_run r = view(s, 0.0f, 0.0f, {true, true, false, false}, 2);
  ASSERT_FALSE(r.o.end) << r.o.end->message;
  EXPECT_EQ(at(s, s.pic, 50, 50), 2);  // the upper square, facing the viewer
  EXPECT_EQ(at(s, s.pic, 35, 50), 1);  // the ground beside it
  EXPECT_EQ(at(s, s.pic, 5, 5), 0);
  // depth order: the ground first
  EXPECT_EQ(s.indx[1], 1);
  EXPECT_EQ(s.indx[2], 2);
  // both facets of a polygon get its projected pixels, hidden ones included
  EXPECT_EQ(s.pint[1], s.pint[3]);
  EXPECT_EQ(s.pint[2], s.pint[4]);
  EXPECT_NEAR(s.pint[1], 1600.0f, 100.0f);
  EXPECT_NEAR(s.pint[2], 400.0f, 50.0f);
  // the upper square drawn over the ground: the ground keeps its sign, the nearer one is reversed
  const std::int32_t hidden = pair_count(s, 1, -2);
  EXPECT_GT(hidden, 300);
  EXPECT_EQ(r.ifull, 1);
  EXPECT_NE(r.o.out.find("table has "), std::string::npos);
  EXPECT_NE(r.o.out.find(" elements - "), std::string::npos);
  // every projected pixel is visible, hidden behind the other square, or a self overlap
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  viewfactors::hist(s, ws, 2, {0, 0, 1});
  EXPECT_EQ(s.pint[1], static_cast<float>(s.irea[1] + hidden + s.isc[1]));
  EXPECT_EQ(s.pint[2], static_cast<float>(s.irea[2] + s.isc[2]));
}

TEST(Project, SwitchesOfTheProjection) {
  {
    SCOPED_TRACE("reverse: nearest first, ids negated once more");
    sharedef s = two_layers();
    view(s, 0.0f, 0.0f, {true, false, true, false}, 2);
    EXPECT_EQ(at(s, s.pic, 50, 50), -2);
    EXPECT_EQ(at(s, s.pic, 35, 50), -1);
    EXPECT_EQ(s.pint[1], 0.0f);  // neither pairs nor totals asked for
  }
  {
    SCOPED_TRACE("sun projection: totals, no pairs");
    sharedef s = two_layers();
    view(s, 0.0f, 0.0f, {true, false, false, true}, 2);
    EXPECT_GT(s.pint[1], 0.0f);
    EXPECT_EQ(pair_count(s, 1, -2), 0);
  }
  {
    SCOPED_TRACE("a polygon seen from its side 2 stores a negative id");
    sharedef s = testscene::build({square(0, 0, 0, 1, true)}, res, scale);
    view(s, 0.0f, 0.0f, {}, 1);
    EXPECT_EQ(at(s, s.pic, 50, 50), -1);
  }
  {
    SCOPED_TRACE("polyidtodraw: that polygon alone, the order left as it was");
    sharedef s = two_layers();
    s.polyidtodraw = 1;
    s.indx[1] = 7;
    s.indx[2] = 9;
    view(s, 0.0f, 0.0f, {true, false, false, true}, 2);
    EXPECT_EQ(at(s, s.pic, 50, 50), 1);
    EXPECT_EQ(s.pint[2], 0.0f);
    EXPECT_EQ(s.indx[1], 7);
    EXPECT_EQ(s.indx[2], 9);
  }
}

TEST(Project, PolygonLeavingThePictureCountsItsAreaInPixels) {
  // a 6 m square seen at 60 degrees: the picture holds only 5 m; it adds its
  // area times the squared pixel scale times the cosine, not square metres
  sharedef s = testscene::build({square(0, 0, 0, 3)}, res, scale);
  const float zen = 1.0471976f;
  view(s, zen, 0.3f, {true, true, false, false}, 1);
  const float expected = std::round(36.0f * scale * scale * std::cos(zen));
  EXPECT_NEAR(s.pint[1], expected, 1.0f);
  EXPECT_EQ(s.pint[2], s.pint[1]);
  EXPECT_EQ(static_cast<float>(s.irea[1]), s.pint[1]);
}

TEST(Project, Stops) {
  {
    sharedef s = two_layers();
    s.scaleb = 21.0f;
    const outcome o = view(s, 0.0f, 0.0f, {}, 2).o;
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->message, "a not = c");
  }
  {
    sharedef s = two_layers();
    s.nlist[s.ind[2]] = 5;
    const outcome o = view(s, 0.0f, 0.0f, {}, 2).o;
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->message, "nl>4");
  }
  {
    sharedef s = two_layers();
    s.nlist[s.ind[2]] = 2;  // skipped silently
    const outcome o = view(s, 0.0f, 0.0f, {true, true, false, false}, 2).o;
    EXPECT_FALSE(o.end);
    EXPECT_EQ(s.pint[2], 0.0f);
    EXPECT_EQ(at(s, s.pic, 50, 50), 1);
  }
  {
    sharedef s = two_layers();
    s.pint[1] = 1e30f;  // a count no longer changes the total
    const outcome o = view(s, 0.0f, 0.0f, {true, true, false, false}, 2).o;
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->message, "pint overflow");
  }
}

TEST(Project, ProgressLineEveryTenThousandPolygons) {
  std::vector<testscene::polygon> tiny;
  for (int i = 0; i < 25000; ++i)
    tiny.push_back(square(0.0001f * (i % 100), 0.0001f * (i / 100), 0, 0.0001f));
  sharedef s = testscene::build(tiny, res, scale, 100);
  const view_run r = view(s, 0.0f, 0.0f, {true, true, false, false}, 25000);
  ASSERT_FALSE(r.o.end);
  std::istringstream lines(r.o.out);
  std::vector<long> drawn;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("table has") != std::string::npos) continue;
    drawn.push_back(std::stol(line));
  }
  EXPECT_EQ(drawn, (std::vector<long>{1, 10001, 20001}));
}

TEST(Visible, CountsByFacingSideWithoutBorderAndReplicas) {
  sharedef s = testscene::build({square(0, 0, 0, 1), square(0, 0, 1, 1, true)}, 10, 2.0f);
  auto put = [&](std::int32_t x, std::int32_t y, std::int32_t id) { s.pic[state::pixel(10, x, y)] = id; };
  put(1, 1, 1);
  put(10, 10, -1);  // the sign in the picture does not matter, the normal does
  put(0, 5, 1);     // column 0 and row 0 are never counted
  put(5, 0, 2);
  put(3, 3, 2);
  put(4, 4, -2);
  put(6, 6, 3);                 // a replica id
  s.irea[3] = s.irea2[4] = 99;  // stale counts of side-2 facets are cleared too
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  viewfactors::hist(s, ws, 2, {0, 0, 1});
  EXPECT_EQ(s.irea, (std::vector<std::int32_t>{0, 2, 0, 0, 0}));
  EXPECT_EQ(s.irea2, (std::vector<std::int32_t>{0, 0, 2, 0, 0}));
}

TEST(OneDirection, StartsFromAnEmptyPictureAndCountsPairsOnlyInViewFactorRuns) {
  struct {
    std::int32_t iac;
    bool loadb;
    bool pairs;
  } cases[] = {{1, false, true}, {0, false, false}, {1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.iac << " " << c.loadb);
    sharedef s = two_layers();
    s.pic[state::pixel(res, 5, 5)] = 2;
    s.irea[3] = 4;
    viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
    view_dir basis;
    std::int32_t ifull = 0;
    run([&] {
      viewfactors::onedir(s, ws, 0.0f, 0.0f, c.iac, c.loadb, testscene::mapping(s), 2,
                          pair_counter{20000, &ifull}, basis);
    });
    EXPECT_EQ(at(s, s.pic, 5, 5), 0);
    EXPECT_EQ(s.irea[3], 0);
    EXPECT_EQ(pair_count(s, 1, -2) > 0, c.pairs);
    EXPECT_EQ(s.pint[1] > 0.0f, c.pairs);
    EXPECT_FLOAT_EQ(basis.zh[2], 1.0f);
  }
}

}  // namespace

namespace {

// The id and depth images of s, for comparing two projections.
struct picture {
  std::vector<std::int32_t> pic;
  std::vector<float> depth;
  bool operator==(const picture&) const = default;
};
picture picture_of(const sharedef& s) {
  return {{s.pic.begin(), s.pic.end()}, {s.zbuffer.begin(), s.zbuffer.end()}};
}

// Overlapping tilted plates over the ground: many edges, many stale marks.
sharedef plates() {
  std::vector<testscene::polygon> v{square(0, 0, 0, 2)};
  for (int i = 0; i < 8; ++i) {
    const float f = static_cast<float>(i);
    testscene::polygon p;
    p.corners = {{-1.2f + 0.25f * f, -0.9f + 0.1f * f, 0.2f + 0.1f * f},
                 {0.3f + 0.2f * f, -1.0f + 0.15f * f, 0.3f},
                 {0.1f + 0.1f * f, 0.8f - 0.05f * f, 0.5f + 0.05f * f}};
    v.push_back(p);
  }
  return testscene::build(v, res, scale);
}

// A view-factor projection of `plates` along one direction from a clear
// depth image and pixel totals; false when it stopped.
bool pairs_view(sharedef& s, float zen, float azim) {
  state::clear_zbuffer(s, -9999.0f);
  std::fill(s.pic.begin(), s.pic.end(), 0);
  std::fill(s.pint.begin(), s.pint.end(), 0.0f);
  return !view(s, zen, azim, {true, true, false, false}, 9).o.end;
}

}  // namespace

TEST(EdgeWorkImage, PassesWithoutClearingDrawAsOnACleanImage) {
  // each direction drawn on a fresh state, and again after other directions
  // left their marks in the edge work image
  const std::array<std::array<float, 2>, 4> dirs{{{0.0f, 0.0f}, {0.6f, 1.0f}, {1.1f, 4.0f}, {0.3f, 2.5f}}};
  sharedef used = plates();
  for (const auto& d : dirs) ASSERT_TRUE(pairs_view(used, d[0], d[1]));
  EXPECT_GT(used.pad_marker, 4 * 9) << "the marker goes on from pass to pass";
  for (const auto& d : dirs) {
    SCOPED_TRACE(d[1]);
    sharedef fresh = plates();
    ASSERT_TRUE(pairs_view(fresh, d[0], d[1]));
    ASSERT_TRUE(pairs_view(used, d[0], d[1]));
    EXPECT_TRUE(picture_of(fresh) == picture_of(used));
    EXPECT_EQ(std::vector<float>(fresh.pint.begin(), fresh.pint.begin() + 19),
              std::vector<float>(used.pint.begin(), used.pint.begin() + 19));
  }
}

TEST(EdgeWorkImage, ClearedWhenTheMarkersRunOut) {
  constexpr std::int32_t last = raster::pad_pass::last_start;
  struct {
    const char* what;
    std::int32_t marker;  // where the earlier passes stopped
    bool cleared;
    std::int32_t first;  // first marker of the new pass
  } cases[] = {
      {"fresh image", 1, false, 1},
      {"markers left", 5000, false, 5000},
      {"the last start", last, false, last},
      {"past the last start", last + 1, true, 1},
      {"an earlier pass ran past 2^31 - 1", 0, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sharedef s = plates();
    // stale marks, among them the markers a restarted pass would use
    for (std::int64_t i = 0; i < s.pad.size(); ++i) s.pad[i] = static_cast<std::int32_t>(i % 7) - 3;
    s.pad_marker = c.marker;
    std::int32_t ibase = -77;
    {
      const raster::pad_pass pass(s, ibase);
      EXPECT_EQ(ibase, c.first);
      EXPECT_EQ(pass.first(), c.first);
      const bool clear = std::all_of(s.pad.begin(), s.pad.end(), [](std::int32_t v) { return v == 0; });
      EXPECT_EQ(clear, c.cleared);
      ibase += 12;  // twelve scan calls
    }
    EXPECT_EQ(s.pad_marker, c.first + 12);
  }
  // a marker that went backwards clears the image before the next pass
  sharedef s = plates();
  std::int32_t ibase = 0;
  {
    const raster::pad_pass pass(s, ibase);
    ibase = -5;
  }
  EXPECT_EQ(s.pad_marker, 0);
}

TEST(EdgeWorkImage, ProjectionsAfterRestartedMarkersDrawAsOnACleanImage) {
  // the marker at its last start: the next pass goes past it, the one after
  // clears the image and starts again from 1 over the old marks
  sharedef fresh = plates();
  ASSERT_TRUE(pairs_view(fresh, 0.6f, 1.0f));
  sharedef used = plates();
  ASSERT_TRUE(pairs_view(used, 1.1f, 4.0f));
  used.pad_marker = raster::pad_pass::last_start;
  ASSERT_TRUE(pairs_view(used, 0.3f, 2.5f));
  EXPECT_GT(used.pad_marker, raster::pad_pass::last_start);
  ASSERT_TRUE(pairs_view(used, 0.6f, 1.0f));
  EXPECT_LT(used.pad_marker, 100);
  EXPECT_TRUE(picture_of(fresh) == picture_of(used));
}
