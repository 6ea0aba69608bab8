// Reflectance runs of the tiled driver ("bidir" on a scene of 150 m or more)
// on given radiosity files: the inputs and their lines, the grid of 500 m
// squares, the weighting and the products.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"

namespace {

using namespace scanopy_e2e;

// Optics, reference optics and leaf angles of soil and, with leaf, a leaf
// category, two bands.
std::string optics(const char* label, bool leaf) {
  return std::string(leaf ? "2" : "1") + " 2 1.0\n" + label + "\nsoil\n0.10 0.25\n0.00 0.00\n" +
         (leaf ? "leaf\n0.08 0.45\n0.05 0.45\n" : "");
}
std::string lad(bool leaf) {
  const std::string one = "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
  return std::string(leaf ? "2" : "1") + " 18 1.0\nleaf_angle_distributions\nsoil\n" + one +
         (leaf ? "leaf\n" + one : "");
}

// A horizontal quad x0..x1 by y0..y1 at height z of category cat.
std::string quad(float x0, float x1, float y0, float y1, float z, int cat = 1) {
  std::ostringstream o;
  o << "4 " << cat << (cat == 1 ? " 0.10 0.0 0.25 0.0" : " 0.08 0.05 0.45 0.45")
    << " 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n"
    << x0 << " " << y0 << " " << z << "\n"
    << x1 << " " << y0 << " " << z << "\n"
    << x1 << " " << y1 << " " << z << "\n"
    << x0 << " " << y1 << " " << z << "\n";
  return o.str();
}

long count_lines(const run_result& r, const std::string& line) {
  long n = 0;
  for (const std::string& l : lines_of(r.out)) n += l == line ? 1 : 0;
  return n;
}

// A scene of quads in a run directory with "darea.dat" and a radiosity file
// whose sunlit radiosities are lit and shaded ones shd in every band and
// side (per polygon where given).
struct tiled_scene {
  rundir d;
  int n = 0;

  explicit tiled_scene(const std::vector<std::string>& quads) {
    d.put("ref.in", slurp(examples_dir / "simple" / "ref.in"));
    n = static_cast<int>(quads.size());
    std::string poly = "1\n1\n" + std::to_string(n) + "\n";
    bool leaf = false;
    for (const std::string& q : quads) {
      poly += q;
      leaf = leaf || q.rfind("4 2 ", 0) == 0;
    }
    d.put("optics.in", optics("wavelengths 660 860", leaf));
    d.put("optics.cat", optics("reference_optics", leaf));
    d.put("leaf_lad.in", lad(leaf));
    d.put("poly.in", poly);
    // the category map of the earlier runs, before the files made from it:
    // soil (the first polygon's optics) 1, leaf 2
    std::string cats =
        std::string(leaf ? "  2  1  2" : "  1  1") + "\r\n 1  soil      0.1000  0.0000  0.2500  0.0000\r\n" +
        (leaf ? " 2  leaf      0.0800  0.0500  0.4500  0.4500\r\n" : "") + " " + std::to_string(n) + "\r\n";
    for (const std::string& q : quads) cats += q.rfind("4 2 ", 0) == 0 ? " 2" : " 1";
    d.put("cat.rt", cats + "\r\n");
    darea(n);
    views(" 10.0 0.5 m\r\n 2\r\n 0 0\r\n 30 90\r\n");
  }
  void darea(int count) const {
    // made for the sun of "ref.in" (30, 120)
    std::string t = " specular part of E; number of polygons is\r\n " + std::to_string(count) +
                    "\r\n sun zenith =  30.0000 ,azimuth =  120.000\r\n caption\r\n";
    for (int i = 1; i <= 2 * n; ++i) t += " " + std::to_string(i) + " 0.5 0.9 10 1.0 1.0 1\r\n";
    d.put("darea.dat", t);
  }
  void views(const std::string& text) const { d.put("viewbidir.dat", text); }
  void radiosity(const std::vector<std::pair<float, float>>& per_polygon,
                 const std::string& name = "radflux.dat", int nb = 2) const {
    std::ostringstream o;
    o << " " << nb << "  wvbands\r\n  facet, lit, shd\r\n";
    for (int k = 1; k <= n; ++k) {
      const auto& v = per_polygon[per_polygon.size() == 1 ? 0 : static_cast<std::size_t>(k - 1)];
      for (int side = 0; side < 2; ++side) {
        o << " " << k;
        for (int b = 0; b < nb; ++b) o << " " << v.first;
        for (int b = 0; b < nb; ++b) o << " " << v.second;
        o << "\r\n";
      }
    }
    d.put(name, o.str());
  }
};

// Four soil squares of 500 m.
std::vector<std::string> soil_grid() {
  return {quad(0, 500, 0, 500, 0), quad(500, 1000, 0, 500, 0), quad(0, 500, 500, 1000, 0),
          quad(500, 1000, 500, 1000, 0)};
}

// Sunlit and shaded radiosities all 0.5: the scene value is 0.5 in both
// directions and nearly every pixel is sunlit, as through "gapall".
TEST(TiledRun, UniformSoilOverFourSquares) {
  tiled_scene t(soil_grid());
  t.radiosity({{0.5f, 0.5f}});
  const run_result r = t.d.scanopy("bidir -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {" reading darea.dat...", " done.", " sun zen,azim =   30.0000  120.000",
        " reading rhos/taus from optics.in", " specular reflection OFF", " view directions:  2",
        " reading radflux.dat...", " reading radiosity done.",
        "   1%  2  1  1a,b,c,d=  0.280014  100.000  0.280014  100.000",
        "   2%  2  2  2a,b,c,d=  0.280014  100.000  0.280014  100.000", "   0 zero B for nonzero irea:  0",
        "   0 zero B for nonzero irea2:  0", " BRDF and DRT stored"})
    EXPECT_TRUE(has_line(r, line)) << line << "\n" << r.out;
  EXPECT_EQ(count_lines(r, "           >>projecting into SUN direction..."), 8);
  EXPECT_EQ(lines_of(r.out).back(), "   >>BRF part done.");
  EXPECT_EQ(t.d.get("BRF.dat"),
            "   2 directions\r\n"
            " zenith  azimuth  band=1->  2\r\n"
            "  0.00    0.00   0.5000E+00   0.5000E+00\r\n"
            " 30.00   90.00   0.5000E+00   0.5000E+00\r\n"
            "       Albedo=     0.5901E+00   0.5901E+00\r\n");  // 0.25 + 0.5 pi 0.5 cos 30 sin 30
  const auto fari = rows(t.d.get("fari01.dat"));
  ASSERT_EQ(fari.size(), 2u);
  for (const auto& row : fari) {
    EXPECT_GT(row[2], 0.97);
    EXPECT_NEAR(row[2] + row[3], 1.0, 1e-4);
  }

