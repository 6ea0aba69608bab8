// Golden outputs of the alternative reflectance routines that no mode runs:
// gap_sunlit (the sunlit shares of textured crowns), gap_alldir (the
// gap-object reflectance loop) and alldir_sub in both branches (view-factor
// dumps; sub-leaf reflectance products). Each case runs on a small scene
// drawn at low resolution, with the field-of-view sampling seeded from a
// fixed clock, and compares every file the routine writes, its console and
// the arrays it fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "legacy/crown_sunlit_shares.hpp"
#include "legacy/gap_object_loop.hpp"
#include "legacy/gap_scene.hpp"
#include "legacy/subleaf_direction_loop.hpp"
#include "legacy/subleaf_scene.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/projection.hpp"
#include "viewfactors/scene_state.hpp"

namespace {

using gaptest::layer;
using gaptest::put;
using support::console_of;
using support::run;
using testscene::square;

// The seconds that seed the field-of-view samples of every direction.
std::int64_t fixed_clock() { return 1765000001; }

// The shared state's digest after a routine: the per-facet counts of the
// last classification and, when filled, the crowns' sunlit shares.
std::string state_digest(const state::sharedef& s) {
  support::digest d;
  d.values("irea", s.irea).values("irea2", s.irea2).values("pint", s.pint).values("fd", s.fd);
  if (s.fhetsunlit.allocated)
    d.value("fhetsunlit rows", s.fhetsunlit.rows)
        .value("fhetsunlit cols", s.fhetsunlit.cols)
        .values("fhetsunlit", s.fhetsunlit.v);
  if (s.crsubleaf.allocated)
    d.value("crsubleaf rows", s.crsubleaf.rows)
        .value("crsubleaf cols", s.crsubleaf.cols)
        .values("crsubleaf", s.crsubleaf.v);
  return d.text();
}

// What a reflectance loop hands to its product stage, at full precision
// (the product files keep four digits).
std::string sums_digest(const reflectance::sub_sums& r) {
  support::digest d;
  d.value("maxband", r.maxband).value("maxcat", r.maxcat).value("nb", r.nb).value("mcat", r.mcat);
  d.value("nn", r.nn).value("ntsum", r.ntsum).value("indexmax", r.indexmax);
  d.values("zenith", r.zenith).values("azimuth", r.azimuth);
  d.values("brflit", r.brflit.v).values("brfshd", r.brfshd.v);
  d.values("rlit", r.rlit.v).values("rshd", r.rshd.v).values("elit", r.elit.v).values("eshd", r.eshd.v);
  d.values("freas", r.freas).values("freau", r.freau).values("fsum", r.fsum);
  d.values("tsum", r.tsum).values("f_nadir", r.f_nadir);
  return d.text();
}

// ------------------------------------------------------------------ gap-object routines

// Soil (category 2) under two textured crowns (category 1) and a raised solid
// plate (category 2), 160 x 160 pixels, sun at 30 degrees zenith; the inputs
// of the gap-object loop with the specular term, the soil model and sub-leaf
// tables for the first crown.
class GoldenGapRoutines : public testscene::work_dir_test {
 protected:
  void SetUp() override {
    work_dir_test::SetUp();
    testscene::polygon ground = square(0, 0, 0, 1);
    ground.category = 2;
    testscene::polygon plate = square(0.55f, -0.55f, 0.35f, 0.2f);
    plate.category = 2;
    sc = std::make_unique<gaptest::scene>(
        std::vector<testscene::polygon>{ground, layer(-0.2f, 0.1f, 0.5f, 0.45f, 0.5f), plate,
                                        layer(0.7f, 0.5f, 0.8f, 0.25f, 0.3f)},
        infinite());
    sc->s.idxcat[1] = 1;
    sc->s.idxcat[2] = 2;
    sc->s.ntexture = 1;
    sc->s.cpu_time = [] { return 0.0f; };
    sc->args.infbidir = infinite();

    std::string darea = " facet darea lit\r\n 4\r\n header\r\n header\r\n";
    for (int f = 1; f <= 8; ++f)
      darea += " " + std::to_string(f) + " 0." + std::to_string(f) + " 0.25 7 28 1 " +
               std::to_string((f - 1) % 4 + 1) + "\r\n";
    // the category map before the files made from it
    put("cat.rt", "  2  1  2\r\n 1  leaf      0.1 0.2\r\n 2  soil      0.1 0.2\r\n 2\r\n 2 1\r\n");
    put("darea.dat", darea);
    put("optics.in",
        " 2 2 1.0\r\n wl 550 800\r\n leaf\r\n 0.1 0.45\r\n 0.05 0.4\r\n soil\r\n 0.15 0.3\r\n 0 0\r\n");
    // specular term on (record 10), refractive index 1.5, Phong constant 20
    put("ref.in",
        " 30 0\r\n 10\r\n 0.2 0.3\r\n 1.0 0.9\r\n 0.9\r\n 0.001\r\n 0\r\n 0\r\n 0\r\n 1\r\n 1.5\r\n 20\r\n");
    put("spara.in", "0.2 0.4 0.1 0.05 0.05\r\n0.35 0.60\r\n");
    // sunlit and shaded radiance of side 1 and side 2 per polygon and band
    put("radflux.dat",
        " 2 wvbands\r\n facet\r\n 1 0.12 0.3 0.05 0.1\r\n 1 0.02 0.04 0.01 0.02\r\n 2 0.1 0.45 0.04 0.2\r\n"
        " 2 0.06 0.3 0.03 0.15\r\n 3 0.15 0.32 0.06 0.12\r\n 3 0.05 0.1 0.02 0.05\r\n"
        " 4 0.09 0.41 0.035 0.18\r\n 4 0.05 0.28 0.025 0.12\r\n");
    // sub-leaf sun values and sides of the first crown
    put("subdarea.dat", " 2 6\r\n 0.4 0.9 0.1 0.5 0.7 0.3 0.05\r\n");
    put("subview.dat", " 2 6\r\n 1 -1 1 1 -1 1\r\n");
    put("viewbidir.dat", " 2.0 0.0 c\r\n 3\r\n 0 0\r\n 25 90\r\n 50 200\r\n");
  }
  virtual bool infinite() const { return false; }

