/*
 * Tests the sampling loop of a reflectance run and the reflectance mode of alldir on a small scene
 * built by testscene: a ground square with a raised, smaller square. SetUp renders the sun's
 * picture once and lists two view directions. loop() runs bidir_loop with hooks that fix the clock
 * and replace the per-sample accumulation with a recorder, whose return value decides convergence.
 * The tests check how many samples each direction takes for a given field of view, their offsets,
 * the check file and raw picture, the direction selector ndir, the infinite-scene blocking, and
 * both soil corrections. The last tests run alldir on input files and check the products it
 * writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "reflectance/field_of_view.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "reflectance/reflectance_loop.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"
#include "viewfactors/projection.hpp"
#include "viewfactors/scene_state.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;
using testscene::square;

constexpr float pi = 3.1415927f;

struct sample {
  std::int32_t iac, jac;
  float zen, azim;
  std::vector<float> sbrf;
  // Counts every facet's pixels in the picture of this sample, so a nonzero value means the scene
  // was seen.
  std::int32_t visible;  // irea + irea2 over all facets
};

// Returns the same second on every call, so every direction starts in one second.
std::int64_t fixed_clock() { return 1765000001; }
std::int64_t ticking_clock() {
  // The static counter keeps running across calls and tests; each call moves 7 seconds later, so
  // no two directions share a second.
  static std::int64_t t = 1765000000;
  return t += 7;
}

class SampleLoop : public testscene::work_dir_test {
 protected:
  void SetUp() override {
    work_dir_test::SetUp();
    // a ground square under a smaller raised one, seen by the sun at 30 degrees
    s = std::make_unique<sharedef>(
        testscene::build({square(0, 0, 0, 1), square(0.2f, 0, 0.5f, 0.4f)}, 60, 12.0f));
    s->theta_sun = 30.0f;
    s->phi_sun = 0.0f;
    // Both sun pictures are sized to their scene pictures and zeroed before the sun view is drawn.
    state::assign(s->pic2, s->pic.size(), 0);
    state::assign(s->pic_sub_sun, s->pic_sub.size(), 0);
    args.jjc = 2;
    args.map.pix = testscene::mapping(*s);
    args.sunzen = math::rad(30.0f);
    // Scene bounds of the mapping, with 2-unit cells and a 4-unit period in x and y.
    args.map.smin = {-1, -1, 0, 0};
    args.map.smax = {1, 1, 1, 0};
    args.map.dx = args.map.dy = 2.0f;
    args.map.delx = args.map.dely = 4.0f;
    args.infsize = 5;
    // the sun picture of the scene
    viewfactors::workspace ws = viewfactors::shared_workspace(*s, s->pic2);
    raster::view_dir view;
    // The z-buffer is cleared before onedir draws the scene seen from the sun.
    state::clear_zbuffer(*s, -9999.0f);
    viewfactors::onedir(*s, ws, args.sunzen, 0.0f, 0, true, args.map.pix, 2, {}, view);
    in.nb = 2;
    in.fov = 0.5f;
    // 2001 entries, so directions can be indexed 1..2000.
    in.zenith.assign(2001, 0.0f);
    in.azimuth.assign(2001, 0.0f);
    // Builds the sun's basis vectors that the inputs would otherwise carry.
    viewing::view2(args.sunzen, 0.0f, in.xhs.data(), in.yhs.data(), in.zhs.data());
    directions({{20.0f, 90.0f}, {40.0f, 200.0f}});
  }

  void directions(const std::vector<std::pair<float, float>>& degrees) {
    in.nn = static_cast<std::int32_t>(degrees.size());
    // Directions are numbered from 1, and their degrees are converted to radians.
    for (std::int32_t d = 1; d <= in.nn; ++d) {
      in.zenith[d] = math::rad(degrees[d - 1].first);
      in.azimuth[d] = math::rad(degrees[d - 1].second);
    }
  }

  // Runs the loop with a stub accumulation that records each sample and
  // reports `converged`.
  support::outcome loop(bool converged, clk::seconds_source clock = &fixed_clock) {
    samples.clear();
    reflectance::bidir_hooks hooks;
    hooks.seconds = clock;
    // Keeps only bands 1..nb of sbrf, dropping index 0.
    hooks.accumulate = [&, converged](sharedef& st, const reflectance::sample_state& smp) {
      std::int32_t vis = 0;
      for (std::int32_t f = 1; f <= 4; ++f) vis += st.irea[f] + st.irea2[f];
      samples.push_back({smp.iac, smp.jac, smp.zen, smp.azim,
                         std::vector<float>(smp.sbrf.begin() + 1, smp.sbrf.begin() + 1 + in.nb), vis});
      return converged;
    };
    return support::run([&] { reflectance::bidir_loop(*s, args, in, hooks); });
  }

  // Inputs of a reflectance run of the fixture's scene, all but the view file:
  // two bands, radiosities 1..16 (polygon 1 side 1 sunlit 1 2, shaded 3 4, ...).
  static void write_run_inputs() {
    // One block with coef 1.0, so the transmittances are left unscaled. In radflux.dat polygon 2
    // side 2 reads 13 14 15 16, so its shaded band 2 is 16.
    const std::map<std::string, std::string> files = {
        {"darea.dat",
         " facet\r\n 2\r\n h\r\n h\r\n 1 0.5 0.2 2 10 1 1\r\n 2 0.5 0.2 2 10 1 2\r\n 3 0 0 0 10 1 1\r\n"
         " 4 0 0 0 10 1 2\r\n"},
        {"optics.in", " 1 2 1.0\r\n wl 660 860\r\n leaf\r\n 0.1 0.4\r\n 0.05 0.4\r\n"},
        {"ref.in",
         " 30 0\r\n 10\r\n 0.1 0.1\r\n 100 100\r\n 0.9\r\n 0.001\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1.5\r\n 20\r\n"},
        {"radflux.dat",
         " 2 wvbands\r\n caption\r\n 1 1 2 3 4\r\n 1 5 6 7 8\r\n 2 9 10 11 12\r\n 2 13 14 15 16\r\n"},
    };
    for (const auto& [name, text] : files) std::ofstream(name, std::ios::binary) << text;
  }

  std::vector<sample> of_direction(std::int32_t d) const {
    std::vector<sample> v;
    for (const sample& x : samples)
      if (x.iac == d) v.push_back(x);
    return v;
  }

  std::unique_ptr<sharedef> s;
  viewfactors::alldir_args args;
  reflectance::bidir_inputs in;
  std::vector<sample> samples;
};

TEST_F(SampleLoop, NarrowFieldTakesTheListedDirectionOnce) {
  // These tests expect at most 72 samples per degree of field: 71 for 0.99, 72 for 1, 144 for 2
  // and 360 for 5.
  in.fov = 0.99f;  // 71 samples allowed, but a field below 1 degree is not sampled
  ASSERT_FALSE(loop(false).end);
  EXPECT_EQ(samples.size(), 2u);
  in.fov = 0.5f;
  const support::outcome o = loop(false);
  ASSERT_FALSE(o.end) << o.end->message;
  ASSERT_EQ(samples.size(), 2u);
  for (std::int32_t d = 1; d <= 2; ++d) {
    EXPECT_EQ(samples[d - 1].iac, d);
    // A single sample is taken at the listed direction itself.
    EXPECT_EQ(samples[d - 1].jac, 1);
    EXPECT_EQ(samples[d - 1].zen, in.zenith[d]);
    EXPECT_EQ(samples[d - 1].azim, in.azimuth[d]);
    EXPECT_GT(samples[d - 1].visible, 0);
  }
  EXPECT_NE(o.out.find("    >>doing direction #"), std::string::npos);
  EXPECT_NE(o.out.find("          >>begin hist_gap"), std::string::npos);
  // The loop leaves isbrf set to 1.
  EXPECT_EQ(s->isbrf, 1);
}

TEST_F(SampleLoop, WideFieldRunsFourToSeventyTwoDistinctSamples) {
  in.fov = 1.0f;
  for (const bool converged : {true, false}) {
    SCOPED_TRACE(converged ? "always converged" : "never converged");
    ASSERT_FALSE(loop(converged).end);
    // Convergence at every sample still takes 4 samples; never converging takes the full 72 for a
    // one-degree field.
    const std::size_t want = converged ? 4 : 72;
    for (std::int32_t d = 1; d <= 2; ++d) {
      const std::vector<sample> v = of_direction(d);
      ASSERT_EQ(v.size(), want);
      // The first sample of each direction is the listed direction; later ones are offset from it.
      EXPECT_EQ(v[0].zen, in.zenith[d]);
      EXPECT_EQ(v[0].azim, in.azimuth[d]);
      std::set<std::pair<float, float>> seen;
      for (std::size_t j = 0; j < v.size(); ++j) {
        EXPECT_EQ(v[j].jac, static_cast<std::int32_t>(j + 1));
        seen.insert({v[j].zen, v[j].azim});
        // inside the cone in zenith, near the listed azimuth
        EXPECT_LE(std::fabs(v[j].zen - in.zenith[d]), 0.5f * math::rad(1.0f) + 1e-6f);
        EXPECT_LE(std::fabs(v[j].azim - in.azimuth[d]), 0.1f);
      }
      EXPECT_EQ(seen.size(), want);
    }
  }
}

TEST_F(SampleLoop, DirectionsStartedInOneSecondShareTheirOffsets) {
  in.fov = 2.0f;
  // The two directions are the same, so any difference between their samples comes from the
  // offsets alone.
  directions({{35.0f, 120.0f}, {35.0f, 120.0f}});
  ASSERT_FALSE(loop(false).end);
  std::vector<sample> a = of_direction(1), b = of_direction(2);
  ASSERT_EQ(a.size(), 144u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t j = 0; j < a.size(); ++j) {
    EXPECT_EQ(a[j].zen, b[j].zen) << j;
    EXPECT_EQ(a[j].azim, b[j].azim) << j;
  }
  // another second, other offsets
  ASSERT_FALSE(loop(false, &ticking_clock).end);
  a = of_direction(1);
  b = of_direction(2);
  // Sample 0 is the listed direction in both, so index 1 is the first one the offsets can change.
  EXPECT_NE(a[1].zen, b[1].zen);
}

TEST_F(SampleLoop, SamplesAroundTheZenithStayInTheHemisphere) {
  in.fov = 5.0f;
  directions({{0.0f, 0.0f}});
  ASSERT_FALSE(loop(false).end);
  ASSERT_EQ(samples.size(), 360u);
  bool folded = false;
  for (const sample& x : samples) {
    EXPECT_GE(x.zen, 0.0f);
    EXPECT_GE(x.azim, 0.0f);
    EXPECT_LE(x.azim, 2.0f * pi);
    // A zenith sample near 0 can land at a negative azimuth; a value above pi shows it was moved
    // into the 0..2 pi range.
    if (x.azim > pi) folded = true;  // a negative azimuth turned once
  }
  EXPECT_TRUE(folded);
}

std::vector<std::vector<std::int32_t>> check_records() {
  textio::reader rd(viewfactors::check_file);
  std::vector<std::vector<std::int32_t>> recs;
  // Reads three integers per record until only blank text remains.
  while (!rd.only_blank_left()) {
    std::vector<std::int32_t> r(3);
    rd.read() >> std::span<std::int32_t>(r);
    recs.push_back(r);
  }
  return recs;
}

std::string file_text(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream t;
  t << f.rdbuf();
  return t.str();
}

TEST_F(SampleLoop, CheckFileHoldsTheFirstSampleOfDirectionOne) {
  in.fov = 1.0f;
  // Old text is written first, so the test shows the loop replaces the file instead of appending
  // to it.
  std::ofstream(viewfactors::check_file) << "old contents\r\n";
  ASSERT_FALSE(loop(true).end);
  const auto recs = check_records();
  ASSERT_EQ(recs.size(), 2u);
  // Record 1 belongs to polygon 1 and record 2 to polygon 2. Together their two counts equal the
  // visible pixels of the first sample.
  EXPECT_EQ(recs[0], (std::vector<std::int32_t>{1, recs[0][1], recs[0][2]}));
  EXPECT_EQ(recs[1][0], 2);
  EXPECT_EQ(recs[0][1] + recs[0][2] + recs[1][1] + recs[1][2], samples[0].visible);
  EXPECT_GT(recs[0][1], 0);  // the ground has sunlit pixels
  EXPECT_GT(recs[0][2], 0);  // and the raised square's shadow
  // No ".part" file is left beside the check file once it has been written.
  EXPECT_FALSE(fs::exists(viewfactors::check_file + ".part"));
  // the picture of the last sample of direction 1
  EXPECT_EQ(fs::file_size("s1.raw"), 4u * 60u * 60u);
}

TEST_F(SampleLoop, SelectorSkippingDirectionOneLeavesTheCheckFile) {
  // ndir = 2 samples only direction 2, so direction 1's check file and raw picture are never
  // written.
  s->ndir = 2;
  std::ofstream(viewfactors::check_file) << "old contents\r\n";
  ASSERT_FALSE(loop(false).end);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].iac, 2);
  EXPECT_EQ(file_text(viewfactors::check_file), "old contents\r\n");
  EXPECT_FALSE(fs::exists("s1.raw"));

  fs::remove(viewfactors::check_file);
  ASSERT_FALSE(loop(false).end);
  EXPECT_TRUE(fs::exists(viewfactors::check_file));
  // With no check file present, an empty one is created.
  EXPECT_EQ(fs::file_size(viewfactors::check_file), 0u);
}

TEST_F(SampleLoop, SelectorOutsideTheListStops) {
  // Only 2 directions are listed, so selector 3 stops the run before any sample is taken.
  s->ndir = 3;
  const support::outcome o = loop(false);
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_NE(o.end->message.find("-para 3"), std::string::npos) << o.end->message;
  EXPECT_TRUE(samples.empty());
}

TEST_F(SampleLoop, InfiniteSceneClassifiesTheBlockedPicture) {
  // a wall-like raised square seen at a slant: the copies of the tile in
  // front hide part of it
  directions({{60.0f, 0.0f}});
  ASSERT_FALSE(loop(false).end);
  const std::int32_t plain = samples[0].visible;
  const auto plain_recs = check_records();

  args.infbidir = true;
  ASSERT_FALSE(loop(false).end);
  const std::int32_t blocked = samples[0].visible;
  // In the infinite scene the copies of the tile hide pixels, so fewer are counted than in the
  // single tile.
  EXPECT_LT(blocked, plain);
  const auto recs = check_records();
  std::int32_t from_file = 0;
  for (const auto& r : recs) from_file += r[1] + r[2];
  EXPECT_EQ(from_file, blocked);
  // the raw picture is the blocked one: its ids count what was classified
  std::ifstream raw("s1.raw", std::ios::binary);
  std::int32_t ids = 0;
  // Counts the nonzero ids in the raw picture, which must match the blocked count.
  for (std::int32_t q = 0; q < 60 * 60; ++q) {
    std::int32_t v = 0;
    raw.read(reinterpret_cast<char*>(&v), 4);
    if (v != 0) ++ids;
  }
  EXPECT_EQ(ids, blocked);
  EXPECT_EQ(plain_recs.size(), 2u);
}

TEST_F(SampleLoop, SoilFileGivesOneRecordPerDirection) {
  in.fov = 1.0f;
  in.corrs = true;
  in.csoil = 'm';
  // Band 1's value in the file is divided by 0.5: direction 1 reads 0.1, giving 0.2, and direction
  // 3 reads 0.6, giving 1.2. Band 2 keeps 0.2, 0.4 and 0.7.
  in.sbrf0[1] = 0.5f;  // band 2 has no Lambertian reflectance: left as read
  directions({{20.0f, 90.0f}, {40.0f, 200.0f}, {50.0f, 10.0f}});
  const std::string soil = " title\r\n 20 0.1 0.2\r\n 40 0.3 0.4\r\n 50 0.6 0.7\r\n";
  for (const std::int32_t selector : {0, 2, 3}) {
    SCOPED_TRACE(selector);
    s->ndir = selector;
    // The reader is rebuilt for each selector and positioned past the title, as the input reader
    // leaves it.
    in.soilbrf_file = std::make_unique<textio::reader>("soil.brf", soil);
    in.soilbrf_file->skip_record();
    ASSERT_FALSE(loop(true).end);
    const std::vector<std::vector<float>> want = {{0.2f, 0.2f}, {0.6f, 0.4f}, {1.2f, 0.7f}};
    // Four samples for each of 3 directions, or 4 when only one direction is selected. Selectors 2
    // and 3 still get their own direction's record.
    ASSERT_EQ(samples.size(), selector == 0 ? 12u : 4u);
    for (const sample& x : samples) {
      EXPECT_FLOAT_EQ(x.sbrf[0], want[x.iac - 1][0]) << x.iac << " " << x.jac;
      EXPECT_FLOAT_EQ(x.sbrf[1], want[x.iac - 1][1]) << x.iac << " " << x.jac;
    }
    // closed after the record of the last direction
    EXPECT_EQ(in.soilbrf_file == nullptr, selector != 2);
  }
}

TEST_F(SampleLoop, SoilModelCorrectsEverySample) {
  in.fov = 1.0f;
  in.corrs = true;
  in.csoil = 'c';
  // Index 0 is unused; xpar 1..5 are the same parameters as in spara.in.
  in.jmnd.xpar = {0, 0.06f, 0.3f, 0.1f, -0.2f, 0.4f};
  in.asoil[1] = 0.25f;
  in.asoil[2] = 0.5f;
  in.sbrf0[1] = 0.2f;
  const support::outcome o = loop(true);
  ASSERT_FALSE(o.end);
  // Two directions with 4 converged samples each.
  ASSERT_EQ(samples.size(), 8u);
  std::size_t lines = 0;
  for (auto p = o.out.find(" correct soil brf...\n"); p != std::string::npos;
       p = o.out.find(" correct soil brf...\n", p + 1))
    ++lines;
  EXPECT_EQ(lines, 8u);
  // each sample its own factors, printed one band a line after the text
  EXPECT_NE(samples[0].sbrf, samples[1].sbrf);
  // The first notice is followed by the two band factors of the first sample, one per line.
  const std::string first = o.out.substr(o.out.find(" correct soil brf...\n"));
  std::istringstream rest(first);
  std::string ln;
  std::getline(rest, ln);
  std::getline(rest, ln);
  EXPECT_EQ(ln, (textio::list(textio::list::style::counted) << samples[0].sbrf[0]).str());
  std::getline(rest, ln);
  EXPECT_EQ(ln, (textio::list(textio::list::style::counted) << samples[0].sbrf[1]).str());
}

TEST_F(SampleLoop, ReflectanceModeOfAlldirReadsItsInputsAndSamplesTheViewFile) {
  write_run_inputs();
  // Field 0.5, so each of the 3 directions is one sample at its listed angles.
  std::ofstream("viewbidir.dat", std::ios::binary) << " 0.5 0.5 m\r\n 3\r\n 20 90\r\n 40 200\r\n 0 0\r\n";
  s->viewfile = textio::padded("viewbidir.dat", 40);
  s->idxcat[1] = 1;
  // the sun picture's codes reach the classifier through pic_sub on entry
  s->pic_sub_sun = {};
  // Filling pic_sub with 5 lets the test see that code reach the sun picture handed to the
  // accumulation.
  std::fill(s->pic_sub.begin(), s->pic_sub.end(), std::int16_t{5});
  args.loadb = true;
  // The hash limit is the last index of the scene's pair table.
  args.maxhash = static_cast<std::int64_t>(s->pairs.entries.size()) - 1;

  std::vector<std::pair<float, float>> seen;
  std::vector<std::int16_t> sun_codes;
  float radiance = 0.0f;
  reflectance::bidir_hooks hooks;
  hooks.seconds = &fixed_clock;
  hooks.accumulate = [&](sharedef& st, const reflectance::sample_state& smp) {
    seen.push_back({smp.zen, smp.azim});
    if (sun_codes.empty()) sun_codes.assign(st.pic_sub_sun.begin(), st.pic_sub_sun.end());
    // bu2(2, 2) is the last value of radflux.dat, 16, which shows the table reached the sample
    // state.
    radiance = smp.in->bu2(2, 2);
    return false;
  };
  const support::outcome o = support::run([&] { reflectance::alldir(*s, args, hooks); });
  ASSERT_FALSE(o.end) << o.end->message;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(math::rad(20.0f), math::rad(90.0f)));
  EXPECT_EQ(seen[1], std::make_pair(math::rad(40.0f), math::rad(200.0f)));
  EXPECT_EQ(seen[2], std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(radiance, 16.0f);
  ASSERT_FALSE(sun_codes.empty());
  EXPECT_EQ(sun_codes[state::pixel(60, 30, 30)], 5);
  EXPECT_TRUE(s->pic_sub_sun.empty());  // released after the loop
  EXPECT_NE(o.out.find("doing BRDF part..."), std::string::npos);
  // The first sample of direction 1 again writes one record per polygon.
  EXPECT_EQ(check_records().size(), 2u);

  // a selector beyond the view file's directions
  s->ndir = 4;
  // Selector 4 is beyond the 3 directions of the view file, so alldir stops with status 1.
  const support::outcome beyond = support::run([&] { reflectance::alldir(*s, args, hooks); });
  ASSERT_TRUE(beyond.end);
  EXPECT_EQ(beyond.end->status, 1);
}

}  // namespace

namespace {

std::vector<std::vector<double>> numbers_after(const std::string& path, std::size_t skip) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::vector<double>> rows;
  std::string ln;
  // Drops the first `skip` lines, or all of them if the file is shorter.
  for (std::size_t i = 0; i < skip && std::getline(f, ln); ++i) {
  }
  while (std::getline(f, ln)) {
    const auto label = ln.find("Albedo=");
    // On a line holding "Albedo=", only the text after it is read. A line starting with other text
    // gives no numbers and is dropped.
    std::istringstream in(label == std::string::npos ? ln : ln.substr(label + 7));
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST_F(SampleLoop, ReflectanceRunAccumulatesAndWritesItsProducts) {
  write_run_inputs();
  s->viewfile = textio::padded("viewbidir.dat", 40);
  s->idxcat[1] = 1;
  s->pic_sub_sun = {};
  args.loadb = true;
  args.maxhash = static_cast<std::int64_t>(s->pairs.entries.size()) - 1;
  reflectance::bidir_hooks hooks;
  hooks.seconds = &fixed_clock;

  for (const float fov : {0.5f, 2.0f}) {
    SCOPED_TRACE(fov);
    // The same view file at two fields: 0.5, below one degree, and 2.
    std::ofstream("viewbidir.dat", std::ios::binary)
        << " " << fov << " 0.5 m\r\n 3\r\n 20 90\r\n 40 200\r\n 0 0\r\n";
    const support::outcome o = support::run([&] { reflectance::alldir(*s, args, hooks); });
    ASSERT_FALSE(o.end) << o.end->message;
    std::size_t pictures = 0;
    for (auto p = o.out.find(">>begin hist_gap"); p != std::string::npos;
         p = o.out.find(">>begin hist_gap", p + 1))
      ++pictures;
    std::size_t done = 0;
    for (auto p = o.out.find("\n done "); p != std::string::npos; p = o.out.find("\n done ", p + 1)) {
      std::istringstream line(o.out.substr(p + 7, 12));
      std::int32_t taken = 0;
      line >> taken;
      EXPECT_GE(taken, 4);  // never fewer than four samples in a field of a degree or more
      ++done;
    }
    // Below one degree each direction is drawn once and prints no "done" line. At 2 degrees there
    // are at least 4 pictures per direction, so 12 or more.
    if (fov < 1.0f) {
      EXPECT_EQ(pictures, 3u);  // one sample per direction
      EXPECT_EQ(done, 0u);
    } else {
      EXPECT_GE(pictures, 12u);
      EXPECT_EQ(done, 3u);
    }
    EXPECT_NE(o.out.find(" BRDF and DRT stored\n"), std::string::npos);
    EXPECT_TRUE(s->pic_sub_sun.empty());

    // the scene's BRF is the sum of the parts of its single category, between
    // the darkest and the brightest radiosity of the scene
    const auto scene = numbers_after("BRF.dat", 2);
    const auto parts = numbers_after("brf01.dat", 2);
    ASSERT_EQ(scene.size(), 4u);  // three directions and the albedo row
    ASSERT_EQ(parts.size(), 3u);
    for (std::size_t d = 0; d < 3; ++d)
      for (std::size_t b = 0; b < 2; ++b) {
        // In brf01.dat band b's two parts sit in columns 2 + 2b and 3 + 2b. Their sum must match
        // column 2 + b of BRF.dat.
        const double total = parts[d][2 + 2 * b] + parts[d][3 + 2 * b];
        EXPECT_NEAR(scene[d][2 + b], total, 1e-3 * total) << d << " " << b;
        EXPECT_GT(total, 1.0 + b);
        EXPECT_LT(total, 11.0 + b);
      }
    // with a nadir direction the albedo mixes the nadir BRF in
    const auto fari = numbers_after("fari01.dat", 2);
    ASSERT_EQ(fari.size(), 3u);
    // In every row of fari01.dat, columns 2 and 3 sum to 1.
    for (const auto& row : fari) EXPECT_NEAR(row[2] + row[3], 1.0, 1e-3);
  }
}

}  // namespace
