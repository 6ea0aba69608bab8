// scanopy: projects the scene along many directions; the run sequence does the work.

#include <string>
#include <vector>

#include "chain/program_end.hpp"
#include "scanopy/run_sequence.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return chain::run_program([&] { scanopy::shel(words); });
}