  // gap_sunlit alone: the shares it fills and its console.
  void expect_sunlit(const std::string& name) {
    support::golden_run g;
    const support::outcome o = run([&] { legacy::gap_sunlit(sc->s, sc->args); });
    ASSERT_FALSE(o.end) << console_of(o);
    g.add("arrays.txt", state_digest(sc->s));
    g.add("stdout.txt", o.out);
    EXPECT_TRUE(g.matches(name));
  }

  // gap_sunlit, then the sun picture drawn again (its view pictures took
  // pic_sub) and the gap-object loop.
  // Both end normally; the console of both is returned.
  std::string sunlit_then_loop() {
    viewfactors::alldir_args a = sc->args;
    const support::outcome sunlit = run([&] { legacy::gap_sunlit(sc->s, a); });
    EXPECT_FALSE(sunlit.end) << console_of(sunlit);
    const viewfactors::alldir_args keep = sc->args;
    sc->sun_picture();
    sc->args = keep;
    const support::outcome loop = run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); });
    EXPECT_FALSE(loop.end) << console_of(loop);
    return sunlit.out + loop.out;
  }
  std::unique_ptr<gaptest::scene> sc;
};

class GoldenGapRoutinesInfinite : public GoldenGapRoutines {
 protected:
  bool infinite() const override { return true; }
};

TEST_F(GoldenGapRoutines, GapSunlit) { expect_sunlit("gap_sunlit"); }

TEST_F(GoldenGapRoutinesInfinite, GapSunlit) { expect_sunlit("gap_sunlit_infinite"); }

