#include "legacy/subleaf_direction_loop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "subleaf_scene.hpp"
#include "support/dumps.hpp"
#include "support/env.hpp"
#include "support/scratch.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/projection.hpp"
#include "viewfactors/scene_state.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;
using subleaftest::args_for;
using subleaftest::three_layers;
using support::outcome;
using support::pair_entry;
using testscene::square;

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::int64_t fixed_clock() { return 1765000001; }

class AlldirSub : public testscene::work_dir_test {
 protected:
  outcome loop(sharedef& s, const viewfactors::alldir_args& a) {
    return support::run([&] { legacy::alldir_sub(s, a, hashstart, &fixed_clock); });
  }
  std::vector<std::vector<pair_entry>> dumps() {
    std::vector<std::vector<pair_entry>> v;
    for (int i = 1; fs::exists("table1." + std::string(i < 10 ? "00" : "0") + std::to_string(i)); ++i)
      v.push_back(support::read_dump(i));
    return v;
  }
  static std::int32_t fileno() {
    textio::reader rd("fileno.dat");
    std::int32_t n = 0;
    rd.read() >> n;
    return n;
  }
  void clear_dir() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  }
  std::int64_t hashstart = 0;
};

// ------------------------------------------------------------------ view-factor branch

TEST_F(AlldirSub, ViewFactorsAsTheWholeSceneLoopGivesThem) {
  // a table of 100 entries: periodic dumps as well as the final one, cut
  // where the loop of one thread cuts them
  const support::scoped_env one_thread("CANOPY_THREADS", "1");
  sharedef ref = testscene::build(three_layers(), 200, 40.0f, 100);
  std::int64_t ref_start = 0;
  std::optional<std::int32_t> ref_files;
  const outcome r =
      support::run([&] { ref_files = viewfactors::alldir(ref, args_for(ref, 6, false), ref_start); });
  ASSERT_FALSE(r.end) << r.end->message;
  const auto ref_dumps = dumps();
  ASSERT_TRUE(ref_files.has_value());
  const std::int32_t ref_fileno = *ref_files;
  ASSERT_GE(ref_dumps.size(), 2u);
  clear_dir();

  sharedef s = testscene::build(three_layers(), 200, 40.0f, 100);
  const outcome o = loop(s, args_for(s, 6, false));
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(dumps(), ref_dumps);
  EXPECT_EQ(fileno(), ref_fileno);
  EXPECT_EQ(hashstart, ref_start);
  EXPECT_EQ(s.fd, ref.fd);
  EXPECT_EQ(s.pint, ref.pint);
  EXPECT_EQ(s.isc, ref.isc);
  EXPECT_EQ(count_of(o.out, "doing direction #"), 6u);
  // the loop's own direction line, without the whole-scene loop's lead
  EXPECT_EQ(count_of(o.out, "\n doing direction #"), 6u) << o.out;
  EXPECT_NE(o.out.find("dumping tables..."), std::string::npos);
  EXPECT_NE(o.out.find(std::to_string(ref_fileno) + " table file(s) generated."), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("within limite"), std::string::npos);
  // no check file; the sun element image is released
  EXPECT_FALSE(fs::exists(viewfactors::check_file));
  EXPECT_TRUE(s.pic_sub_sun.empty());
}

TEST_F(AlldirSub, FileCountWrittenForAllDirectionsAndForTheLastOne) {
  const struct {
    std::int32_t ndir;
    bool written;
    std::int32_t value;
  } cases[] = {{0, true, 1}, {5, true, 5}, {2, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ndir);
    clear_dir();
    sharedef s = testscene::build(three_layers(), 100, 20.0f);
    s.ndir = c.ndir;
    const outcome o = loop(s, args_for(s, 5, false));
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_EQ(fs::exists("fileno.dat"), c.written);
    if (c.written) {
      EXPECT_EQ(fileno(), c.value);
    }
    EXPECT_TRUE(fs::exists("table1.001"));
  }
}

TEST_F(AlldirSub, EmptyTableDumpsTheTokenPair) {
  sharedef s = testscene::build({square(0, 0, 0, 1)}, 100, 20.0f);
  ASSERT_FALSE(loop(s, args_for(s, 3, false)).end);
  EXPECT_EQ(dumps(), (std::vector<std::vector<pair_entry>>{{{1, 2, 1}}}));
  EXPECT_EQ(fileno(), 1);
}

