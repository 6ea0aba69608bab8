// Whole runs of the derived-scene modes: "scanopy leafs" and "scanopy hom"
// write their scenes and "LAD.out", and a later run reads each derived scene
// back as its "poly.in".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"
#include "support/scene_text.hpp"

namespace {

using namespace scanopy_e2e;
using support::point;
using support::test_poly;

// Records of a file written with CR LF record ends.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> r;
  std::size_t p = 0;
  for (std::size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2)
    r.push_back(text.substr(p, e - p));
  EXPECT_EQ(p, text.size());
  return r;
}

// The header records of a derived scene, in order (vertex counts from the
// first field of each).
std::vector<std::string> headers(const std::string& text) {
  const auto r = records(text);
  std::vector<std::string> h;
  for (std::size_t i = 3; i < r.size(); i += 1 + std::stoul(r[i].substr(0, 2))) h.push_back(r[i]);
  return h;
}

// Value after the given text on a console line.
long value_after(const run_result& r, const std::string& text) {
  const auto at = r.out.find("\n" + text);
  if (at == std::string::npos) return -1;
  return std::stol(r.out.substr(at + 1 + text.size()));
}

void put_settings(const rundir& d) {
  d.put("optics.in", support::optics_two);
  d.put("optics.cat", support::optics_cat_two());
  d.put("ref.in", support::ref_in());
}

// Points of a normals or centres file: the count, then one point per record.
std::vector<point> points_of(const std::string& text) {
  const auto r = records(text);
  std::vector<point> pts;
  for (std::size_t i = 1; i < r.size(); ++i) {
    std::istringstream in(r[i]);
    point p{};
    in >> p[0] >> p[1] >> p[2];
    pts.push_back(p);
  }
  EXPECT_EQ(std::to_string(pts.size()), r.empty() ? "" : r[0].substr(1));
  return pts;
}

const std::vector<point> ground{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
const std::string solid_leaf =
    "  0.080000  0.050000  0.450000  0.450000  0.000000  0.000000  0  0  0  0  0  0";

}  // namespace

