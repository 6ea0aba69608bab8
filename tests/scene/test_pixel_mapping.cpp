#include "scene/pixel_mapping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/textio.hpp"
#include "workdir.hpp"

using testing_scene::run_end_of;
using testing_scene::workdir;
using testing_scene::write_file;

namespace {

struct mapped {
  float a = 0, b = 0, c = 0, d = 0, delx = 0, dely = 0;
  std::string out;
};

// Runs scale2 on the given vertex slots and box for an image of mx x my.
mapped map_scene(state::sharedef& s, const std::vector<state::point3>& pts, std::array<float, 4> smin,
                 std::array<float, 4> smax, std::int32_t mx = 5000, std::int32_t my = 5000) {
  s.mxpic = mx;
  s.mypic = my;
  s.za.assign(pts.size() + 1, {});
  for (std::size_t i = 0; i < pts.size(); ++i) s.za[i + 1] = pts[i];
  mapped m;
  testing::internal::CaptureStdout();
  scene::scale2(s, m.a, m.b, m.c, m.d, static_cast<std::int32_t>(pts.size()), m.delx, m.dely,
                smax[0] - smin[0], smax[1] - smin[1], smin, smax);
  m.out = testing::internal::GetCapturedStdout();
  return m;
}

}  // namespace

// Default size and a bounding radius of 10 m: a = c = 2499 / 10, b = d = 2500.
TEST(Scale2, DefaultImageAndRadiusTen) {
  auto s = std::make_unique<state::sharedef>();
  const auto m = map_scene(*s, {{0, 0, 0}, {20, 0, 0}, {10, 0, 0}}, {0, 0, 0, 0}, {20, 0, 0, 0});
  EXPECT_EQ(m.a, 2499.0f / 10.0f);
  EXPECT_EQ(m.a, 249.9f);
  EXPECT_EQ(m.c, m.a);
  EXPECT_EQ(m.b, 2500.0f);
  EXPECT_EQ(m.d, 2500.0f);
  EXPECT_EQ(m.delx, 20.0f);
  EXPECT_EQ(m.dely, 20.0f);
  EXPECT_EQ(s->xvw, (state::point3{10, 0, 0}));
  EXPECT_EQ(m.out,
            "     >>zspan = max z = 0\n"
            "     >>xspan = max x = 20  dx = 20\n"
            "     >>yspan = max y = 0  dy = 0\n"
            "     >>rr= 10\n"
            "     >>delx, dely = 20 20\n"
            " ******************************************\n");
}

