// View-factor runs of scanopy on several threads against one thread, merged
// by tabjoin: the merged table, "vfnum.dat" and the sums "fd.dat",
// "pint.dat", "vfsc.dat" byte for byte, on scenes with crowns of sub-leaves
// or points, trunks, leaf layers, far patches, polygons outside the picture,
// finite and infinite.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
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

}  // namespace