// leafs: the crown becomes its sub-leaves, the rest is copied; the derived
// scene read back by a second leafs run is copied unchanged, byte for byte.
TEST(DerivedScenes, LeafsSceneReadsBack) {
  const std::vector<test_poly> scene = {
      {ground},
      {{{2, 2, 1}, {4, 2, 1}, {4, 4, 1}, {2, 4, 1}}, true, 0.5f, 5.0f},
      {{{6, 6, 0.5f}, {7, 6, 0.7f}, {6.5f, 7, 0.6f}}, true},
  };
  rundir d;
  put_settings(d);
  d.put("poly.in", support::poly_in(scene));
  const run_result r = d.scanopy("leafs -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "  >>create leaf scene done\n");
  const long count = value_after(r, " created polygon number is ");
  EXPECT_EQ(value_after(r, " number of polygons will be "), 3);
  EXPECT_EQ(value_after(r, " estimated polygon number is "), count);
  EXPECT_LT(line_pos(r, "     >>reading pnorm.dat,pcenter.dat"),
            line_pos(r, " number of polygons will be   3"));

  const std::string real = d.get("poly_real.in");
  const auto rec = records(real);
  ASSERT_GT(rec.size(), 3u);
  EXPECT_EQ(rec[0], " 10");
  EXPECT_EQ(rec[1], " 10");
  EXPECT_EQ(rec[2], std::string(15 - std::to_string(count).size(), ' ') + std::to_string(count));
  const auto h = headers(real);
  ASSERT_EQ(static_cast<long>(h.size()), count);
  EXPECT_EQ(h[0],
            " 4 1  0.100000  0.000000  0.250000  0.000000  0.000000  0.000000  0  0  0  0  0  0           1");
  for (long k = 1; k + 1 < count; ++k)
    EXPECT_EQ(h[k], " 4 0" + solid_leaf + std::string(12 - std::to_string(k + 1).size(), ' ') +
                        std::to_string(k + 1));
  EXPECT_EQ(h.back(), " 3 1" + solid_leaf + std::string(12 - std::to_string(count).size(), ' ') +
                          std::to_string(count));
  const auto lad = records(d.get("LAD.out"));
  ASSERT_EQ(lad.size(), 1u);
  EXPECT_EQ(static_cast<long>(lad[0].size()), 7 * (count - 2));

  // read back: every polygon is solid now, so a leafs run copies the scene as it is
  rundir back;
  put_settings(back);
  back.put("poly.in", real);
  const run_result again = back.scanopy("leafs -size 200");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(value_after(again, " number of polygons will be "), count);
  EXPECT_EQ(back.get("poly_real.in"), real);
  EXPECT_EQ(back.get("LAD.out"), "");
  EXPECT_EQ(static_cast<long>(points_of(back.get("pnorm.dat")).size()), count);
}

// hom: 1 m squares of the ground, the small leaf copied, one porous square
// per texture disc of the crown, the trunk's faces; the header layouts as
// fixed; the scene read back by a view-factor run (squares centred on their
// discs) and by a leafs run (the porous squares expanded again).
TEST(DerivedScenes, HomSceneReadsBack) {
  const std::vector<test_poly> scene = {
      {ground},
      {{{6, 6, 0.5f}, {7, 6, 0.7f}, {6.5f, 7, 0.6f}}, true},
      {{{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, true, 0.5f, 5.0f},
      {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true, 0.05f, 200.0f},
  };
  rundir d;
  put_settings(d);
  d.put("poly.in", support::poly_in(scene));
  d.put("texture.in", "2\nsoil\n0 10 10\nleaf\n2 10 10\n2 2 0.5\n6 6 0.8\n");
  const run_result r = d.scanopy("hom -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "  >>HET scene to HOM scene done.\n");
  const long pos[] = {line_pos(r, " number of polygons will be   4"),
                      line_pos(r, " estimated polygon number is   115"),
                      line_pos(r, " created polygon number is   115")};
  EXPECT_GE(pos[0], 0) << r.out;
  EXPECT_LT(pos[0], pos[1]);
  EXPECT_LT(pos[1], pos[2]);

  const std::string hom = d.get("poly_HOM.in");
  const auto rec = records(hom);
  ASSERT_GT(rec.size(), 3u);
  EXPECT_EQ(rec[2], "            115");
  const auto h = headers(hom);
  ASSERT_EQ(h.size(), 115u);
  EXPECT_EQ(h[0],
            " 4 0  0.100000  0.000000  0.250000  0.000000  0.000000  0.000000  0  0  0  0  0  0           1");
  EXPECT_EQ(h[99],
            " 4 0  0.100000  0.000000  0.250000  0.000000  0.000000  0.000000  0  0  0  0  0  0         100");
  EXPECT_EQ(h[100], " 3 1" + solid_leaf + "         101");
  EXPECT_EQ(h[101],
            " 4 0  0.0800  0.0500  0.4500  0.4500  0.0000  0.0000  0.5000 0  0.5000  1.5000  5.0000  0.1000  "
            "         3");
  EXPECT_EQ(h[102],
            " 4 0  0.0800  0.0500  0.4500  0.4500  0.0000  0.0000  0.5000 0  0.8000  1.5000  5.0000  0.1000  "
            "         3");
  for (std::size_t k = 103; k < 115; ++k) EXPECT_EQ(h[k], " 4 0" + solid_leaf + "           4");
  std::string faces;
  for (int k = 0; k < 12; ++k) faces += "1.5708 ";
  EXPECT_EQ(records(d.get("LAD.out")), std::vector<std::string>{faces});

  // read back by a view-factor run: 115 polygons, the porous squares centred on their discs, facing up
  rundir back;
  put_settings(back);
  back.put("poly.in", hom);
  const run_result vf = back.scanopy("-size 200");
  EXPECT_EQ(vf.status, 0);
  EXPECT_EQ(vf.err, "");
  const auto normals = points_of(back.get("pnorm.dat"));
  const auto centres = points_of(back.get("pcenter.dat"));
  ASSERT_EQ(normals.size(), 115u);
  ASSERT_EQ(centres.size(), 115u);
  const point disc_centres[] = {{2, 2, 1}, {6, 6, 1}};
  for (int k = 0; k < 2; ++k) {
    for (int m = 0; m < 3; ++m) {
      EXPECT_NEAR(centres[101 + k][m], disc_centres[k][m], 1e-5f) << "disc square " << k + 1;
      EXPECT_NEAR(normals[101 + k][m], m == 2 ? 1.0f : 0.0f, 1e-6f) << "disc square " << k + 1;
    }
  }

  // read back by a leafs run: the porous squares are crowns again and give sub-leaves
  const run_result leafs = back.scanopy("leafs -size 200");
  ASSERT_EQ(leafs.status, 0) << leafs.err;
  EXPECT_GT(value_after(leafs, " created polygon number is "), 113 + 2);
  EXPECT_EQ(records(back.get("LAD.out")).size(), 2u);
}

// hom on examples/crowns: each of the 16 soil quads of 2.5 m x 2.5 m becomes
// 2 x 2 squares of 1 m, 2 strips of 0.5 m x 1 m on either upper side and a
// corner of 0.5 m x 0.5 m, so the 144 pieces keep the 100 m2 of the soil;
// the scene reads back as a later run's "poly.in".
TEST(DerivedScenes, HomKeepsTheSoilAreaOfTheCrowns) {
  rundir d;
  put_example(d, "crowns");
  const run_result r = d.scanopy("hom -size 100");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rec = records(d.get("poly_HOM.in"));
  const std::string soil =
      " 4 0  0.120000  0.000000  0.250000  0.000000  0.000000  0.000000  0  0  0  0  0  0";
  int pieces = 0, polygons = 0;
  double area = 0.0;
  for (std::size_t i = 3; i < rec.size(); i += 1 + std::stoul(rec[i].substr(0, 2))) {
    ++polygons;
    if (rec[i].rfind(soil, 0) != 0) continue;
    ++pieces;
    std::vector<point> c(4);
    for (std::size_t k = 0; k < 4; ++k) {
      std::istringstream in(rec[i + 1 + k]);
      in >> c[k][0] >> c[k][1] >> c[k][2];
    }
    double twice = 0.0;
    for (std::size_t k = 0; k < 4; ++k)
      twice +=
          static_cast<double>(c[k][0]) * c[(k + 1) % 4][1] - static_cast<double>(c[(k + 1) % 4][0]) * c[k][1];
    EXPECT_GT(twice, 0.0) << "piece " << pieces << " counterclockwise from above";
    area += 0.5 * twice;
  }
  EXPECT_EQ(pieces, 144);
  EXPECT_NEAR(area, 100.0, 1e-3);
  EXPECT_EQ(std::stol(rec.at(2)), polygons);

  rundir back;
  put_example(back, "crowns");
  fs::remove(back.work() / "texture.in");
  back.put("poly.in", d.get("poly_HOM.in"));
  set_directions(back, 12);
  const run_result vf = back.scanopy("-size 100");
  EXPECT_EQ(vf.status, 0) << vf.err;
}

// leafs on examples/crowns writes its trunks and crowns as explicit faces
// and leaves of the textured categories; the texture discs belong to porous
// polygons, so the scene read back sees the same sky with "texture.in" as
// without: every facet of "fd.dat" alike, each keeping the sky of the side
// that saw it.
TEST(DerivedScenes, LeafsSceneSeesTheSameSkyWithTextureDiscs) {
  rundir d;
  put_example(d, "crowns");
  const run_result r = d.scanopy("leafs -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string fd[2];  // without, with "texture.in"
  for (int textured = 0; textured < 2; ++textured) {
    rundir back;
    put_example(back, "crowns");
    if (textured == 0) fs::remove(back.work() / "texture.in");
    back.put("poly.in", d.get("poly_real.in"));
    set_directions(back, 12);
    const run_result vf = back.scanopy("-size 200");
    ASSERT_EQ(vf.status, 0) << vf.err;
    fd[textured] = back.get("fd.dat");
  }
  EXPECT_EQ(fd[1], fd[0]);
}