  // the same scene through the whole-scene driver
  const std::string tiled_brf = t.d.get("BRF.dat");
  const run_result g = t.d.scanopy("bidir gapall -size 200");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(count_lines(g, "           >>projecting into SUN direction..."), 0);
  const auto whole = rows(t.d.get("BRF.dat"));
  ASSERT_EQ(whole.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(whole[i][2], 0.5, 1e-4);
    EXPECT_NEAR(whole[i][3], 0.5, 1e-4);
  }
  EXPECT_GT(rows(t.d.get("fari01.dat"))[0][2], 0.97);
}

// "inf", "-infsize", "anis", records 7 to 9 of "ref.in" and its specular
// settings (only reported) change nothing.
TEST(TiledRun, IgnoredOptionsChangeNothing) {
  tiled_scene t({quad(0, 500, 0, 500, 0), quad(500, 1000, 0, 500, 0), quad(200, 260, 200, 260, 3, 2)});
  t.radiosity({{0.5f, 0.1f}, {0.4f, 0.2f}, {0.9f, 0.3f}});
  ASSERT_EQ(t.d.scanopy("bidir -size 200").status, 0);
  const std::vector<std::string> files = {"BRF.dat", "brf02.dat", "refl01.dat", "rmse02.dat", "fari02.dat"};
  std::vector<std::string> want;
  for (const std::string& f : files) want.push_back(t.d.get(f));

  std::vector<std::string> ref = lines_of(slurp(examples_dir / "simple" / "ref.in"));
  ref[6] = "0.1";  // records 7 to 9: mapping overrides of the whole-scene driver
  ref[7] = "100.0";
  ref[8] = "100.0";
  ref[9] = "1";  // specular reflection on
  std::string text;
  for (const std::string& l : ref) text += l + "\n";
  for (const std::string& words :
       {std::string("bidir inf -infsize 3 -size 200"), std::string("bidir anis -size 200")}) {
    SCOPED_TRACE(words);
    if (words.find("anis") != std::string::npos) t.d.put("ref.in", text);
    const run_result r = t.d.scanopy(words);
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(t.d.get(files[i]), want[i]) << files[i];
    if (words.find("anis") != std::string::npos) {
      for (const char* line :
           {" specular reflection ON", " reflective index =   1.50000", " Phong constant   =   10.0000"})
        EXPECT_TRUE(has_line(r, line)) << line << "\n" << r.out;
    }
  }
}

