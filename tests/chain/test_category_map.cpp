#include "chain/category_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/refusal.hpp"
#include "support/scratch.hpp"

namespace {

using support::refusal;

// Block i of a per-category file goes to entry i of "cat.rt" record 1: a
// category takes the block of its first entry, when the file counts that
// many blocks.
TEST(CategoryMap, BlockOfACategory) {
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
TEST(CategoryMap, FirstUses) {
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

}  // namespace
