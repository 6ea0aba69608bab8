#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene_state.hpp"
#include "support/scratch.hpp"
#include "viewfactors/far_patches.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;
using support::outcome;
using support::run;

// Corners of one whole-scene polygon (x, y, z).
using quad = std::vector<state::point3>;

// A box from (x0, y0) to (x1, y1) at height z.
quad box(float x0, float y0, float x1, float y1, float z = 1.0f) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

std::string poly_in(const std::vector<quad>& polys) {
  std::ostringstream o;
  o << "40.0\r\n40.0\r\n" << polys.size() << "\r\n";
  for (const quad& q : polys) {
    o << q.size() << " 1 0.1 0.05 0.1 0.05 0.1 0.05 0.0 0 0.0 0.0 0.0 0.0\r\n";
    for (const auto& p : q) o << p[0] << " " << p[1] << " " << p[2] << "\r\n";
  }
  return o.str();
}

// The piece covers x, y in 0..20 (bands 5..15); its picture of resolution
// 100 at 4 pixels per metre around (10, 10) is filled with the piece's id 1.
// Seen from the zenith at azimuth -90 degrees, pixel (x, y) is at
// (4 (x - 10) + 50, 4 (y - 10) + 50).
class FarPatches : public support::scratch_dir_test {
 protected:
  void enter(const std::string& name) {
    fs::create_directories(dir_ / name);
    fs::current_path(dir_ / name);
  }
  void whole_scene(const std::vector<quad>& polys) {
    fs::create_directories(dir_ / "0");
    std::ofstream(dir_ / "0" / "poly.in", std::ios::binary) << poly_in(polys);
  }
  sharedef piece() {
    sharedef s = testscene::build({testscene::square(10, 10, 0, 10)}, 100, 4.0f);
    s.xvw = {10.0f, 10.0f, 0.0f};
    std::fill(s.pic.begin(), s.pic.end(), 1);
    return s;
  }
  outcome draw(sharedef& s) {
    viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
    return run([&] {
      viewfactors::block_far(s, ws, 0.0f, -1.5707964f, testscene::mapping(s), {0, 0, 0, 0}, {20, 20, 1, 0});
    });
  }
  std::int32_t at(const sharedef& s, std::int32_t x, std::int32_t y) const {
    return s.pic[state::pixel(100, x, y)];
  }
};

// Number of far patches of the closing line.
int patches_drawn(const std::string& out) {
  const std::string key = ">>block_far done with";
  const auto p = out.find(key);
  if (p == std::string::npos) return -1;
  return std::stoi(out.substr(p + key.size()));
}

TEST_F(FarPatches, SelectionOfThePolygonsOutsideThePiece) {
  struct {
    const char* what;
    quad q;
    bool far;
    std::int32_t x, y;  // a pixel inside the patch
  } cases[] = {
      {"beyond both bands", box(16, 16, 19, 19), true, 80, 80},
      {"corner exactly at smin + 5 in x", box(1, 16, 5, 19), true, 22, 80},
      {"corner just inside the x band", box(1, 16, 5.01f, 19), false, 22, 80},
      {"beside the piece in y with x inside the x band", box(8, -4, 12, -1), false, 50, 2},
      {"x outside but y inside the y band", box(16, 8, 19, 12), false, 80, 50},
      {"one corner behind the scene centre",
       {{16, 16, 1}, {19, 16, 1}, {19, 19, -0.5f}, {16, 19, 1}},
       false,
       80,
       80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    whole_scene({c.q});
    enter("piece1");
    sharedef s = piece();
    const outcome o = draw(s);
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_NE(o.out.find("    >>block_far from "), std::string::npos) << o.out;
    EXPECT_EQ(patches_drawn(o.out), c.far ? 1 : 0) << o.out;
    EXPECT_EQ(at(s, c.x, c.y), c.far ? 0 : 1);
    EXPECT_EQ(at(s, 50, 50), 1);
  }
}

TEST_F(FarPatches, PatchLeavingThePictureIsSqueezedOntoItsBorder) {
  // x from 16 to 40 m reaches pixel 170: clamped onto column 99
  whole_scene({box(16, 16, 40, 19)});
  enter("piece1");
  sharedef s = piece();
  const outcome o = draw(s);
  EXPECT_EQ(patches_drawn(o.out), 1);
  EXPECT_EQ(at(s, 98, 80), 0);
  EXPECT_EQ(at(s, 100, 80), 1);  // the last column stays the piece's
  EXPECT_EQ(at(s, 80, 80), 0);
}

TEST_F(FarPatches, NearerPiecePixelsStayVisible) {
  // the patch lies below the piece's pixels: the depth test keeps them
  whole_scene({box(16, 16, 19, 19, 0.5f)});
  enter("piece1");
  sharedef s = piece();
  std::fill(s.zbuffer.begin(), s.zbuffer.end(), 2.0f);
  draw(s);
  EXPECT_EQ(at(s, 80, 80), 1);
}

TEST_F(FarPatches, NothingOutsideAPartialSceneRun) {
  {
    SCOPED_TRACE("whole-scene run: a directory name ending in 0");
    whole_scene({box(16, 16, 19, 19)});
    enter("run10");
    sharedef s = piece();
    const outcome o = draw(s);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(at(s, 80, 80), 1);
    EXPECT_FALSE(viewfactors::partial_scene_run());
  }
  {
    SCOPED_TRACE("no whole-scene file");
    fs::remove_all(dir_ / "0");
    enter("piece2");
    sharedef s = piece();
    const outcome o = draw(s);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(at(s, 80, 80), 1);
  }
}

TEST_F(FarPatches, WholeSceneFileWithMoreThanFourVerticesStops) {
  quad five = box(16, 16, 19, 19);
  five.push_back({17, 17, 1});
  whole_scene({five});
  enter("piece1");
  sharedef s = piece();
  const outcome o = draw(s);
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_NE(o.end->message.find("../0/poly.in"), std::string::npos);
}

}  // namespace
