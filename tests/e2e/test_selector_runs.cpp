// A direction selector run in a directory that holds a run of all
// directions, after its merge or before it: tabjoin and fluxeq stop on what
// it leaves, on one thread and on several (where the run of all directions
// leaves several dumps), until the view factors of all directions run
// again; the chain then gives its first result again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"
#include "support/env.hpp"

namespace {

using namespace scanopy_e2e;

constexpr int nn = 12;  // directions
const std::string size = " -size 200";

// the words of the selector runs, without the selector
const std::string all_directions =
    "run scanopy -size 200 again (or the split runs gathered by tools/gather-split), then tabjoin again";
// tabjoin after the selector run of direction 1 or 5
const std::string no_count =
    "fileno.dat is missing beside the dump \"table1.001\": the dumps are those of a direction selector run "
    "(scanopy -para) or of a view-factor run that did not finish; " +
    all_directions + "\n";
// tabjoin after the selector run of the last direction, which writes "fileno.dat"
const std::string set_one =
    "fileno.dat counts 12 dump sets, but \"table1.002\" is missing: set 1 alone, as the "
    "direction selector run of the last direction (scanopy -para 12) leaves it; " +
    all_directions + "\n";
// fluxeq after the selector run of direction k, which the record names
std::string no_fd(int k) {
  return "fd.dat is missing beside pint.dat: the view factors here are those of a direction selector run "
         "(scanopy -para " +
         std::to_string(k) + " -size 200), which writes no fd.dat; " + all_directions + "\n";
}

void expect_stop(const rundir& d, const std::string& program, const std::string& err) {
  const run_result r = d.run(program, "");
  EXPECT_EQ(r.status, 1) << program << "\n" << r.err;
  EXPECT_EQ(r.err, err) << program;
}

void selector(const rundir& d, int k) {
  const run_result r = d.scanopy("-para " + std::to_string(k) + size);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(SelectorRunInRunDirectory, TabjoinAndFluxeqStopUntilAllDirectionsRunAgain) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("CANOPY_THREADS=") + threads);
    const support::scoped_env env("CANOPY_THREADS", threads);
    rundir d;
    put_example(d, "crowns");
    set_directions(d, nn);
    const std::vector<std::pair<std::string, std::string>> whole = {
        {"scanopy", size}, {"tabjoin", ""}, {"fluxeq", ""}};
    ASSERT_EQ(run_steps(d, {{"scanopy", size}, {"scanopy", "spec" + size}, {"tabjoin", ""}, {"fluxeq", ""}}),
              "");
    if (std::string(threads) != "1") {
      EXPECT_NE(d.get("fileno.dat"), "   1\r\n") << "several dumps";
    }
    const std::string want = d.get("absorbv.dat");

    // after the merge: direction 1, then the last direction
    selector(d, 1);
    expect_stop(d, "fluxeq", no_fd(1));
    expect_stop(d, "tabjoin", no_count);
    expect_stop(d, "fluxeq", no_fd(1));
    selector(d, nn);
    expect_stop(d, "tabjoin", set_one);
    expect_stop(d, "fluxeq", no_fd(nn));
    ASSERT_EQ(run_steps(d, whole), "");
    EXPECT_EQ(d.get("absorbv.dat"), want);

    // before the merge: direction 5, then the last direction
    ASSERT_EQ(run_steps(d, {{"scanopy", size}}), "");
    selector(d, 5);
    expect_stop(d, "tabjoin", no_count);
    ASSERT_EQ(run_steps(d, {{"scanopy", "spec" + size}}), "");
    expect_stop(d, "fluxeq", no_fd(5));
    selector(d, nn);
    expect_stop(d, "tabjoin", set_one);
    expect_stop(d, "fluxeq", no_fd(nn));
    ASSERT_EQ(run_steps(d, whole), "");
    EXPECT_EQ(d.get("absorbv.dat"), want);
  }
}

}  // namespace
