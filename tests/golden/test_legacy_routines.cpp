// Golden outputs of the routines of src/legacy: the older geometry kernel
// (generators, the 3 x 3 elimination, planes, rotations, the edge-on test),
// the older view routines (direction grid and its disc mesh, inverse
// projection, view angles, eye-point basis), the state helpers and the
// compressed-file eraser. Each case digests what the routines return or
// fill, with their console.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "legacy/compressed_files.hpp"
#include "legacy/geometry_extras.hpp"
#include "legacy/state_helpers.hpp"
#include "legacy/view_extras.hpp"
#include "state/shared_state.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"

namespace {

using support::console_of;
using support::run;

// Adds nothing to support::scratch_dir_test; every case below runs under that fixture, and the
// eraser case writes and names its files by bare relative path.
class GoldenLegacy : public support::scratch_dir_test {};

// Degrees to radians with a float pi, so 90 * deg is about 1.5707964 and 200 * deg is about
// 3.4906587.
constexpr float deg = 3.1415927f / 180.0f;

TEST_F(GoldenLegacy, GeometryKernel) {
  // g collects the named outputs of a case, d accumulates the labelled values and console joins
  // what each wrapped call printed, in call order.
  support::golden_run g;
  support::digest d;
  std::string console;

  // generators: rand2 from two seeds, rand3 from its default stream
  for (const double start : {1.0, 12345.0}) {
    // Each start value gets its own copy of the seed, so the second stream does not continue from
    // the first one's state.
    double seed = start;
    std::vector<float> r(8);
    std::vector<double> seeds(8);
    for (std::size_t i = 0; i < r.size(); ++i) {
      legacy::rand2(r[i], seed);
      // Recording seed after every call captures whatever state rand2 leaves in it, not just the
      // drawn values.
      seeds[i] = seed;
    }
    d.values("rand2 " + support::digest::format(start) + " r", r).values("  seeds", seeds);
  }
  // A default-constructed state, so the eight rand3 draws come from its default stream.
  legacy::rand3_state gen;
  std::vector<double> r3(8);
  for (double& v : r3) v = legacy::rand3(gen);
  d.values("rand3", r3);

  // 3 x 3 systems: a plain one, one needing exact cancellation, one with a zero pivot after elimination
  const float systems[][3][4] = {
      {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}},
      {{0.3f, 0.7f, 1.1f, 0.2f}, {1.3f, -0.4f, 2.2f, 0.9f}, {-0.6f, 0.5f, 0.25f, -1.5f}},
      {{1, 2, 3, 1}, {2, 4, 7, 2}, {3, 1, 1, 3}},
  };
  // Each 3 x 4 augmented system is copied twice, so totriangle and gauss work on independent
  // copies of the same input.
  for (std::size_t k = 0; k < std::size(systems); ++k) {
    legacy::augmented tri, full;
    // Copying 12 floats from &[0][0] relies on both the source and legacy::augmented being stored
    // as contiguous rows of four.
    std::copy(&systems[k][0][0], &systems[k][0][0] + 12, &tri[0][0]);
    std::copy(&systems[k][0][0], &systems[k][0][0] + 12, &full[0][0]);
    legacy::totriangle(tri);
    legacy::gauss(full);
    d.values("totriangle " + std::to_string(k), std::vector<float>(&tri[0][0], &tri[0][0] + 12))
        .values("gauss " + std::to_string(k), std::vector<float>(&full[0][0], &full[0][0] + 12));
  }

  // solve_ab: each of its four cases and the unhandled one
  const std::array<std::array<float, 6>, 6> pairs = {{
      {0.00005f, 2, 3, 1.5f, -1, 0.5f},
      {2, 0.00005f, 3, -1, 1.5f, 0.5f},
      {1.5f, -1, 0.5f, 0.0005f, 2, 3},
      {-1, 1.5f, 0.5f, 2, 0.0005f, 3},
      {1, 1, 1, 2, 3, 4},
      {0, 0, 1, 0, 0, 2},
  }};
  for (const auto& p : pairs) {
    // Both outputs start at 9, so a case that writes neither, such as the unhandled last pair,
    // shows up as 9 in the digest.
    float fa = 9, fb = 9;
    console += console_of(run([&] { legacy::solve_ab(p.data(), p.data() + 3, fa, fb); }));
    d.value("solve_ab fa", fa).value("  fb", fb);
  }

