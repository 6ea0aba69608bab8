// tabjoin: merges the pair-table dumps of a view-factor run into the merged
// view-factor table and "vfnum.dat".
#include <string>
#include <vector>

#include "chain/program_end.hpp"
#include "merger/merge_driver.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return chain::run_program([&] { merger::shellme(words); });
}
