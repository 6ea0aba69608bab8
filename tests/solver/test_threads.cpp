// Bands solved side by side: the same files, console lines and end as the
// band loop of one thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "scene_fixture.hpp"
#include "solver/solver_driver.hpp"
#include "support/env.hpp"

namespace {

using fixture::scene;
using fixture::workdir;
namespace fs = std::filesystem;

// CANOPY_THREADS for one run.
struct env_threads : support::scoped_env {
  explicit env_threads(int n) : scoped_env("CANOPY_THREADS", std::to_string(n).c_str()) {}
};

struct outcome {
  int status = -1;
  std::string message;
  std::string out;                           // console lines
  std::map<std::string, std::string> files;  // every file left
};

// fluxeq in a fresh directory on nthreads threads.
outcome run(const scene& s, int nthreads, const std::vector<std::string>& words, std::int64_t cap = 0,
            const std::function<void()>& change = {}) {
  workdir wd;
  s.write();
  if (change) change();
  const env_threads env(nthreads);
  outcome o;
  testing::internal::CaptureStdout();
  try {
    solver::shellso(words, cap);
  } catch (const fail::run_end& e) {
    o.status = e.status;
    o.message = e.message;
  }
  std::fflush(stdout);
  o.out = testing::internal::GetCapturedStdout();
  for (const auto& f : fs::directory_iterator(fs::current_path()))
    o.files[f.path().filename().string()] = fixture::slurp(f.path().filename().string());
  return o;
}

void expect_same(const outcome& a, const outcome& b, const std::string& what) {
  EXPECT_EQ(b.status, a.status) << what;
  EXPECT_EQ(b.message, a.message) << what;
  EXPECT_EQ(b.out, a.out) << what;
  EXPECT_EQ(b.files.size(), a.files.size()) << what;
  for (const auto& [name, text] : a.files) {
    const auto it = b.files.find(name);
    ASSERT_NE(it, b.files.end()) << what << ": " << name;
    EXPECT_TRUE(it->second == text) << what << ": " << name << " differs";
  }
}

// Forty polygons of three categories (porous ones among them, seeing
// themselves), random pairs, and six bands: band 1 has a source term far
// above 1 with a mean below 1 (a sound solution, solved), band 3 is thermal
// with a mean source above 50 (the tolerance drops for the later bands),
// band 4 repeats band 2 (its solution is taken), bands 5 and 6 are their own.
scene many_bands() {
  const int n = 40, nb = 6;
  scene s = scene::make(n, nb);
  std::mt19937 gen(12);
  const auto uni = [&](float lo, float hi) { return lo + (hi - lo) * float(gen() % 10000) / 10000.0f; };
  s.catnames = {"leaf", "stem", "soil"};
  s.catnums = {1, 2, 3};
  s.rho.assign(3, std::vector<float>(nb));
  s.tau.assign(3, std::vector<float>(nb));
  for (int c = 0; c < 3; ++c)
    for (int b = 0; b < nb; ++b) {
      s.rho[c][b] = uni(0.05f, 0.5f);
      s.tau[c][b] = c == 2 ? 0.0f : uni(0.0f, 0.4f);
    }
  for (int c = 0; c < 3; ++c) {
    s.rho[c][3] = s.rho[c][1];
    s.tau[c][3] = s.tau[c][1];
  }
  for (int p = 0; p < n; ++p) {
    s.cat[p] = p % 3 + 1;
    s.plai[p] = p % 5 == 0 ? 0.3f : (p % 7 == 0 ? 0.8f : 0.0f);
  }
  for (int k = 0; k < 2 * n; ++k) {
    s.fd[k] = uni(0.0f, 1.0f);
    s.darea[k] = uni(0.0f, 0.6f);
    s.lit[k] = uni(0.0f, 1.0f);
    s.pint[k] = uni(500.0f, 3000.0f);
  }
  s.pint[7] = 1.5f;  // too few pixels: passed over in the sweeps
  s.isc.assign(n, 0);
  for (int p = 0; p < n; ++p) s.isc[p] = s.plai[p] > 0.0f ? int(gen() % 60) : 0;
  s.zen = 35.0f;
  s.skyl = {0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0.25f};
  s.radtot = {0.5f, 1.0f, 0.0f, 1.0f, 0.7f, 0.9f};
  s.elit.assign(2 * n, std::vector<float>(nb, 0.0f));
  s.emis.assign(2 * n, std::vector<float>(nb, 0.0f));
  for (int k = 0; k < 2 * n; ++k) {
    s.emis[k][2] = uni(380.0f, 420.0f);
    s.elit[k][2] = uni(400.0f, 450.0f);
  }
  s.emis[0][0] = 40.0f;  // band 1: one start value far above 1.01, the mean below 1
  s.f = 1.0f;
  s.eps = 1e-5f;
  s.maxiter = 400;
  for (int i = 0; i < 300; ++i) {
    const int p = int(gen() % n) + 1, q = int(gen() % n) + 1;
    if (p == q) continue;
    s.see(p, int(gen() % 2) + 1, q, int(gen() % 2) + 1, int(gen() % 30) + 1);
  }
  return s;
}

// The same with the direct irradiance of band 1 beyond the largest real over
// the sun cosine: infinite source terms, band 1 is abandoned before its
// first sweep and band 2 is the first to read the table.
scene infinite_band_1() {
  scene s = many_bands();
  s.skyl[0] = 0.0f;
  s.radtot[0] = 3.4e38f;
  return s;
}

TEST(BandThreads, SameFilesAndLinesAsOneThread) {
  // whole table read by the sum pass, or by the first band that sweeps, or
  // in chunks by every band on its own; "skip" writes nothing
  const std::vector<std::pair<std::vector<std::string>, std::int64_t>> runs = {
      {{"vf"}, 0}, {{}, 0}, {{"old"}, 0}, {{}, 97}, {{"vf"}, 150}, {{"skip"}, 0}};
  // a scene of sound bands; band 1 not finite; runaway bands (view-factor
  // sums far above 1: no bound, they run until their values are not finite);
  // bands stalled at the rounding of their values; bands stopped at their
  // sweep limit
  struct variant {
    const char* what;
    scene s;
    std::string message;
  };
  // (at a relaxation factor of 1)
  const std::string nf_advice =
      ": lower the irradiances of ref.in record 4, or the reflectance + transmittance of optics.in below 1 over "
      "the largest view-factor sum (vfsum.dat, written by fluxeq vf)";
  scene runaway = many_bands(), stalled = many_bands(), limited = many_bands();
  for (auto& pair : runaway.pairs) pair.second *= 100;
  stalled.f = 1.5f;
  stalled.eps = 1e-12f;
  limited.maxiter = 3;
  const std::vector<variant> variants = {
      {"sound bands", many_bands(), "Solving done."},
      {"band 1 not finite", infinite_band_1(), "band 1: results not finite (NaN or Inf)" + nf_advice},
      {"runaway", runaway,
       "bands 1, 2, 3, 4, 5, 6: results not finite (NaN or Inf)" + nf_advice +
           " (band 4 takes the solution of band 2)"},
      // bands 3, 5 and 6 converge to the tolerance that the thermal band 3 lowered
      {"stalled", stalled,
       "bands 1, 2, 4: stalled at the rounding of single precision of the largest value, above the tolerance "
       "of ref.in record 6: set a tolerance of at least 0.00013 there, or a relaxation factor nearer 1 in "
       "record 5 (band 4 takes the solution of band 2)"},
      // bands 5 and 6 converge to the tolerance that the thermal band 3 lowered
      {"sweep limit", limited,
       "bands 1, 2, 3, 4: not converged within the sweep limit of ref.in record 6: raise the sweep limit there "
       "(band 4 takes the solution of band 2)"},
  };
  for (const variant& v : variants)
    for (const auto& [words, cap] : runs) {
      const outcome one = run(v.s, 1, words, cap);
      const std::string what = std::string(v.what) + ", " +
                               (words.empty() ? std::string("no word") : words[0]) + " cap " +
                               std::to_string(cap);
      ASSERT_EQ(one.message, v.message) << what << one.out;
      EXPECT_EQ(one.status, v.message == "Solving done." ? 0 : 1) << what;
      for (const int n : {2, 4, 9})
        expect_same(one, run(v.s, n, words, cap), what + " on " + std::to_string(n));
    }
  // what the scenes are built to show
  const outcome one = run(many_bands(), 1, {});
  EXPECT_EQ(one.out.find("max value > 1.0"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("  >>modify eps= 0.001"), std::string::npos);
  EXPECT_NE(one.out.find("  >>no iterations necessary:"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("still not coverge"), std::string::npos) << one.out;
  // band 1 quits before it sweeps: band 2 walks the table first and says that it is whole
  const outcome inf = run(infinite_band_1(), 1, {});
  const std::string swallow = "  >>managed to swallow all view factors at once...\n";
  const auto quit = inf.out.find(
      "  >>max value > 1.0, quit band 1 !\n   >>iteration # is: 1\n"
      "   >>largest value inf, no bound: a source term is not finite\n");
  const auto band2 = inf.out.find(">>Solving band", quit);
  const auto band3 = inf.out.find(">>Solving band", band2 + 1);
  const auto read = inf.out.find(swallow);
  EXPECT_TRUE(quit != std::string::npos && quit < band2 && band2 < read && read < band3) << inf.out;
}

// A merged table that does not fit the scene stops the run in its check,
// before any band, on every thread count alike.
TEST(BandThreads, TableStopsBeforeAnyBandAsOnOneThread) {
  const scene s = infinite_band_1();
  struct tcase {
    std::function<void()> change;
    std::int64_t cap;
  };
  const int entries = int(s.pairs.size());
  const std::vector<tcase> cases = {
      // a facet out of range, a short table, a long one
      {[&] { fixture::put_ints("table1.000", std::vector<std::int32_t>(entries, 81)); }, 0},
      {[&] {
         fixture::put_ints("table1.000", std::vector<std::int32_t>(entries - 1, 1));
         fixture::put_ints("table2.000", std::vector<std::int32_t>(entries - 1, 1));
       },
       0},
      {[&] {
         fixture::put_ints("table1.000", std::vector<std::int32_t>(entries + 1, 1));
         fixture::put_ints("table2.000", std::vector<std::int32_t>(entries + 1, 1));
       },
       0},
      // a negative count
      {[&] {
         std::vector<std::int32_t> counts(entries, 1);
         counts[entries / 2] = -5;
         fixture::put_ints("table2.000", counts);
       },
       0},
      // in chunks: a chunk too small for a polygon, a facet out of range in a later chunk
      {[] {}, 1},
      {[&] { fixture::put_ints("table1.000", std::vector<std::int32_t>(entries, 81)); }, 60},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const outcome one = run(s, 1, {}, cases[i].cap, cases[i].change);
    EXPECT_EQ(one.status, 1) << i;
    EXPECT_EQ(one.out.find("Solving band"), std::string::npos) << i << one.out;
    expect_same(one, run(s, 5, {}, cases[i].cap, cases[i].change), "case " + std::to_string(i));
  }
}

TEST(BandThreads, OneBandOrOneThreadRunsAsBefore) {
  scene s = scene::make(3, 1);
  s.see(1, 1, 2, 2, 100);
  s.see(3, 1, 2, 1, 50);
  const outcome one = run(s, 1, {"vf"});
  EXPECT_EQ(one.message, "Solving done.");
  expect_same(one, run(s, 8, {"vf"}), "one band");
}

}  // namespace