TEST_F(AlldirSub, Stops) {
  // more hemisphere directions than the tables hold
  sharedef s = testscene::build({square(0, 0, 0, 1)}, 60, 12.0f);
  outcome o = loop(s, args_for(s, 2001, false));
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "number of dir. too large");
  // a sun element image left from an earlier loop, in either branch
  for (const bool loadb : {false, true}) {
    sharedef t = testscene::build({square(0, 0, 0, 1)}, 60, 12.0f);
    state::assign(t.pic_sub_sun, t.pic_sub.size(), 0);
    o = loop(t, args_for(t, 2, loadb));
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_NE(o.end->message.find("pic_sub_sun is still allocated"), std::string::npos) << o.end->message;
  }
}

// ------------------------------------------------------------------ reflectance branch

// The scene of three_layers (category 1 ground, category 2 layers) prepared
// as the whole-scene driver leaves it, with the inputs of a reflectance run:
// two bands, sun at 30 degrees zenith.
class SubleafRun : public AlldirSub {
 protected:
  void SetUp() override {
    AlldirSub::SetUp();
    auto polys = three_layers();
    polys[1].category = polys[2].category = 2;
    s = testscene::build(polys, 80, 20.0f);
    s.viewfile = textio::padded("viewbidir.dat", 40);
    s.idxcat[1] = 1;
    s.idxcat[2] = 2;
    s.nmaxnumleaf = 4;
    s.theta_sun = 30.0f;
    args = args_for(s, 0, true);
    put("darea.dat", darea());
    put("optics.in",
        " 2 2 1.0\r\n wl 650 850\r\n ground\r\n 0.1 0.3\r\n 0.0 0.0\r\n leaf\r\n 0.08 0.4\r\n"
        " 0.05 0.4\r\n");
    put("ref.in",
        " 30 0\r\n 10\r\n 0.2 0.3\r\n 1000 800\r\n 1.0\r\n 0.0001\r\n 0\r\n 0\r\n 0\r\n 0\r\n"
        " 1.5\r\n 10\r\n");
    radiosity({0.3f, 0.5f, 0.7f}, {0.1f, 0.2f, 0.3f});
    view(" 0.5 0 m\r\n 2\r\n 0 0\r\n 40 90\r\n");
  }

  std::string darea() const {
    std::string t = " head\r\n 3\r\n head\r\n head\r\n";
    for (int k = 1; k <= 6; ++k)
      t += " " + std::to_string(k) + " 0.5 0.5 10 20 1 " + std::to_string((k - 1) % 3 + 1) + "\r\n";
    return t;
  }
  void view(const std::string& text) { put("viewbidir.dat", text); }
  // sunlit and shaded radiosity of polygon k (both sides; band 2 twice band 1)
  void radiosity(const std::vector<float>& lit, const std::vector<float>& shd,
                 const std::string& name = "radflux.dat") {
    std::string t = " 2 wvbands\r\n caption\r\n";
    for (std::size_t k = 0; k < lit.size(); ++k)
      for (int side = 1; side <= 2; ++side)
        t += " " + std::to_string(k + 1) + " " + textio::shortest(lit[k]) + " " +
             textio::shortest(2 * lit[k]) + " " + textio::shortest(shd[k]) + " " +
             textio::shortest(2 * shd[k]) + "\r\n";
    put(name, t);
  }
  // The sun picture in pic2 with its element codes in pic_sub.
  void sun_picture() { subleaftest::sun_picture(s, args); }
  // The reflectance branch up to the product stage.
  outcome directions() {
    sun_picture();
    return support::run([&] {
      viewfactors::loop_entry(s, args);
      sums = legacy::subleaf_directions(s, args, &fixed_clock);
    });
  }

  sharedef s;
  viewfactors::alldir_args args;
  reflectance::sub_sums sums;
};

TEST_F(SubleafRun, SamplesPerDirectionFollowTheFieldOfView) {
  const struct {
    const char* fov;
    std::int32_t min_samples, max_samples;
    bool done_line;
  } cases[] = {{"0.5", 1, 1, false}, {"1.0", 4, 72, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fov);
    view(std::string(" ") + c.fov + " 0 m\r\n 2\r\n 10 0\r\n 40 90\r\n");
    const outcome o = directions();
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_EQ(count_of(o.out, "doing direction #"), 2u);
    EXPECT_EQ(count_of(o.out, "\n doing direction #"), 2u) << o.out;
    EXPECT_EQ(count_of(o.out, " done "), c.done_line ? 2u : 0u) << o.out;
    // every sample reads the sub-leaf view table, which no classification created
    const std::size_t samples = count_of(o.out, "WARNING: subdview.dat is missing");
    EXPECT_GE(samples, 2u * static_cast<std::size_t>(c.min_samples));
    EXPECT_LE(samples, 2u * static_cast<std::size_t>(c.max_samples));
    EXPECT_EQ(count_of(o.out, "zero B for nonzero irea:"), 2u);  // the first sample of each direction
    // no classification line without "inf", no check outputs
    EXPECT_EQ(o.out.find("hist_gap"), std::string::npos);
    EXPECT_FALSE(fs::exists(viewfactors::check_file));
    EXPECT_FALSE(fs::exists("s1.raw"));
    s.pic_sub_sun = {};
  }
}