// Squares without a vertex print their line and are skipped; a scene flat in
// y has one row; a leaf square on the border of two columns counts once.
TEST(TiledRun, GridSquares) {
  {
    // 1200 x 1000 m: 3 x 2 squares, four of them empty
    tiled_scene t({quad(0, 100, 0, 100, 0), quad(1100, 1200, 900, 1000, 0)});
    t.radiosity({{0.5f, 0.5f}});
    t.views(" 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
    const run_result r = t.d.scanopy("bidir -size 200");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* cell : {"  1  1a", "  1  2a", "  2  1a", "  2  2a", "  3  1a", "  3  2a"})
      EXPECT_TRUE(r.out.find(std::string("   1%  1") + cell) != std::string::npos) << cell << "\n" << r.out;
    EXPECT_EQ(count_lines(r, "           >>projecting into SUN direction..."), 2);
    EXPECT_EQ(rows(t.d.get("BRF.dat"))[0][2], 0.5);
  }
  {
    // a wall along x: dy = 0, one row of 3 squares
    std::ostringstream wall;
    wall << "4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n0 0 0\n1200 0 0\n1200 0 10\n0 0 10\n";
    tiled_scene t({wall.str()});
    t.radiosity({{0.5f, 0.5f}});
    t.views(" 10.0 0.5 m\r\n 1\r\n 60 270\r\n");
    const run_result r = t.d.scanopy("bidir -size 200");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.find("   1%  1  3  1a") != std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("   1%  1  1  2a"), std::string::npos);
  }
  {
    // 20 x 20 m leaf square centred on x = 500 at 1 m over four soil squares
    std::vector<std::string> quads = soil_grid();
    quads.push_back(quad(490, 510, 240, 260, 1, 2));
    tiled_scene t(quads);
    t.radiosity({{0.5f, 0.5f}});
    t.views(" 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
    ASSERT_EQ(t.d.scanopy("bidir -size 400").status, 0);
    const auto leaf = rows(t.d.get("fari02.dat"));
    ASSERT_EQ(leaf.size(), 1u);
    // 400 m^2 of 1 km^2, counted once
    EXPECT_NEAR(leaf[0][2] + leaf[0][3], 4e-4, 1.5e-4);
  }
}

// A scene taller than wide has its rows from its own extent in y: 400 x
// 1200 m is one column of three squares, and the leaf strip of the third
// counts with its share of the view.
TEST(TiledRun, TallSceneCountsEveryRow) {
  tiled_scene t({quad(0, 400, 0, 500, 0), quad(0, 400, 500, 1000, 0), quad(0, 400, 1000, 1200, 0, 2)});
  t.radiosity({{0.5f, 0.5f}});
  t.views(" 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
  const run_result r = t.d.scanopy("bidir -size 300");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* cell : {"  1  1a", "  1  2a", "  1  3a"})
    EXPECT_NE(r.out.find(std::string("   1%  1") + cell), std::string::npos) << cell << "\n" << r.out;
  EXPECT_EQ(r.out.find("   1%  1  2  1a"), std::string::npos) << r.out;
  const auto soil = rows(t.d.get("fari01.dat"));
  const auto leaf = rows(t.d.get("fari02.dat"));
  ASSERT_EQ(leaf.size(), 1u);
  // 200 of the 1200 m, nearly all of it sunlit
  EXPECT_NEAR(leaf[0][2] + leaf[0][3], 1.0 / 6.0, 0.01);
  EXPECT_NEAR(soil[0][2] + soil[0][3], 5.0 / 6.0, 0.01);
}

