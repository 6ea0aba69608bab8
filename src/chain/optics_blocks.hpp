// The blocks of the per-category files ("optics.in", "tc.in"): block i is
// filed under entry i of the category list of "cat.rt" record 1, and every
// category of a polygon needs its block (but category 1 of "optics.in",
// which takes the optical values of the last polygon header without one).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace blocks {

// The first polygon whose category has no block.
struct unfiled {
  std::int32_t category = 0;
  std::int32_t polygon = 0;
  long record = 0;  // the record of "cat.rt" that gives its category
};

// Stops the run for u: its category is not in listed ("cat.rt" record 1), or
// is filed beyond the blocks that file counts in its record 1.
[[noreturn]] void missing_block(const std::string& file, std::int32_t blocks,
                                std::span<const std::int32_t> listed, const unfiled& u);

// What follows a range stop of the optical values of the last polygon
// header, which category 1 takes without a block of "optics.in".
inline constexpr std::string_view header_optics_remedy =
    "; category 1 has no block in optics.in and takes the optical values of this header: correct them, or "
    "give category 1 a block in optics.in";

}  // namespace blocks
