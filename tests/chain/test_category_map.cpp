#include "chain/category_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/textio.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"

namespace {

using support::refusal;

// Block i of a per-category file goes to entry i of "cat.rt" record 1: a
// category takes the block of its first entry, when the file counts that
// many blocks.
TEST(BlockFiling, BlockOfACategory) {
  const struct {
    std::vector<std::int32_t> listed;
    std::int32_t blocks, category, block;
  } cases[] = {
      {{2, 1, 3}, 3, 2, 1}, {{2, 1, 3}, 3, 1, 2}, {{2, 1, 3}, 2, 3, 0},  // beyond the blocks counted
      {{2, 1, 3}, 3, 4, 0},                                            // not listed
      {{3, 1, 3}, 3, 3, 1},                                            // listed twice: its first entry
      {{}, 0, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(catmap::block_of(c.listed, c.blocks, c.category), c.block) << c.category << " of " << c.blocks;
}

// The first use of each category, in polygon order, with the record that
// gives it.
TEST(BlockFiling, FirstUses) {
  const std::vector<std::int32_t> cats{2, 2, 1, 3, 1, 2};
  const std::vector<long> records{6, 6, 6, 7, 7, 7};
  const std::vector<catmap::first_use> uses = catmap::first_uses(cats, records);
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ((std::vector<std::int32_t>{uses[0].category, uses[0].polygon, uses[1].category, uses[1].polygon,
                                       uses[2].category, uses[2].polygon}),
            (std::vector<std::int32_t>{2, 1, 1, 3, 3, 4}));
  EXPECT_EQ(uses[2].record, 7);
}

class CategoryBlocks : public support::scratch_dir_test {};

// Every category of a polygon needs its block: the stop names the first
// polygon whose category has none (of every such category), the file, the
// category and the record of "cat.rt"; category 1 may be spared, and the
// result says whether a polygon of it goes without.
TEST_F(CategoryBlocks, FirstPolygonWithoutABlock) {
  const std::vector<catmap::first_use> uses{{1, 1, 6}, {3, 2, 6}, {2, 5, 7}};
  const struct {
    const char* what;
    std::vector<std::int32_t> listed;
    std::int32_t blocks;
    bool spare_first;
    std::string stop;
    bool first_without;
  } cases[] = {
      {"every category filed", {1, 2, 3}, 3, false, "", false},
      {"category 1 spared", {2, 3}, 2, true, "", true},
      {"category 1 not spared", {2, 3}, 2, false,
       "tc.in: category 1 of polygon 1 (cat.rt record 6) has no block, as record 1 of cat.rt does not list it: "
       "correct the category of polygon 1 in cat.rt to one that record 1 lists (2, 3), or delete cat.rt and "
       "run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the "
       "split runs gathered by tools/gather-split) to make it",
       false},
      // the map that optics.cat makes when two of its entries match one category: made again, it is the same
      {"category 1 not listed, two entries filed under category 3", {2, 3, 3}, 3, false,
       "tc.in: category 1 of polygon 1 (cat.rt record 6) has no block, as record 1 of cat.rt does not list it: "
       "entries 2 and 3 of optics.cat both match category 3, and none category 1: give each entry of "
       "optics.cat the optical values of one category of poly.in (those of polygon 1 for category 1), then "
       "delete cat.rt and run scanopy -size N again (N the resolution of the chain, with inf for the endless "
       "scene, or the split runs gathered by tools/gather-split) to make it",
       false},
      {"two categories beyond the blocks: the first polygon", {1, 2, 3}, 1, true,
       "tc.in record 1 counts 1 block, but category 3 of polygon 2 (cat.rt record 6) is filed under block 3 "
       "(cat.rt record 1): give tc.in one block for each of the 3 categories, in the order of optics.cat",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool first_without = false;
    EXPECT_EQ(refusal([&] {
                first_without = catmap::require_blocks("tc.in", c.blocks, c.listed, uses, c.spare_first);
              }),
              c.stop);
    if (c.stop.empty()) {
      EXPECT_EQ(first_without, c.first_without);
    }
  }
}

class CategoryMap : public support::scratch_dir_test {
 protected:
  static void write(const std::string& text) { std::ofstream("cat.rt", std::ios::binary) << text; }
};

TEST_F(CategoryMap, ReadsBackWithOrWithoutNames) {
  // categories of the polygons spread over two records
  write("  2  2  1\r\n 1  B         0.2000  0.1000\r\n 2  A         0.1000  0.0500\r\n 5\r\n 1 2 1\n 2\n 1\n");
  const catmap::map m = catmap::read(true, 5);
  EXPECT_EQ(m.mcat, 2);
  EXPECT_EQ(m.listed, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(m.number, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(m.name, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(m.n, 5);
  EXPECT_EQ(m.cats, (std::vector<std::int32_t>{1, 2, 1, 2, 1}));
  EXPECT_EQ(m.records, (std::vector<long>{5, 5, 5, 6, 7}));

  // a reader without names keeps none, and takes the same records
  const catmap::map bare = catmap::read(false, 5);
  EXPECT_EQ(bare.cats, m.cats);
  EXPECT_TRUE(bare.name.empty());

  // a category record that holds only its number, its name on the next
  // record, is refused alike with or without names: read on into the next
  // record, every later record would shift
  write("2 2 1\n1 B\n2\nA\n5\n1 2 1 2 1\n");
  for (const bool with_names : {true, false})
    EXPECT_EQ(
        refusal([&] { catmap::read(with_names, 5); }),
        "cat.rt record 3 holds the category number 2 without its name: put the name on that record, after "
        "the number, or delete cat.rt and run scanopy -size N again (N the resolution of the chain, with "
        "inf for the endless scene, or the split runs gathered by tools/gather-split) to make it")
        << with_names;
}

// A number of the map that would index past the tables stops every program
// that reads it with one line, naming the file and where the number stands.
TEST_F(CategoryMap, NumbersOutsideTheTablesStopNamingTheFile) {
  const struct {
    const char* what;
    const char* text;
    const char* stop;
  } cases[] = {
      {"more categories than the tables hold", "100\n", "cat.rt: category count 100 is out of range (0 to 99)"},
      {"a negative count", "-1\n", "cat.rt: category count -1 is out of range (0 to 99)"},
      {"an entry without a category", "2 1 0\n1 a\n2 b\n1\n1\n",
       "cat.rt: category number 0 at position 2 of record 1 is out of range (1 to 99)"},
      {"an entry beyond the tables", "2 1 100\n1 a\n2 b\n1\n1\n",
       "cat.rt: category number 100 at position 2 of record 1 is out of range (1 to 99)"},
      {"a polygon without category", "1 1\n1 a\n3\n1 0 1\n",
       "cat.rt: category 0 of polygon 2 in record 4 is out of range (1 to 99)"},
      {"a polygon category beyond the tables", "1 1\n1 a\n3\n1 1 120\n",
       "cat.rt: category 120 of polygon 3 in record 4 is out of range (1 to 99)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text);
    EXPECT_EQ(refusal([] { catmap::read(true, 3); }), c.stop);
  }
  // 99 categories, the most the tables hold, each of record 1 and of a
  // polygon: within range
  std::string most = "99";
  for (int c = 1; c <= 99; ++c) most += " " + std::to_string(c);
  most += "\n";
  for (int c = 1; c <= 99; ++c) most += std::to_string(c) + " c" + std::to_string(c) + "\n";
  most += "2\n1 99\n";
  write(most);
  EXPECT_EQ(refusal([] { catmap::read(true, 2); }), "");
  const catmap::map full = catmap::read(false, 2);
  EXPECT_EQ(full.mcat, 99);
  EXPECT_EQ(full.listed.back(), 99);
  EXPECT_EQ(full.cats, (std::vector<std::int32_t>{1, 99}));
  // the record of polygon categories is bounded by the scene's polygon
  // count, whatever count the map claims
  std::string huge = "1 1\n1 a\n2000000000\n";
  huge += std::string(textio::record_limit_for(3) + 16, '1') + "\n";
  write(huge);
  const fail::run_end e = support::raised([] { catmap::read(true, 3); });
  EXPECT_NE(e.status, 0);
  EXPECT_NE(e.message.find("cat.rt"), std::string::npos) << e.message;
  EXPECT_NE(e.message.find("record 4"), std::string::npos) << e.message;
  // too few categories: the map holds no more and no fewer than its count
  write("2 1 2\n1 a\n2 b\n3\n1 2\n");
  EXPECT_EQ(refusal([] { catmap::read(true, 3); }).rfind(
                "cat.rt record 4 holds the polygon count 3, but 2 polygon categories follow it", 0),
            0u);
}

// The categories named by a word: a prefix match over the length of the
// word, on the name as its 10-character field holds it, giving positions
// among the category records (not their numbers).
TEST_F(CategoryMap, NamedCategoriesByPrefix) {
  write(" 5 3 1 2 4 5\r\n 3 soil\r\n 1 leaf\r\n 7 soil2\r\n 2 lea\r\n 9 leafy\r\n 1\r\n 1\r\n");
  const catmap::map m = catmap::read(true, 1);
  const struct {
    const char* name;
    std::vector<int> order;
  } cases[] = {
      {"soil", {1, 3}},  // positions, not the numbers 3 and 7
      {"leaf", {2, 5}},  // "lea" is too short to match
      {"stem", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(catmap::getcat(m, c.name), c.order) << c.name;

  write("2 1 2\n1 abcdefghijXYZ\n2 abcdefghi\n1\n1\n");
  EXPECT_EQ(catmap::getcat(catmap::read(true, 1), "abcdefghij"), (std::vector<int>{1}));
  EXPECT_EQ(refusal([&] { catmap::getcat(m, "abcdefghijk"); }), "insufficient char. length in {getcat} routine ");
}

// A missing map is an unchecked failure (status 255), as every input file.
TEST_F(CategoryMap, MissingFileIsUncheckedFailure) {
  const fail::run_end e = support::raised([] { catmap::read(true, 1); });
  EXPECT_EQ(e.status, 255);
}

// Block i of a per-category file is filed under the category of entry i of
// record 1: a reader stops on a block without one, or one beyond its table.
TEST(BlockFiling, BlockGoesUnderTheListedNumberWithinItsTable) {
  const std::vector<std::int32_t> listed{2, 1, 41};
  EXPECT_EQ(catmap::filed_category(listed, 1, 40, "leaf_lad.in"), 2);
  EXPECT_EQ(catmap::filed_category(listed, 2, 40, "leaf_lad.in"), 1);
  EXPECT_EQ(catmap::filed_category(listed, 3, 99, "optics.in"), 41);
  EXPECT_EQ(refusal([&] { catmap::filed_category(listed, 3, 40, "leaf_lad.in"); }),
            "leaf_lad.in: block 3 belongs to category 41, beyond the 40 categories of its table");
  for (const std::int32_t i : {4, 99, 100, 0}) {
    EXPECT_EQ(refusal([&] { catmap::filed_category(listed, i, 40, "texture.in"); }),
              "texture.in: block " + std::to_string(i) + " has no category number in record 1 of \"cat.rt\"")
        << i;
  }
  // the state's list of 99 entries, those beyond the map 0
  std::array<std::int32_t, 99> state_list{};
  state_list[0] = 3;
  EXPECT_EQ(catmap::filed_category(state_list, 1, 99, "optics.in"), 3);
  EXPECT_NE(refusal([&] { catmap::filed_category(state_list, 2, 99, "optics.in"); }), "");
  // a category takes the block of its first entry: the block filed under it
  for (std::int32_t c = 1; c <= 3; ++c) {
    const std::int32_t b = catmap::block_of(std::vector<std::int32_t>{2, 3, 1}, 3, c);
    EXPECT_EQ(catmap::category_of_block(std::vector<std::int32_t>{2, 3, 1}, b), c);
  }
}

class PolygonCategories : public support::scratch_dir_test {};

// The categories that follow the polygon count, across as many records as
// they take and blank records passed over, are exactly as many as it
// counts: one more (a blank typed into a number) or fewer (a category lost,
// a slash before the last) stops the run naming both counts and what makes
// the map again. An end-of-file mark (Ctrl-Z) closing the file is no
// category, as in the scene file.
TEST_F(PolygonCategories, AsManyAsTheCountAndNoMore) {
  const std::string remake =
      ": correct the count or the categories, or delete cat.rt and run scanopy -size N again (N the resolution "
      "of the chain, with inf for the endless scene, or the split runs gathered by tools/gather-split) to make "
      "it";
  const struct {
    const char* what;
    std::int32_t n;
    const char* rest;                // the records after the count
    std::vector<std::int32_t> cats;  // read
    std::vector<long> records;
    std::string stop;
  } cases[] = {
      {"one record", 3, " 1 2 1\r\n", {1, 2, 1}, {6, 6, 6}, ""},
      {"two records, blank records after them", 3, "1 2\n\n1\n \n", {1, 2, 1}, {6, 6, 8}, ""},
      {"a repeat count", 3, "3*2\n", {2, 2, 2}, {6, 6, 6}, ""},
      {"an end-of-file mark closing the file", 3, " 1 2 1\r\n\x1a", {1, 2, 1}, {6, 6, 6}, ""},
      {"an end-of-file mark, blank records after it", 3, "1 2 1\n \x1a \n\n", {1, 2, 1}, {6, 6, 6}, ""},
      {"no polygon", 0, "", {}, {}, ""},
      {"no polygon, an end-of-file mark", 0, "\x1a\n", {}, {}, ""},
      {"a blank typed into a number", 3, " 1 1 1 1\n", {}, {},
       "cat.rt record 5 holds the polygon count 3, but 4 polygon categories follow it" + remake},
      {"a record after the categories", 3, "1 2 1\n2 2\n", {}, {},
       "cat.rt record 5 holds the polygon count 3, but 5 polygon categories follow it" + remake},
      {"a repeat count beyond", 3, "4*2\n", {}, {},
       "cat.rt record 5 holds the polygon count 3, but 4 polygon categories follow it" + remake},
      {"a category lost", 3, "1 2\n", {}, {},
       "cat.rt record 5 holds the polygon count 3, but 2 polygon categories follow it" + remake},
      {"a slash before the last", 3, "1 2 / 1\n", {}, {},
       "cat.rt record 5 holds the polygon count 3, but 2 polygon categories follow it" + remake},
      {"none", 1, "\n", {}, {},
       "cat.rt record 5 holds the polygon count 1, but 0 polygon categories follow it" + remake},
      {"none and no polygon", 0, "2\n", {}, {},
       "cat.rt record 5 holds the polygon count 0, but 1 polygon category follows it" + remake},
      {"an end-of-file mark before a record", 3, "1 2 1\n\x1a\n2\n", {}, {},
       "cat.rt record 5 holds the polygon count 3, but 5 polygon categories follow it" + remake},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    textio::reader rd("cat.rt", "  2  1  2\n 1  soil\n 2  leaf\n\n " + std::to_string(c.n) + "\n" + c.rest);
    for (int r = 0; r < 4; ++r) rd.skip_record();
    std::int32_t n = 0;
    rd.read() >> n;
    ASSERT_EQ(n, c.n);
    catmap::polygon_categories p;
    EXPECT_EQ(refusal([&] { p = catmap::read_polygon_categories(rd, n, rd.record_no(), 3); }), c.stop);
    if (!c.stop.empty()) continue;
    EXPECT_EQ(p.cats, c.cats);
    EXPECT_EQ(p.records, c.records);
  }
}

}  // namespace