TEST_F(GoldenGapRoutines, GapAlldir) {
  sc->args.corrs = true;
  support::golden_run g;
  const std::string console = sunlit_then_loop();
  g.add("arrays.txt", state_digest(sc->s));
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("gap_alldir"));
}

// The same run up to the product stage: the steps of gap_alldir before its
// directions, then the directions, whose sums are kept at full precision.
TEST_F(GoldenGapRoutines, GapDirectionsSums) {
  sc->args.corrs = true;
  viewfactors::alldir_args a = sc->args;
  ASSERT_FALSE(run([&] { legacy::gap_sunlit(sc->s, a); }).end);
  const viewfactors::alldir_args keep = sc->args;
  sc->sun_picture();
  sc->args = keep;
  state::sharedef& s = sc->s;
  reflectance::sub_sums r;
  support::golden_run g;
  const support::outcome o = run([&] {
    state::assign(s.pic_sub_sun, s.pic_sub.size(), 0);
    std::copy(s.pic_sub.begin(), s.pic_sub.end(), s.pic_sub_sun.begin());
    legacy::gap_inputs in = legacy::read_gap_inputs(s, sc->args);
    r = reflectance::make_sub_sums(in.in.nb, in.in.nn, in.in.mcat);
    r.mcat = in.in.mcat;
    std::copy_n(in.in.zenith.begin(), in.in.nn + 1, r.zenith.begin());
    std::copy_n(in.in.azimuth.begin(), in.in.nn + 1, r.azimuth.begin());
    legacy::gap_directions(s, sc->args, in, r, &fixed_clock);
  });
  ASSERT_FALSE(o.end) << console_of(o);
  g.add("sums.txt", sums_digest(r));
  EXPECT_TRUE(g.matches("gap_alldir_sums"));
}

// The infinite scene, single-scattering radiances, no soil model, "mid"
// (the second crown lies outside the middle), one sample per direction.
TEST_F(GoldenGapRoutinesInfinite, GapAlldirSingleMid) {
  put("selfflux.dat", support::slurp("radflux.dat"));
  put("viewbidir.dat", " 0.5 0.0 c\r\n 4\r\n 0 0\r\n 30 0\r\n 35 180\r\n 70 120\r\n");
  sc->s.busemid = true;
  sc->args.single = true;
  support::golden_run g;
  const std::string console = sunlit_then_loop();
  g.add("arrays.txt", state_digest(sc->s));
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("gap_alldir_infinite_single_mid"));
}

// ------------------------------------------------------------------ alldir_sub

class GoldenAlldirSub : public testscene::work_dir_test {};

// View-factor branch on a ground square under two smaller raised ones: a
// pair table of 100 entries, so that periodic dumps come before the final one.
TEST_F(GoldenAlldirSub, ViewFactorBranch) {
  state::sharedef s = testscene::build(subleaftest::three_layers(), 120, 30.0f, 100);
  s.cpu_time = [] { return 0.0f; };
  std::int64_t hashstart = -1;
  support::golden_run g;
  const support::outcome o =
      run([&] { legacy::alldir_sub(s, subleaftest::args_for(s, 8, false), hashstart, &fixed_clock); });
  ASSERT_FALSE(o.end) << support::console_of(o);
  support::digest d;
  d.value("hashstart", hashstart).values("isc", s.isc);
  g.add("arrays.txt", d.text() + state_digest(s));
  g.add("stdout.txt", support::without_dates(o.out));
  EXPECT_TRUE(g.matches("alldir_sub_viewfactors"));
}

