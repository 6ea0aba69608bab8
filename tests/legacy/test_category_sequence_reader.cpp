#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "legacy/category_sequence_reader.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace {

using support::run_child;

// rho and tau hold 3 bands of 100 categories; the 9.0 fill shows which entries readr clears.
class Readr : public support::scratch_dir_test {
 protected:
  // "ref.in" with nine header lines, the sequence as line 10, then the rest.
  static void write_ref(const std::string& seq, const std::string& rest) {
    std::ofstream f("ref.in", std::ios::binary);
    for (int i = 1; i <= 9; ++i) f << "header " << i << "\r\n";
    f << seq << "\r\n" << rest;
  }
  std::vector<float> rho = std::vector<float>(300, 9.0f), tau = std::vector<float>(300, 9.0f);
  std::vector<std::int8_t> cats;
};

TEST(Expandseq, NestedGroupsExpandInOrder) {
  struct row {
    const char* seq;
    std::vector<std::int8_t> want;
  };
  // Numbers follow first appearance in the expansion: in "2(a,3(b))" a is 1 and b is 2, giving a b
  // b b twice. In "0(a) b" a never appears, so b is 1.
  const std::vector<row> rows = {
      {"2(a,3(b))", {1, 2, 2, 2, 1, 2, 2, 2}},
      {"a b,c", {1, 2, 3}},
      {"b 2(a) b", {1, 2, 2, 1}},
      {"1(2(x,y))", {1, 2, 1, 2}},
      {"0(a) b", {1}},
  };
  for (const row& r : rows) {
    std::vector<std::int8_t> cats(r.want.size(), 0);
    // Starts with no names and nothing assigned; the vector's size is the number of polygons to
    // fill.
    legacy::category_table t{{}, cats, static_cast<std::int32_t>(cats.size()), 0};
    legacy::expandseq(t, r.seq);
    EXPECT_EQ(cats, r.want) << r.seq;
    EXPECT_EQ(t.assigned, static_cast<std::int64_t>(r.want.size())) << r.seq;
  }
}

TEST_F(Readr, ExactMatchReadsTheCategoryValues) {
  write_ref("2(a,3(b))", "a 0.1 0.2 0.3 0.4 0.5 0.4\r\nb 0.6 0.4 0.4 0.3 0.2 0.1\r\nEND\r\n");
  const auto o = support::run([&] { legacy::readr(rho, tau, 100, cats, 8); });
  ASSERT_FALSE(o.end);
  EXPECT_EQ(cats, (std::vector<std::int8_t>{1, 2, 2, 2, 1, 2, 2, 2}));
  EXPECT_EQ(o.out,
            "expanding 2(a,3(b))\n8 values assigned\n *************\n  EXACT MATCH  with number of polygons\n"
            " *************\n"
            "a:\nR (0.100000, 0.200000)\nG (0.300000, 0.400000)\nB (0.500000, 0.400000)\n"
            "b:\nR (0.600000, 0.400000)\nG (0.400000, 0.300000)\nB (0.200000, 0.100000)\n");
  // category c, band b at (c - 1) + 100 b; the rest cleared
  EXPECT_FLOAT_EQ(rho[0], 0.1f);
  // a's blue tau sits at 0 + 200; b's green rho at 1 + 100; index 2 has no category and was 9.0
  // before the call.
  EXPECT_FLOAT_EQ(tau[200], 0.4f);
  EXPECT_FLOAT_EQ(rho[1 + 100], 0.4f);
  EXPECT_FLOAT_EQ(rho[2], 0.0f);
  EXPECT_FLOAT_EQ(tau[299], 0.0f);
}

TEST_F(Readr, MismatchedCountsWarn) {
  // "x,2(y)" expands to 3 values for 5 polygons, so the last two take category 1 (x). y's red pair
  // sums to 1.1 and its blue rho is -0.1, giving two warnings.
  write_ref("x,2(y)", "y 0.7 0.4 0 0 -0.1 0\r\nEND\r\n");
  auto o = support::run([&] { legacy::readr(rho, tau, 100, cats, 5); });
  ASSERT_FALSE(o.end);
  EXPECT_NE(
      o.out.find(
          "3 values assigned\nWarning: 2 polygons were not assigned\nThey will be considered to be x\n"),
      std::string::npos);
  EXPECT_EQ(cats, (std::vector<std::int8_t>{1, 2, 2, 1, 1}));
  // a pair summing above 1 and one with a negative member
  std::size_t warnings = 0;
  for (std::size_t p = 0; (p = o.out.find("Warning: bad rho or tau detected.", p)) != std::string::npos; ++p)
    ++warnings;
  EXPECT_EQ(warnings, 2u);

  cats.clear();
  // Emptied so the result shows only this call's two polygons; the 3-value expansion is cut to
  // them.
  o = support::run([&] { legacy::readr(rho, tau, 100, cats, 2); });
  ASSERT_FALSE(o.end);
  EXPECT_NE(o.out.find("3 values assigned\nWarning: expanded length is greater by 1\n"), std::string::npos);
  EXPECT_EQ(cats, (std::vector<std::int8_t>{1, 2}));
}

TEST_F(Readr, StopsEndTheProcessWithStatusOne) {
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += "c" + std::to_string(i) + " ";
  struct row {
    std::string seq, rest;
    int maxcat;
    std::string message;
  };
  // The limits: maxcat must be 100, every row's name must appear in the sequence, "(" needs a
  // number right before it, names stop at 19 characters and categories at 99. 99999 × 99999 and
  // 999999999999 both pass 100000000.
  const std::vector<row> rows = {
      {"a", "END\r\n", 99, "readr_: MAXCAT does not match.\n"},
      {"a", "zz 0 0 0 0 0 0\r\nEND\r\n", 100, "readr_: undefined symbol \"zz\"\n"},
      {"a (b)", "END\r\n", 100, "syntax error: \"(\" must be immediately preceded by a number\n"},
      {"x2(b)", "END\r\n", 100, "syntax error: \"(\" must be immediately preceded by a number\n"},
      {"abcdefghijklmnopqrst", "END\r\n", 100, "readr_: name too long.\n"},
      {hundred, "END\r\n", 100, "readr_: too many cats.\n"},
      {"2(" + std::string(281, ',') + "a)", "END\r\n", 100, "Sequence too long.\n"},
      {"99999(99999(a))", "END\r\n", 100, "readr_: sequence expands beyond 100000000 names.\n"},
      {"999999999999(a)", "END\r\n", 100, "readr_: sequence expands beyond 100000000 names.\n"},
  };
  for (const row& r : rows) {
    write_ref(r.seq, r.rest);
    // Run in a child process so the exit status and stderr can be checked.
    const auto e = run_child([&] { legacy::readr(rho, tau, r.maxcat, cats, 1); });
    EXPECT_EQ(e.status, 1) << r.message;
    EXPECT_EQ(e.err, r.message);
  }
  std::filesystem::remove("ref.in");
  const auto e = run_child([&] { legacy::readr(rho, tau, 100, cats, 1); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "cannot open \"ref.in\"\n");
}

// The accepted edge: a 19-character name and 99 distinct names, the last numbered 99.
TEST(Expandseq, NineteenCharacterNamesAndNinetyNineCategoriesAreAccepted) {
  std::string seq(19, 'n');
  for (int i = 1; i < 99; ++i) seq += " c" + std::to_string(i);
  std::vector<std::int8_t> cats(99, 0);
  legacy::category_table t{{}, cats, 99, 0};
  legacy::expandseq(t, seq);
  EXPECT_EQ(t.names.size(), 99u);
  EXPECT_EQ(cats[98], 99);
}

}  // namespace
