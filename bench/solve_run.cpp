// A whole fluxeq run in the working directory with the merged table read in
// chunks of at most the given number of entries (0: the size the run takes
// itself, 2000 per polygon): the chunked whole-run row of bench/solve_bench.sh.
//
//   solve_run <chunk entries> [fluxeq words ...]
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "chain/program_end.hpp"
#include "solver/solver_driver.hpp"

int main(int argc, char** argv) {
  const long long chunk = argc > 1 ? std::atoll(argv[1]) : 0;
  const std::vector<std::string> words(argv + std::min(argc, 2), argv + argc);
  return chain::run_program([&] { solver::shellso(words, chunk); });
}