  // crossing planes: a general line, a line along the given normal (plane 0,
  // and for getcrossplane2 the plane facing the view azimuth)
  const struct {
    float p1[3], p2[3], given[3], phv;
  } lines[] = {
      {{0, 0, 0}, {1, 2, 0.5f}, {0, 0, 1}, 0.3f},
      {{1, 1, 1}, {1, 1, 3}, {0, 0, 2}, 40 * deg},
      {{0.5f, -0.2f, 2}, {-1.3f, 0.8f, 2.4f}, {0.2f, 0.3f, 0.9f}, 200 * deg},
  };
  for (const auto& l : lines) {
    // Sentinel 9s make any plane coefficient a routine leaves unwritten visible in the digest.
    std::array<float, 4> plane{9, 9, 9, 9}, plane2{9, 9, 9, 9};
    legacy::getcrossplane(l.p1, l.p2, l.given, plane.data());
    console += console_of(run([&] { legacy::getcrossplane2(l.p1, l.p2, l.given, l.phv, plane2.data()); }));
    d.values("getcrossplane", plane).values("getcrossplane2", plane2);
  }

  // rotations of a quadrilateral about an axis through two points
  const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0.2f, 0, 1, 0.2f};
  const struct {
    float p1[3], p2[3], theta;
  } axes[] = {
      {{0, 0, 0}, {0, 0, 1}, 90 * deg},
      {{0.5f, 0.5f, 0}, {1.5f, 1.0f, 2.0f}, 0.7f},
      {{1, 1, 1}, {1, 1, 1}, 0.7f},  // zero axis
  };
  for (const auto& a : axes) {
    // Twelve floats are the four corners of quad, x, y and z each; both routines rotate their own
    // copy.
    float r1[12], r2[12];
    std::copy(quad, quad + 12, r1);
    std::copy(quad, quad + 12, r2);
    legacy::rotat3(r1, a.p1, a.p2, a.theta);
    legacy::rotate_by_vector(r2, a.p1, a.p2, a.theta);
    d.values("rotat3", std::vector<float>(r1, r1 + 12))
        .values("rotate_by_vector", std::vector<float>(r2, r2 + 12));
  }

  // edge-on test against three directions
  for (const std::array<float, 3> dir : {std::array<float, 3>{0, 0, 1}, {1, 0, 0.001f}, {0, 0, -1}}) {
    // angle enters as 0.5 each time, so the digest shows either what check_shoot2 writes or the
    // untouched start value.
    float angle = 0.5f;
    legacy::check_shoot2(quad, dir.data(), angle);
    d.value("check_shoot2", angle);
  }

  g.add("arrays.txt", d.text());
  g.add("stdout.txt", console);
  // Both arrays.txt and stdout.txt must match the golden set named "legacy_geometry".
  EXPECT_TRUE(g.matches("legacy_geometry"));
}

TEST_F(GoldenLegacy, ViewRoutines) {
  support::golden_run g;
  support::digest d;
  legacy::ring_grid grid;
  legacy::disc_mesh mesh;
  // trinit is handed the same grid that aprep has just filled, so the two run in this order inside
  // one captured run.
  const support::outcome o = run([&] {
    legacy::aprep(grid);
    legacy::trinit(grid, mesh);
  });
  // A run that ends early fails here with its console, before any digest is taken.
  ASSERT_FALSE(o.end) << support::console_of(o);
  d.value("nr", grid.nr).value("dph", grid.dph).value("mtt", grid.mtt);
  d.values("mm", grid.mm).values("mt", grid.mt).values("dth", grid.dth);
  std::vector<float> xy;
  // Mesh points are flattened point by point into one float list; triangles likewise below.
  for (const auto& p : mesh.xy) xy.insert(xy.end(), p.begin(), p.end());
  std::vector<std::int32_t> tri;
  for (const auto& t : mesh.tri) tri.insert(tri.end(), t.begin(), t.end());
  d.values("mesh xy", xy).values("mesh triangles", tri);

  // eye-point bases, with the inverse projection and the view angles of a few points
  const float xvw[3] = {0.5f, -0.25f, 1.0f};
  const std::array<std::array<float, 3>, 3> eyes = {{{10, 4, 6}, {-3, -8, 2.5f}, {0.5f, 7, -4}}};
  // The last point equals the first eye, and (20, 8, 12) lies on the line from the origin through
  // it, so the first eye also meets a coincident point and a collinear one.
  const std::array<std::array<float, 3>, 4> points = {{{0, 0, 0}, {2, -1, 1.5f}, {20, 8, 12}, {10, 4, 6}}};
  for (std::size_t e = 0; e < eyes.size(); ++e) {
    float xh[3], yh[3], zh[3];
    // The third argument takes 0, 0.2 and 0.4 for the three eyes.
    legacy::view(eyes[e].data(), xvw, 0.2f * static_cast<float>(e), xh, yh, zh);
    d.values("view xh", std::vector<float>(xh, xh + 3))
        .values("  yh", std::vector<float>(yh, yh + 3))
        .values("  zh", std::vector<float>(zh, zh + 3));
    for (const auto& p : points) {
      float ang1 = 9, ang2 = 9;
      legacy::look1(eyes[e].data(), p.data(), xh, yh, zh, ang1, ang2);
      // back enters with two sentinel 9s and the point's own z as its third entry.
      float back[3] = {9, 9, p[2]};
      legacy::look_back(eyes[e].data(), back, xh, yh, 1.5f, -0.75f);
      d.value("  look1 ang1", ang1)
          .value("  look1 ang2", ang2)
          .values("  look_back", std::vector<float>(back, back + 3));
    }
  }
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", o.out);
  EXPECT_TRUE(g.matches("legacy_view"));
}