TEST_F(SubleafRun, NoViewDirectionGivesTheDirectionsAroundTheSun) {
  view(" 0.5 0 m\r\n 0\r\n");
  const outcome o = directions();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(sums.nn, 49);
  EXPECT_EQ(count_of(o.out, "doing direction #"), 49u);
  EXPECT_NE(o.out.find("49 directions added!"), std::string::npos);
}

TEST_F(SubleafRun, NadirViewOfTheSceneWeighsEveryPolygonOnce) {
  const outcome o = directions();
  ASSERT_FALSE(o.end) << o.end->message;
  ASSERT_EQ(sums.nn, 2);
  EXPECT_EQ(sums.indexmax, 2);
  EXPECT_EQ(sums.nb, 2);
  // seen from the zenith: every pixel of the 2 m square is the ground or a layer
  const float pixels = 41.0f * 41.0f;  // 40 pixels a side, both borders drawn
  EXPECT_NEAR(sums.fsum[1], pixels, 0.02f * pixels);
  const float lit = sums.freas_at(1, 1) + sums.freas_at(1, 2);
  const float shd = sums.freau_at(1, 1) + sums.freau_at(1, 2);
  EXPECT_EQ(lit + shd, sums.fsum[1]);
  EXPECT_GT(shd, 0.0f);  // the shadows of the layers on the ground
  // the ground alone is category 1: its mean is its radiosity
  EXPECT_NEAR(sums.rlit(1, 1, 1), 0.3, 1e-6);
  EXPECT_NEAR(sums.rshd(2, 1, 1), 0.2, 1e-6);
  EXPECT_EQ(sums.elit(1, 1, 1), 0.0);
  // the scene value splits into the categories; band 2 is twice band 1
  for (const std::int32_t d : {1, 2}) {
    const double total = sums.brflit(1, d, 0) + sums.brfshd(1, d, 0);
    EXPECT_NEAR(total,
                sums.brflit(1, d, 1) + sums.brflit(1, d, 2) + sums.brfshd(1, d, 1) + sums.brfshd(1, d, 2),
                1e-9);
    EXPECT_NEAR(sums.brflit(2, d, 0) + sums.brfshd(2, d, 0), 2 * total, 1e-6);
    EXPECT_GT(total, 0.1);
    EXPECT_LT(total, 0.7);
  }
  // nadir direction sets f_nadir, the 40 degree one adds to tsum
  EXPECT_NEAR(sums.f_nadir[1], sums.brflit(1, 1, 0) + sums.brfshd(1, 1, 0), 1e-6);
  const double t2 =
      (sums.brflit(1, 2, 0) + sums.brfshd(1, 2, 0)) * std::sin(math::rad(40.0f)) * std::cos(math::rad(40.0f));
  EXPECT_NEAR(sums.tsum[1], t2, 1e-6);
  EXPECT_EQ(sums.ntsum, 1);
  EXPECT_NE(o.out.find(" 0 zero B for nonzero irea:  0"), std::string::npos) << o.out;
}

TEST_F(SubleafRun, SubleafTableAndInfiniteScene) {
  // reference sums without "subview.dat"
  ASSERT_FALSE(directions().end);
  const reflectance::sub_sums plain = std::move(sums);
  s.pic_sub_sun = {};
  // a sub-leaf view table is read at every sample and changes nothing
  put("subview.dat", " 2 3\r\n 1 0 -1\r\n");
  outcome o = directions();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(o.out.find("subdview.dat is missing"), std::string::npos);
  EXPECT_EQ(sums.brflit.v, plain.brflit.v);
  EXPECT_EQ(sums.fsum, plain.fsum);
  s.pic_sub_sun = {};
  // a malformed one stops the run
  put("subview.dat", " 9 1\r\n 1\r\n");
  o = directions();
  ASSERT_TRUE(o.end);
  EXPECT_NE(o.end->message.find("subview.dat"), std::string::npos) << o.end->message;
  s.pic_sub_sun = {};
  fs::remove("subview.dat");
  // the infinite scene prints its classification line at every sample
  args.infbidir = true;
  o = directions();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(count_of(o.out, "beigin hist_gap\n"), 2u) << o.out;
}

