// Golden outputs of the older category reader readr: the categories it
// assigns, the reflectances and transmittances it fills and its console, for
// a sequence that matches the polygon count, one that falls short and one
// that runs over.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "legacy/category_sequence_reader.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"

namespace {

class GoldenCategoryReader : public support::scratch_dir_test {};

TEST_F(GoldenCategoryReader, ThreeSequences) {
  const struct {
    const char* what;
    std::int32_t npoly;
    const char* sequence;
    const char* values;
  } runs[] = {
      {"exact", 11, "2(leaf,3(stem)) soil,bark",
       "leaf 0.1 0.2 0.3 0.4 0.5 0.4\r\nstem 0.6 0.4 0.4 0.3 0.2 0.1\r\n"
       "soil 0.05 0 0.1 0 0.15 0\r\nbark 0.2 0.01 0.25 0.02 0.3 0.03\r\nEND\r\n"},
      {"short", 7, "a 2(b,c)",
       "c 0.7 0.4 0 0 -0.1 0\r\na 0.3 0.3 0.3 0.3 0.3 0.3\r\nEND\r\nb 9 9 9 9 9 9\r\n"},
      {"over", 3, "1(2(x,y)) z", "y 0.125 0.25 0.375 0.5 0.0625 0.03125 END\r\n"},
  };
  std::string console;
  support::digest d;
  support::golden_run g;
  for (const auto& r : runs) {
    {
      std::ofstream f("ref.in", std::ios::binary);
      for (int i = 1; i <= 9; ++i) f << " header " << i << "\r\n";
      f << r.sequence << "\r\n" << r.values;
    }
    std::vector<float> rho(300, 9.0f), tau(300, 9.0f);
    std::vector<std::int8_t> cats;
    const support::outcome o =
        support::run([&] { legacy::readr(rho, tau, legacy::readr_maxcat, cats, r.npoly); });
    ASSERT_FALSE(o.end) << r.what << ": " << support::console_of(o);
    console += o.out;
    d.line(r.what).values("  cats", cats).values("  rho", rho).values("  tau", tau);
  }
  std::filesystem::remove("ref.in");  // an input of the test, not an output of the reader
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("readr"));
}

}  // namespace
