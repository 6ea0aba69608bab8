// The stop for a polygon whose category has no block of a per-category file.

#include "chain/optics_blocks.hpp"

#include <algorithm>

#include "chain/chain_advice.hpp"
#include "foundation/run_end.hpp"

namespace blocks {

// Stops in one of two ways: the category is absent from record 1 of cat.rt, or its block lies
// beyond the count in file.
void missing_block(const std::string& file, std::int32_t blocks, std::span<const std::int32_t> listed,
                   const unfiled& u) {
  const std::string polygon = "polygon " + std::to_string(u.polygon);
  const std::string named = "category " + std::to_string(u.category) + " of " + polygon + " (cat.rt record " +
                            std::to_string(u.record) + ")";
  // A category found here is filed under the block at its position in listed.
  const auto entry = std::find(listed.begin(), listed.end(), u.category);
  if (entry == listed.end()) {
    std::string numbers;
    // The stop lists every category that record 1 names, joined by commas, as the allowed choices.
    for (const std::int32_t c : listed) numbers += (numbers.empty() ? "" : ", ") + std::to_string(c);
    fail::stop(file + ": " + named + " has no block, as record 1 of cat.rt does not list it: correct the " +
               "category of " + polygon + " in cat.rt to one that record 1 lists (" + numbers +
               "), or delete cat.rt and run " + chain::again_of("cat.rt") + " to make it");
  }
  // The block number is the 1-based position. For example, listed {1, 4, 7} with category 7 gives
  // block 3, so file counts fewer than 3 blocks.
  const auto block = entry - listed.begin() + 1;
  fail::stop(file + " record 1 counts " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
             ", but " + named + " is filed under block " + std::to_string(block) +
             " (cat.rt record 1): give " + file + " one block for each of the " +
             std::to_string(listed.size()) + " categories, in the order of optics.cat");
}

}  // namespace blocks