// Zero radiosity everywhere: every pixel leaves the pixel sum.
TEST(TiledRun, DirectionWithoutPixels) {
  tiled_scene t(soil_grid());
  t.radiosity({{0.0f, 0.0f}});
  t.views(" 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
  const run_result r = t.d.scanopy("bidir -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r, " zero proj. area!")) << r.out;
  EXPECT_TRUE(r.out.find("   4 zero B for nonzero irea:") != std::string::npos) << r.out;
  EXPECT_EQ(rows(t.d.get("BRF.dat"))[0][2], 0.0);
}

// A view file without directions: no hot-spot directions are added (the
// whole-scene loop adds 49), nothing is drawn, and no category was met, so
// the scene file holds its two headers only and no category file is written.
TEST(TiledRun, ViewFileWithoutDirections) {
  tiled_scene t(soil_grid());
  t.radiosity({{0.5f, 0.5f}});
  t.views(" 10.0 0.5 m\r\n 0\r\n");
  const run_result r = t.d.scanopy("bidir -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r, " view directions:  0")) << r.out;
  EXPECT_EQ(r.out.find('%'), std::string::npos) << r.out;  // no square line, no classifier line
  EXPECT_EQ(r.out.find("projecting into SUN direction..."), std::string::npos) << r.out;
  EXPECT_EQ(t.d.get("BRF.dat"), "   0 directions\r\n zenith  azimuth  band=1->  2\r\n");
  EXPECT_FALSE(t.d.has("brf01.dat"));
  EXPECT_FALSE(t.d.has("fari01.dat"));
  EXPECT_TRUE(has_line(r, " BRDF and DRT stored")) << r.out;
}

// Option single: "selfflux.dat" is read and the products carry "single" names.
TEST(TiledRun, SingleScattering) {
  tiled_scene t(soil_grid());
  t.radiosity({{0.5f, 0.0f}}, "selfflux.dat");
  t.views(" 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
  const run_result r = t.d.scanopy("bidir single -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r, " reading selfflux.dat..."));
  EXPECT_TRUE(t.d.has("brf_single.dat"));
  EXPECT_TRUE(t.d.has("fari_sgl_01.dat"));
  EXPECT_FALSE(t.d.has("BRF.dat"));
  // the shaded pixels stay in the pixel sum: the scene value is the sunlit share times 0.5
  const auto brf = rows(t.d.get("brf_single.dat"));
  const auto fari = rows(t.d.get("fari_sgl_01.dat"));
  ASSERT_EQ(brf.size(), 1u);
  EXPECT_GT(fari[0][3], 0.0);
  EXPECT_NEAR(brf[0][2], 0.5 * fari[0][2], 1e-4);
}

// A run removes the products of an earlier run of its kind before its
// first projection: categories and sensor bands it does not write again are
// gone; the check outputs of the whole-scene driver and the products of the
// other kind stay.
TEST(TiledRun, EarlierProductsOfItsKindAreRemoved) {
  tiled_scene t(soil_grid());
  t.radiosity({{0.5f, 0.5f}});
  const std::vector<std::string> gone = {"brf07.dat", "refl07.dat",    "rmse07.dat", "fari07.dat",
                                         "drt07.dat", "drt_multi.dat", "DBT1.dat",   "DBT10.dat"};
  const std::vector<std::string> kept = {"brf_sgl_01.dat", "drt_single.dat", "ireavoran.txt",
                                         "s1.raw",         "DBT.dat",        "DBTx.dat"};
  for (const std::string& name : gone) t.d.put(name, "earlier run");
  for (const std::string& name : kept) t.d.put(name, "earlier run");
  const run_result r = t.d.scanopy("bidir -size 100");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : gone) EXPECT_FALSE(t.d.has(name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(t.d.get(name), "earlier run") << name;
  EXPECT_TRUE(t.d.has("fari01.dat"));
}

// Refused inputs end with exit status 1 and a message.
TEST(TiledRun, Stops) {
  struct stop_case {
    const char* what;
    void (*prepare)(tiled_scene&);
    const char* message;
  } cases[] = {
      {"darea.dat of another scene",
       [](tiled_scene& t) {
         // written after the radiosities, but dated with them: the stop is the polygon count's
         t.darea(5);
         fs::last_write_time(t.d.work() / "darea.dat", fs::last_write_time(t.d.work() / "radflux.dat"));
       },
       "invalid polygon number in darea.dat"},
      {"more than 2000 directions", [](tiled_scene& t) { t.views(" 10.0 0.5 m\r\n 2001\r\n"); },
       "viewbidir.dat: 2001 view directions"},
      {"radiosity bands",
       [](tiled_scene& t) {
         t.radiosity({{0.5f, 0.5f}}, "radflux.dat", 3);
       },
       "radflux.dat: 3 bands, while \"optics.in\" has 2"},
      {"darea.dat of another sun",
       [](tiled_scene& t) {
         t.d.put("darea.dat", with_record(t.d.get("darea.dat"), 3, " sun zenith = 60 ,azimuth = 100\r"));
         t.radiosity({{0.5f, 0.5f}});
       },
       "darea.dat record 3 holds the sun at zenith 60, azimuth 100; this run's sun is at zenith 30, azimuth "
       "120 (ref.in record 1)"},
      {"radflux.dat older than darea.dat",
       [](tiled_scene& t) {
         fs::last_write_time(t.d.work() / "darea.dat", fs::file_time_type::clock::now());
       },
       "radflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\nafter a copy"},
      {"a sensor band without wavelengths", [](tiled_scene& t) { t.d.put("sensor.in", "1\n0 0\n"); },
       "sensor.in, sensor band 1: the first row is the closing zero row"},
      {"radiosities of a failed solve",
       [](tiled_scene& t) {
         t.d.put("fluxfail.dat",
                 "band 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there\r\n");
       },
       "radflux.dat is of a failed solve (fluxeq ended with status 1): band 2: not converged within the sweep "
       "limit of ref.in record 6: raise the sweep limit there, then run fluxeq again\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tiled_scene t(soil_grid());
    t.radiosity({{0.5f, 0.5f}});
    t.d.put("BRF.dat", "earlier run");
    c.prepare(t);
    const run_result r = t.d.scanopy("bidir -size 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // stopped before it removed the earlier products
    EXPECT_EQ(t.d.get("BRF.dat"), "earlier run");
  }
}

}  // namespace