TEST_F(GoldenLegacy, StateHelpers) {
  support::golden_run g;
  support::digest d;
  std::string console;
  state::sharedef s;
  state::set_start_values(s);
  // setiseed runs on a state already given its start values by set_start_values.
  legacy::setiseed(s);
  d.value("iseed_sun", s.iseed_sun);
  s.isbrf = 1;
  d.value("forbrf", legacy::forbrf(s));
  legacy::setistest18();

  // Seven entries, index 0 included; the loop below asks leaf_type only for polygons 1 to 6.
  s.plsize = {0.0f, 0.5f, 0.9f, 0.89f, 2.0f, 2.0f, 5.0f};
  s.plthick = {0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 2.0f, 1.0f};
  std::vector<std::int32_t> leafy;
  for (std::int32_t k = 1; k <= 6; ++k) leafy.push_back(legacy::leaf_type(s, k) ? 1 : 0);
  d.values("leaf_type", leafy);

  std::vector<float> sides;
  for (const std::array<float, 6>& c : std::vector<std::array<float, 6>>{
           {30 * deg, 0, 0, 0, 60 * deg, 90 * deg},
           {30 * deg, 0, 0, 0, 120 * deg, 0},
           {150 * deg, 40 * deg, 0, 0, 120 * deg, 200 * deg},
           {45 * deg, 0, 90 * deg, 0, 45 * deg, 180 * deg},
           {45 * deg, 170 * deg, 90 * deg, 0, 45 * deg, 190 * deg},
       })
    sides.push_back(legacy::sun_obj_view(c[0], c[1], c[2], c[3], c[4], c[5]));
  d.values("sun_obj_view", sides);

  std::vector<std::int32_t> over;
  // Values around 2^24 = 16777216, where float spacing grows to 2, plus -2^24, 2^25 + 4 =
  // 33554436, infinity and NaN.
  for (const float t : {0.0f, 16777215.0f, 16777216.0f, 16777218.0f, -16777216.0f, 33554436.0f,
                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    over.push_back(legacy::isnan(t));
  d.values("isnan", over);

  for (const std::array<std::int32_t, 3>& b :
       std::vector<std::array<std::int32_t, 3>>{{3, 4, 5}, {6, 4, 5}, {-1, 2, 5}, {7, -2, 5}})
    console += console_of(run([&] { legacy::test_boundary(b[0], b[1], b[2]); }));

  // pair-table counts of polygon 2 within, at and beyond its pixel total
  state::assign(
      s.pairs,
      {{0, 0, 0}, {2, 5, 10}, {1, 3, 99}, {1, 2, 7}, {-2, 3, 50}, {0, 0, 0}, {2, -4, 3}, {3, 2, 1000}});
  for (const float total : {20.0f, 19.5f}) {
    // pint is reset each pass with only entry 2 nonzero, so only polygon 2's total differs between
    // the two calls.
    s.pint = {0.0f, 0.0f, total, 0.0f};
    console += console_of(run([&] { legacy::testaddq(s, 3, 6, 2); }));
  }
  // A third call with other arguments on the same pair table.
  console += console_of(run([&] { legacy::testaddq(s, 3, 1000, 3); }));

  g.add("arrays.txt", d.text());
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("legacy_state"));
}

TEST_F(GoldenLegacy, CompressedFileEraser) {
  // Each file holds its own name; "keep.Z" is never passed to the eraser, and "absent" below has
  // no file at all.
  for (const char* name : {"table1.001.Z", "table1.001", "poly.in.Z", "keep.Z"}) std::ofstream(name) << name;
  support::golden_run g;
  const support::outcome o = run([&] {
    // The first name is passed with trailing blanks.
    legacy::erasecomf("table1.001   ");
    legacy::erasecomf("poly.in");
    legacy::erasecomf("absent");
  });
  // Only the console is compared; which files remain is not digested.
  g.add("stdout.txt", console_of(o));
  EXPECT_TRUE(g.matches("legacy_compressed_files"));
}

}  // namespace
