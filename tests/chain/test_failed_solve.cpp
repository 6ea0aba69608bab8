#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "chain/failed_solve.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"
#include "support/workfiles.hpp"

namespace {

using support::refusal;

class FailedSolve : public support::scratch_dir_test {};

// The mark holds the lines of the solver's stop as written: the reflectance
// run's stop gives them, the first after the file it refuses, the last
// followed by fluxeq to run again with the "-sza" of the chain's direct sun.
// A mark without lines still refuses; radiosities without the mark, or a
// mark without the radiosities (a solve killed before they appeared), pass
// this check.
TEST_F(FailedSolve, MarkedRadiositiesAreRefusedWithTheSolversLines) {
  const std::string limit =
      "band 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there";
  const std::string diverging =
      "band 1: diverging, the largest residual of the last sweep is more than 10 times that of the first; "
      "lower "
      "the relaxation factor of ref.in record 5 toward 1";
  const std::string lead = "radflux.dat is of a failed solve (fluxeq ended with status 1";
  const struct {
    const char* what;
    std::vector<std::string> records;  // of runwords.dat
    std::vector<std::string> present;  // files of the directory
    std::string lines;                 // of the mark as fluxeq writes it ("": none)
    const char* by_hand;               // or a mark of this text, written by hand
    std::string stop;
  } cases[] = {
      {"one kind of failed band",
       {},
       {"radflux.dat"},
       limit,
       nullptr,
       lead + "): " + limit + ", then run fluxeq again"},
      {"two kinds, a direct sun of -sza 40",
       {"solar-direct endless [] scanopy inf spec -sza 40 -size 150"},
       {"radflux.dat"},
       diverging + "\n" + limit,
       nullptr,
       lead + "): " + diverging + "\n" + limit + ", then run fluxeq -sza 40 again"},
      {"a mark without lines",
       {},
       {"radflux.dat"},
       "",
       " \r\n",
       lead + "; fluxfail.dat names no band): run fluxeq again"},
      {"no mark", {}, {"radflux.dat"}, "", nullptr, ""},
      {"no radiosities", {}, {}, limit, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::lay_out_runs(c.records, c.present);
    if (!c.lines.empty()) chain::mark_failed_solve(c.lines);
    if (c.by_hand) std::ofstream(chain::failed_solve_file, std::ios::binary) << c.by_hand;
    EXPECT_EQ(refusal([] { chain::require_solved("radflux.dat"); }), c.stop);
  }
  // as written: one line a record; cleared with no trace
  support::lay_out_runs({}, {});
  chain::mark_failed_solve(diverging + "\n" + limit);
  EXPECT_EQ(support::file_records(chain::failed_solve_file), (std::vector<std::string>{diverging, limit}));
  chain::clear_failed_solve();
  EXPECT_EQ(support::files_here(), std::set<std::string>{});
  chain::clear_failed_solve();  // none there: no error
}

}  // namespace