// The centre is the box midpoint, not the vertex mean; the box may reach
// above every vertex (layer heights), and every slot counts for the radius.
TEST(Scale2, CentreIsTheBoxMidpoint) {
  auto s = std::make_unique<state::sharedef>();
  // many vertices near the origin, one outlier at x = 8; box top raised to z = 6
  const auto m = map_scene(*s, {{0, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {8, 0, 0}},
                           {0, 0, 0, 0}, {8, 0.5f, 6, 0});
  EXPECT_EQ(s->xvw, (state::point3{4, 0.25f, 3}));
  const float radi = std::sqrt((16.0f + 0.0625f) + 9.0f);
  EXPECT_EQ(m.delx, 2.0f * radi);
  EXPECT_EQ(m.a, 0.5f * 4998.0f / radi);
}

// The smaller side decides the common scale; b and d still centre the image.
TEST(Scale2, UnequalSidesShareTheSmallerScale) {
  auto s = std::make_unique<state::sharedef>();
  const auto m = map_scene(*s, {{-2, 0, 0}, {2, 0, 0}}, {-2, 0, 0, 0}, {2, 0, 0, 0}, 1000, 500);
  EXPECT_EQ(m.a, 0.5f * 498.0f / 2.0f);
  EXPECT_EQ(m.c, m.a);
  EXPECT_EQ(m.b, 500.0f);
  EXPECT_EQ(m.d, 250.0f);
}

// All vertices at one point: no scale exists; the run stops instead of
// carrying an infinite scale into the projections.
TEST(Scale2, CoincidentVerticesStop) {
  auto s = std::make_unique<state::sharedef>();
  s->mxpic = s->mypic = 5000;
  s->za = {{}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  float a = 0, b = 0, c = 0, d = 0, delx = 0, dely = 0;
  testing::internal::CaptureStdout();
  const auto e = run_end_of([&] {
    scene::scale2(*s, a, b, c, d, 3, delx, dely, 0, 0, {1, 1, 1, 0}, {1, 1, 1, 0});
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.where, fail::channel::err);
}

// "ref.in" records 7 to 9: a value other than 0 replaces a and c, b, d.
TEST(MappingOverride, RecordsSevenToNine) {
  struct override_case {
    const char* r7;
    const char* r8;
    const char* r9;
    float a, b, d;
  };
  const std::vector<override_case> cases = {
      {"0", "0", "0", 249.9f, 2500, 2500},
      {"500", "0", "0", 500, 2500, 2500},
      {"0", "1200.5 9", "0", 249.9f, 1200.5f, 2500},
      {"0.0", "0", "-3", 249.9f, 2500, -3},
      {"125, 7", "10", "20", 125, 10, 20},
  };
  for (const auto& k : cases) {
    workdir w;
    // record 3 holds one value per band; only its first is taken
    write_file("ref.in", std::string("30. 120.\r\n5\r\n0.2 0.3 0.4\r\n100\r\n1\r\n0\r\n") + k.r7 + "\r\n" + k.r8 +
                             "\r\n" + k.r9 + "\r\n1\r\n0\r\n0\r\n");
    float a = 249.9f, b = 2500, c = 249.9f, d = 2500;
    testing::internal::CaptureStdout();
    scene::mapping_override(a, b, c, d, 10.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a, k.a) << k.r7;
    EXPECT_EQ(c, k.a) << k.r7;
    EXPECT_EQ(b, k.b) << k.r8;
    EXPECT_EQ(d, k.d) << k.r9;
    EXPECT_EQ(out, "   >>a = c = " + textio::shortest(k.a) + "\n   >>b     = " + textio::shortest(k.b) +
                       "\n   >>d     = " + textio::shortest(k.d) + "\n");
  }
}

// An override in use must keep the scene within 2^24 pixels of its centre
// (16777216 / 10 m here) and be positive; offsets stay within 2^24 pixels.
// The scale of 1e20 squared to infinity in the sub-leaf estimate.
TEST(MappingOverride, ValuesOutOfRangeStop) {
  const struct {
    const char *r7, *r8, *r9;
    const char* message;  // "returned": taken
  } cases[] = {
      {"1677721.6", "0", "0", "returned"},
      {"1e20", "0", "0", "ref.in: the pixel scale 1e+20 in record 7 is out of range (0 to 1677721.6)"},
      {"-500", "0", "0", "ref.in: the pixel scale -500 in record 7 is out of range (0 to 1677721.6)"},
      {"0", "-16777216", "16777216", "returned"},
      {"0", "2e7", "0", "ref.in: the x offset 2e+07 in record 8 is out of range (-16777216 to 16777216)"},
      {"0", "0", "nan(1)", "ref.in: the y offset nan in record 9 is out of range (-16777216 to 16777216)"},
  };
  for (const auto& k : cases) {
    workdir w;
    write_file("ref.in", std::string("30. 120.\r\n5\r\n0.2\r\n100\r\n1\r\n0\r\n") + k.r7 + "\r\n" + k.r8 +
                             "\r\n" + k.r9 + "\r\n1\r\n0\r\n0\r\n");
    float a = 249.9f, b = 2500, c = 249.9f, d = 2500;
    testing::internal::CaptureStdout();
    const auto e = run_end_of([&] { scene::mapping_override(a, b, c, d, 10.0f); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.message, k.message) << k.r7 << " " << k.r8 << " " << k.r9;
    EXPECT_EQ(e.status, std::string(k.message) == "returned" ? -1 : 1);
  }
}

TEST(MappingOverride, MissingRecordIsAnUncheckedFailure) {
  workdir w;
  write_file("ref.in", "30. 120.\n5\n0.2\n100\n1\n0\n0\n0\n");
  float a = 1, b = 2, c = 1, d = 3;
  testing::internal::CaptureStdout();
  const auto e = run_end_of([&] { scene::mapping_override(a, b, c, d, 10.0f); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.status, 255);
}
