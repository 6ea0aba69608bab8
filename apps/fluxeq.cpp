// fluxeq: solves the radiosity equations of a scene band by band and writes
// the radiosity files and flux products into the working directory.
#include <string>
#include <vector>

#include "chain/program_end.hpp"
#include "solver/solver_driver.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return chain::run_program([&] { solver::shellso(words); });
}
