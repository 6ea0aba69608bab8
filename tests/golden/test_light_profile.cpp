// Golden outputs of the light profile light1: "light.dat", its console and
// the shadow picture of the last level, for a small scene under a slanted
// sun: squares at several heights (one casting its shadow across a picture
// border and one a whole period away), a triangle, a tilted quadrilateral.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "legacy/light_profile.hpp"
#include "support/golden.hpp"
#include "viewfactors/scene_state.hpp"

namespace {

using testscene::polygon;
using testscene::square;

class GoldenLightProfile : public support::scratch_dir_test {};

TEST_F(GoldenLightProfile, TenLevelsUnderASlantedSun) {
  polygon tri;
  tri.corners = {{-1.5f, 1.0f, 3.2f}, {0.5f, 1.5f, 3.6f}, {-1.0f, 3.0f, 3.0f}};
  polygon tilted;
  tilted.corners = {{1.0f, -3.0f, 0.5f}, {3.0f, -3.0f, 1.5f}, {3.0f, -1.5f, 1.5f}, {1.0f, -1.5f, 0.5f}};
  // 10 m wide picture of 40 x 40 pixels centred on the origin
  state::sharedef s =
      testscene::build({square(0, 0, 4.5f, 1.0f), square(4.2f, 3.0f, 2.0f, 0.75f), tri, tilted,
                        square(-2.5f, -2.5f, -1.0f, 1.2f), square(12.0f, 0.0f, 1.0f, 0.5f)},
                       40, 4.0f);
  const raster::light_mapping m{4.0f, 20.0f, 4.0f, 20.0f};
  const state::point3 sun{0.3f, -0.2f, 0.932737905f};
  std::ofstream("ref.in", std::ios::binary) << " 30 0\r\n 10\r\n 0.2 0.3\r\n 1000 800\r\n";
  support::golden_run g;
  const support::outcome o = support::run([&] { raster::light1(s, 6, sun, 10.0f, m); });
  ASSERT_FALSE(o.end) << support::console_of(o);
  support::digest d;
  d.image("pic of the last level", s.pic, 41, 41);
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", o.out);
  EXPECT_TRUE(g.matches("light1"));
}

}  // namespace
