// "cat.rt": the blocks its categories are filed under, and what makes it
// again.

#include "chain/category_map.hpp"

#include <algorithm>

#include "chain/chain_advice.hpp"
#include "foundation/run_end.hpp"

namespace catmap {

namespace {

// The stop for u, whose category has no block of file.
[[noreturn]] void missing_block(const std::string& file, std::int32_t blocks, std::span<const std::int32_t> listed,
                                const first_use& u) {
  const std::string polygon = "polygon " + std::to_string(u.polygon);
  const std::string named = "category " + std::to_string(u.category) + " of " + polygon + " (cat.rt record " +
                            std::to_string(u.record) + ")";
  const auto entry = std::find(listed.begin(), listed.end(), u.category);
  if (entry == listed.end()) {
    std::string numbers;
    for (const std::int32_t c : listed) numbers += (numbers.empty() ? "" : ", ") + std::to_string(c);
    fail::stop(file + ": " + named + " has no block, as record 1 of cat.rt does not list it: correct the " +
               "category of " + polygon + " in cat.rt to one that record 1 lists (" + numbers + "), or " +
               remake_advice());
  }
  const auto block = entry - listed.begin() + 1;
  fail::stop(file + " record 1 counts " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
             ", but " + named + " is filed under block " + std::to_string(block) +
             " (cat.rt record 1): give " + file + " one block for each of the " +
             std::to_string(listed.size()) + " categories, in the order of optics.cat");
}

}  // namespace

std::int32_t block_of(std::span<const std::int32_t> listed, std::int32_t blocks, std::int32_t c) {
  const auto entry = std::find(listed.begin(), listed.end(), c);
  const auto block = static_cast<std::int32_t>(entry - listed.begin()) + 1;
  return entry != listed.end() && block <= blocks ? block : 0;
}

std::vector<first_use> first_uses(std::span<const std::int32_t> cats, std::span<const long> records) {
  std::vector<first_use> uses;
  std::vector<bool> seen;  // [c] category c met (the numbers of a map read back are small)
  for (std::size_t k = 0; k < cats.size(); ++k) {
    const auto c = static_cast<std::size_t>(std::max(cats[k], 0));
    if (c >= seen.size()) seen.resize(c + 1, false);
    if (seen[c]) continue;
    seen[c] = true;
    uses.push_back({cats[k], static_cast<std::int32_t>(k + 1), records[k]});
  }
  return uses;
}

bool require_blocks(const std::string& file, std::int32_t blocks, std::span<const std::int32_t> listed,
                    std::span<const first_use> uses, bool spare_first) {
  bool first_without = false;
  for (const first_use& u : uses) {
    if (block_of(listed, blocks, u.category) != 0) continue;
    if (spare_first && u.category == 1) {
      first_without = true;
      continue;
    }
    missing_block(file, blocks, listed, u);
  }
  return first_without;
}

std::string remake_advice() { return "delete cat.rt and run " + chain::again_of(file_name) + " to make it"; }

polygon_categories read_polygon_categories(textio::reader& rd, std::int32_t n, long count_record,
                                           std::int32_t npoly) {
  polygon_categories p;
  if (n < 0) return p;
  // the bound of the category record comes from the scene, not from the count
  // the map claims for itself
  rd.set_record_limit(textio::record_limit_for(npoly));
  std::int64_t found = 0;  // the categories the map holds
  if (!rd.only_blank_left()) {
    // one read across as many records as they take
    auto st = rd.read();
    for (; found < n && st.more(); ++found) {
      std::int32_t c = 0;
      st >> c;
      p.cats.push_back(c);
      p.records.push_back(rd.record_no());
    }
    if (found == n) found += st.words_to_end();
  }
  if (found != n)
    fail::stop(file_name + " record " + std::to_string(count_record) + " holds the polygon count " +
               std::to_string(n) + ", but " + std::to_string(found) +
               (found == 1 ? " polygon category follows" : " polygon categories follow") +
               " it: correct the count or the categories, or " + remake_advice());
  return p;
}

}  // namespace catmap