TEST_F(SubleafRun, DarkPolygonsAndAnEmptyView) {
  // the top layer has no sunlit radiosity, the ground none at all; a
  // single-scattering run keeps the ground's shaded pixels in the sum
  const struct {
    bool single;
    const char* shaded_line;
  } cases[] = {{false, " 1 zero B for nonzero irea2: "}, {true, " 0 zero B for nonzero irea2:  0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.single);
    args.single = c.single;
    radiosity({0.0f, 0.5f, 0.0f}, {0.0f, 0.2f, 0.3f}, c.single ? "selfflux.dat" : "radflux.dat");
    const outcome o = directions();
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_NE(o.out.find(" 2 zero B for nonzero irea: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.shaded_line), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("zero proj. area!"), std::string::npos);
    EXPECT_EQ(sums.freau_at(1, 1) > 0.0f, c.single);
    s.pic_sub_sun = {};
  }
  args.single = false;
  // nothing with radiosity: every pixel leaves the sum
  radiosity({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  const outcome o = directions();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(count_of(o.out, "zero proj. area!"), 2u);
  EXPECT_EQ(sums.fsum[1], 1.0f);
  EXPECT_EQ(sums.brflit(1, 1, 0), 0.0);
}

TEST_F(SubleafRun, SoilCorrectionOnlyWithASoilCategory) {
  ASSERT_FALSE(directions().end);
  const double ground = sums.rlit(1, 1, 1), layers = sums.rlit(1, 1, 2);
  s.pic_sub_sun = {};
  args.corrs = true;
  // "soil.brf" twice the ground's reflectance of "optics.in" in both bands
  put("soil.brf", " title\r\n 0 0.2 0.6\r\n 40 0.2 0.6\r\n");
  const struct {
    const char* name;  // category 1 of "cat.rt"
    double factor;
    bool skipped;
  } cases[] = {{"soil", 2.0, false}, {"ground", 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("cat.rt", std::string("  2  1  2\r\n 1  ") + textio::padded(c.name, 10) +
                      "0.1000  0.2000\r\n 2  leaf      0.1000  0.2000\r\n 2\r\n 1 3\r\n");
    // as old as the files made from it
    std::filesystem::last_write_time("cat.rt", std::filesystem::last_write_time("darea.dat"));
    const outcome o = directions();
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_EQ(o.out.find("no cat for the soil, we skip correction !!") != std::string::npos, c.skipped);
    EXPECT_EQ(count_of(o.out, "\n non-Lambertian of soil ON\n"), 1u) << o.out;
    EXPECT_NEAR(sums.rlit(1, 1, 1), c.factor * ground, 1e-6);
    EXPECT_EQ(sums.rlit(1, 1, 2), layers);
    s.pic_sub_sun = {};
  }
}

TEST_F(SubleafRun, WholeRoutineWritesTheProductsAndReleasesTheSunCodes) {
  sun_picture();
  const outcome o = loop(s, args);
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_TRUE(s.pic_sub_sun.empty());
  EXPECT_EQ(count_of(o.out, "doing direction #"), 2u);
  for (const char* f : {"BRF.dat", "brf01.dat", "refl02.dat", "rmse01.dat", "fari02.dat"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_FALSE(fs::exists("brf03.dat"));
  EXPECT_FALSE(fs::exists("drt_multi.dat"));  // no thermal band
  EXPECT_NE(o.out.find("BRDF and DRT stored"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("deallocate fsubarea done."), std::string::npos);
  // the scene BRF file: header records, two directions, the albedo row
  textio::reader rd("BRF.dat");
  std::int32_t nn = 0;
  rd.read() >> nn;
  EXPECT_EQ(nn, 2);
  rd.skip_record();
  float zen = -1.0f, azim = -1.0f, b1 = 0.0f, b2 = 0.0f;
  rd.read() >> zen >> azim >> b1 >> b2;
  EXPECT_EQ(zen, 0.0f);
  EXPECT_GT(b1, 0.1f);
  EXPECT_NEAR(b2, 2 * b1, 5e-4f);  // four digits written
  rd.skip_record();
  std::string albedo;
  rd.read().name(albedo, 7);
  EXPECT_EQ(albedo, "Albedo=");
}

}  // namespace