// Reflectance branch on the same squares (the raised ones of category 2),
// prepared as the whole-scene driver leaves them: two bands, specular term, the measured soil factors of
// "soil.brf", a sub-leaf view table, three directions sampled inside a field of view of 1.5 degrees.
class GoldenSubleafLoop : public GoldenAlldirSub {
 protected:
  void SetUp() override {
    GoldenAlldirSub::SetUp();
    std::vector<testscene::polygon> polys = subleaftest::three_layers();
    polys[1].category = polys[2].category = 2;
    s = testscene::build(polys, 80, 20.0f);
    s.cpu_time = [] { return 0.0f; };
    s.viewfile = textio::padded("viewbidir.dat", 40);
    s.idxcat[1] = 1;
    s.idxcat[2] = 2;
    s.nmaxnumleaf = 4;
    s.theta_sun = 30.0f;
    args = subleaftest::args_for(s, 0, true);
    args.corrs = true;
    std::string darea = " head\r\n 3\r\n head\r\n head\r\n";
    for (int k = 1; k <= 6; ++k)
      darea += " " + std::to_string(k) + " 0.5 0.5 10 20 1 " + std::to_string((k - 1) % 3 + 1) + "\r\n";
    // the category map before the files made from it
    put("cat.rt",
        "  2  1  2\r\n 1  soil      0.1000  0.2000\r\n 2  leaf      0.1000  0.2000\r\n 2\r\n 1 3\r\n");
    put("darea.dat", darea);
    put("optics.in",
        " 2 2 1.0\r\n wl 650 850\r\n soil\r\n 0.1 0.3\r\n 0.0 0.0\r\n leaf\r\n 0.08 0.4\r\n 0.05 0.4\r\n");
    put("ref.in",
        " 30 0\r\n 10\r\n 0.2 0.3\r\n 1.0 0.8\r\n 1.0\r\n 0.0001\r\n 0\r\n 0\r\n 0\r\n 1\r\n 1.4\r\n 10\r\n");
    put("soil.brf", " title\r\n 0 0.12 0.33\r\n 20 0.15 0.36\r\n 55 0.09 0.27\r\n");
    // sunlit and shaded radiance of each polygon: side 2 of band 1 and band 2 lower
    std::string rad = " 2 wvbands\r\n caption\r\n";
    const float lit[] = {0.3f, 0.5f, 0.7f}, shd[] = {0.1f, 0.2f, 0.3f};
    for (int k = 0; k < 3; ++k)
      for (int side = 1; side <= 2; ++side)
        rad += " " + std::to_string(k + 1) + " " + textio::shortest(lit[k] / static_cast<float>(side)) + " " +
               textio::shortest(2 * lit[k]) + " " + textio::shortest(shd[k]) + " " +
               textio::shortest(2 * shd[k] / static_cast<float>(side)) + "\r\n";
    put("radflux.dat", rad);
    put("subview.dat", " 2 3\r\n 1 0 -1\r\n");
    put("viewbidir.dat", " 1.5 0 m\r\n 3\r\n 0 0\r\n 20 90\r\n 55 300\r\n");

    // the sun picture in pic2, its element codes in pic_sub
    const support::outcome o = run([&] { subleaftest::sun_picture(s, args); });
    ASSERT_FALSE(o.end) << console_of(o);
  }
  state::sharedef s;
  viewfactors::alldir_args args;
};

TEST_F(GoldenSubleafLoop, ReflectanceBranch) {
  std::int64_t hashstart = -1;
  support::golden_run g;
  const support::outcome o = run([&] { legacy::alldir_sub(s, args, hashstart, &fixed_clock); });
  ASSERT_FALSE(o.end) << console_of(o);
  g.add("arrays.txt", state_digest(s));
  g.add("stdout.txt", support::without_dates(o.out));
  EXPECT_TRUE(g.matches("alldir_sub_reflectance"));
}

// The same run up to the product stage, its sums at full precision.
TEST_F(GoldenSubleafLoop, ReflectanceBranchSums) {
  reflectance::sub_sums r;
  support::golden_run g;
  const support::outcome o = run([&] {
    viewfactors::loop_entry(s, args);
    r = legacy::subleaf_directions(s, args, &fixed_clock);
  });
  ASSERT_FALSE(o.end) << console_of(o);
  g.add("sums.txt", sums_digest(r));
  EXPECT_TRUE(g.matches("alldir_sub_reflectance_sums"));
}

}  // namespace
