// View-factor runs of scanopy on several threads against one thread, merged
// by tabjoin: the merged table, "vfnum.dat" and the sums "fd.dat",
// "pint.dat", "vfsc.dat" byte for byte, on scenes with crowns of sub-leaves
// or points, trunks, leaf layers, far patches, polygons outside the picture,
// finite and infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"
#include "support/env.hpp"

namespace {

using namespace scanopy_e2e;

const fs::path examples = fs::path(CANOPY_TEST_DATA).parent_path().parent_path() / "examples";

// The example's files in d, ref.in with nn directions and, when scale > 0,
// the mapping override scale (pixels per metre) with offsets xb, xd.
void put_example(const rundir& d, const std::string& name, int nn, float scale = 0.0f, float xb = 0.0f,
                 float xd = 0.0f) {
  for (const auto& e : fs::directory_iterator(examples / name))
    d.put(e.path().filename().string(), slurp(e.path()));
  std::vector<std::string> ref = lines_of(d.get("ref.in"));
  ref[1] = std::to_string(nn);
  if (scale > 0.0f) {
    ref[6] = std::to_string(scale);
    ref[7] = std::to_string(xb);
    ref[8] = std::to_string(xd);
  }
  std::string text;
  for (const std::string& l : ref) text += l + "\n";
  d.put("ref.in", text);
}

// What the chain keeps of a view-factor run once merged.
std::map<std::string, std::string> merged(const rundir& d) {
  std::map<std::string, std::string> m;
  for (const char* f : {"table1.000", "table2.000", "vfnum.dat", "fd.dat", "pint.dat", "vfsc.dat"})
    m[f] = d.get(f);
  return m;
}

struct scene_case {
  const char* what;
  const char* example;
  const char* words;
  int nn;
  float scale = 0.0f, xb = 0.0f, xd = 0.0f;  // mapping override
  bool piece = false;                        // a piece of the example's whole scene ("0/poly.in")
};

// scanopy then tabjoin with CANOPY_THREADS = threads.
std::map<std::string, std::string> chain(const scene_case& c, const char* threads, std::string& dumps) {
  const support::scoped_env env("CANOPY_THREADS", threads);
  rundir d;
  put_example(d, c.example, c.nn, c.scale, c.xb, c.xd);
  if (c.piece) {
    // the whole scene beside the working directory, the piece in it
    fs::create_directory(d.root() / "0");
    fs::copy_file(d.work() / "poly.in", d.root() / "0" / "poly.in");
    d.put("poly.in", d.get("poly_southwest.in"));
  }
  const run_result r = d.scanopy(c.words);
  EXPECT_EQ(r.status, 0) << r.err;
  dumps = d.get("fileno.dat");
  const run_result t = d.run("tabjoin", "");
  EXPECT_EQ(t.status, 0) << t.err;
  return merged(d);
}

TEST(ParallelViewFactorRun, ThreadsGiveTheMergedTableAndSumsOfOneThread) {
  const scene_case cases[] = {
      {"crowns of sub-leaves, trunks, leaf layers", "crowns", "-size 150", 8},
      {"crowns drawn as points", "crowns", "gapall -size 150", 8},
      {"infinite crowns", "crowns", "inf -size 120", 6},
      {"polygons outside the picture", "canopy", "-size 150", 8, 25.0f, 30.0f, 40.0f},
      {"infinite canopy, more threads than directions", "canopy", "inf -size 120", 3},
      {"far patches of a piece", "field", "-size 150", 6, 0.0f, 0.0f, 0.0f, true},
  };
  for (const scene_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string one_dumps, many_dumps;
    const auto one = chain(c, "1", one_dumps);
    if (HasFailure()) return;
    ASSERT_FALSE(one.at("table1.000").empty());
    const auto many = chain(c, c.nn < 4 ? "7" : "4", many_dumps);
    for (const auto& [file, bytes] : one) EXPECT_TRUE(many.at(file) == bytes) << file;
  }
}

// A dense block of 300 large leaves, tilted every way, over a ground square,
// with nn directions: the polygons meet many others, so that a worker's pair
// table passes 2 % of its capacity before its last direction and dumps.
void put_dense_leaves(const rundir& d, int nn) {
  std::mt19937 g(5);
  const auto uniform = [&](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(g() >> 8) / static_cast<float>(1u << 24);
  };
  const char* const solid = " 1 0.08 0.05 0.45 0.45 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n";
  std::ostringstream o;
  o << "10.0\n10.0\n301\n4" << solid << "-5 -5 0\n5 -5 0\n5 5 0\n-5 5 0\n";
  for (int i = 0; i < 300; ++i) {
    const float x = uniform(-1, 1), y = uniform(-1, 1), z = uniform(1, 4), a = uniform(0, 6.283f);
    o << 3 << solid << x << " " << y << " " << z << "\n"
      << x + std::cos(a) << " " << y + std::sin(a) << " " << z + uniform(-1, 1) << "\n"
      << x - std::sin(a) << " " << y + std::cos(a) << " " << z + uniform(-1, 1) << "\n";
  }
  d.put("poly.in", o.str());
  d.put("optics.in", "1 2 1.0\nwl 660 860\nleaf\n0.08 0.45\n0.05 0.45\n");
  d.put("optics.cat", "1 2 1.0\nreference\nleaf\n0.08 0.45\n0.05 0.45\n");
  d.put("ref.in",
        "45.0 120.0\n" + std::to_string(nn) + "\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n");
}

// The signed 32-bit little-endian integers of a table file.
std::vector<std::int32_t> int32s(const std::string& bytes) {
  std::vector<std::int32_t> v(bytes.size() / 4);
  for (std::size_t e = 0; e < v.size(); ++e) {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= std::uint32_t(static_cast<unsigned char>(bytes[4 * e + k])) << (8 * k);
    v[e] = static_cast<std::int32_t>(u);
  }
  return v;
}

using pair_counts = std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t>;

// The dump sets 1..count of "fileno.dat" in d, each checked whole: three
// table files of one length, each pair once in its set, no set beyond the
// count. Returns the pixel counts of every pair summed over the sets, as
// tabjoin sums them; dumps receives the count.
pair_counts dump_sums(const rundir& d, int& dumps) {
  dumps = std::stoi(d.get("fileno.dat"));
  pair_counts sums;
  const auto name = [](int t, int i) {
    const std::string index = std::to_string(i);
    return "table" + std::to_string(t) + "." + std::string(index.size() < 3 ? 3 - index.size() : 0, '0') +
           index;
  };
  for (int i = 1; i <= dumps; ++i) {
    SCOPED_TRACE("dump set " + std::to_string(i));
    const std::vector<std::int32_t> ia = int32s(d.get(name(1, i))), ja = int32s(d.get(name(2, i))),
                                    an = int32s(d.get(name(3, i)));
    EXPECT_FALSE(ia.empty());
    EXPECT_EQ(ja.size(), ia.size());
    EXPECT_EQ(an.size(), ia.size());
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    for (std::size_t e = 0; e < ia.size() && e < ja.size() && e < an.size(); ++e) {
      EXPECT_TRUE(seen.insert({ia[e], ja[e]}).second) << "pair " << ia[e] << " " << ja[e] << " twice";
      sums[{ia[e], ja[e]}] += an[e];
    }
  }
  for (int t = 1; t <= 3; ++t) EXPECT_FALSE(d.has(name(t, dumps + 1))) << "a dump beyond the count";
  return sums;
}

// A view-factor run on several threads writes every dump it makes under a
// number of its own: the workers dump their tables when due, at about the
// same moments, and a number handed to two of them would leave one dump
// written over the other (its pairs lost) or a gap in the numbers. Every
// set counted by "fileno.dat" is there and whole, and the pixel counts of
// all sets, summed per pair, are those of the run on one thread.
TEST(ParallelViewFactorRun, EveryDumpOfTheWorkersIsWrittenWhole) {
  pair_counts one;
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("CANOPY_THREADS=") + threads);
    const support::scoped_env env("CANOPY_THREADS", threads);
    rundir d;
    put_dense_leaves(d, 300);
    const run_result r = d.scanopy("-size 120");
    ASSERT_EQ(r.status, 0) << r.err;
    int dumps = 0;
    const pair_counts sums = dump_sums(d, dumps);
    if (std::string(threads) == "1") {
      one = sums;
      ASSERT_GT(dumps, 1) << "a dump before the last direction";
      continue;
    }
    // each worker dumped before its last direction as well as at the end
    EXPECT_GE(dumps, 5);
    EXPECT_TRUE(sums == one) << "pairs " << sums.size() << " against " << one.size();
  }
}

}  // namespace
