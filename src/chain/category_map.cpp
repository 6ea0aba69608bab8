// "cat.rt": its reader, the categories named by a word, the blocks its
// categories are filed under, and what makes it again.

#include "chain/category_map.hpp"

#include <algorithm>
#include <limits>

#include "chain/chain_advice.hpp"
#include "foundation/run_end.hpp"

namespace catmap {

namespace {

// A category number of the map that indexes the per-category tables.
bool in_tables(std::int32_t c) { return c >= 1 && c <= max_categories; }

// The stop for u, whose category has no block of file.
[[noreturn]] void missing_block(const std::string& file, std::int32_t blocks, std::span<const std::int32_t> listed,
                                const first_use& u) {
  const std::string polygon = "polygon " + std::to_string(u.polygon);
  const std::string named = "category " + std::to_string(u.category) + " of " + polygon + " (cat.rt record " +
                            std::to_string(u.record) + ")";
  const auto entry = std::find(listed.begin(), listed.end(), u.category);
  if (entry == listed.end())
    fail::stop(file + ": " + named + " has no block, as record 1 of cat.rt does not list it: " +
               unlisted_remedy(listed, u.category, u.polygon));
  const auto block = entry - listed.begin() + 1;
  fail::stop(file + " record 1 counts " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
             ", but " + named + " is filed under block " + std::to_string(block) +
             " (cat.rt record 1): give " + file + " one block for each of the " +
             std::to_string(listed.size()) + " categories, in the order of optics.cat");
}

}  // namespace

std::int32_t category_of_block(std::span<const std::int32_t> listed, std::int32_t i) {
  return i >= 1 && static_cast<std::size_t>(i) <= listed.size() ? listed[static_cast<std::size_t>(i - 1)] : 0;
}

std::int32_t block_of(std::span<const std::int32_t> listed, std::int32_t blocks, std::int32_t c) {
  // the first block filed under c, among those the file counts
  const auto last = std::min<std::size_t>(listed.size(), static_cast<std::size_t>(std::max(blocks, 0)));
  for (std::size_t i = 1; i <= last; ++i)
    if (category_of_block(listed, static_cast<std::int32_t>(i)) == c) return static_cast<std::int32_t>(i);
  return 0;
}

std::int32_t filed_category(std::span<const std::int32_t> listed, std::int32_t i, std::int32_t table_size,
                            std::string_view file) {
  const std::int32_t c = category_of_block(listed, i);
  if (c == 0)
    fail::stop(std::string(file) + ": block " + std::to_string(i) +
               " has no category number in record 1 of \"cat.rt\"");
  if (c < 1 || c > table_size)
    fail::stop(std::string(file) + ": block " + std::to_string(i) + " belongs to category " + std::to_string(c) +
               ", beyond the " + std::to_string(table_size) + " categories of its table");
  return c;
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

std::string unlisted_remedy(std::span<const std::int32_t> listed, std::int32_t c, std::int32_t polygon) {
  // two entries filed under one category: the scene reader files each entry
  // under the first category whose optical values it matches
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] == 0) continue;
    const auto again = std::find(listed.begin() + static_cast<std::ptrdiff_t>(i) + 1, listed.end(), listed[i]);
    if (again == listed.end()) continue;
    return "entries " + std::to_string(i + 1) + " and " + std::to_string(again - listed.begin() + 1) +
           " of optics.cat both match category " + std::to_string(listed[i]) + ", and none category " +
           std::to_string(c) + ": give each entry of optics.cat the optical values of one category of poly.in " +
           "(those of polygon " + std::to_string(polygon) + " for category " + std::to_string(c) + "), then " +
           remake_advice();
  }
  std::string numbers;
  for (const std::int32_t n : listed) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
  return "correct the category of polygon " + std::to_string(polygon) + " in cat.rt to one that record 1 lists (" +
         numbers + "), or " + remake_advice();
}

std::string remake_advice() { return "delete cat.rt and run " + chain::again_of(file_name) + " to make it"; }

map read(bool with_names, std::int32_t npoly) {
  textio::reader rd(file_name);
  map m;
  {
    // the count and the list of the optics.cat entries in one read
    auto st = rd.read();
    st >> m.mcat;
    if (m.mcat < 0 || m.mcat > max_categories)
      fail::stop(file_name + ": category count " + std::to_string(m.mcat) + " is out of range (0 to " +
                 std::to_string(max_categories) + ")");
    m.listed.assign(static_cast<std::size_t>(m.mcat), 0);
    st >> std::span<std::int32_t>(m.listed);
  }
  for (std::int32_t i = 1; i <= m.mcat; ++i) {
    const std::int32_t c = m.listed[static_cast<std::size_t>(i - 1)];
    if (!in_tables(c))
      fail::stop(file_name + ": category number " + std::to_string(c) + " at position " + std::to_string(i) +
                 " of record 1 is out of range (1 to " + std::to_string(max_categories) + ")");
  }
  // the category records: the leading number, and the name on the same
  // record (a read that went on into the next record for the name would take
  // the next category's record for it, and shift every record after it)
  for (std::int32_t c = 1; c <= m.mcat; ++c) {
    std::int32_t num = 0;
    std::string nm;
    auto st = rd.read();
    const long record = rd.record_no();
    st >> num >> nm;
    if (rd.record_no() != record)
      fail::stop(file_name + " record " + std::to_string(record) + " holds the category number " +
                 std::to_string(num) +
                 " without its name: put the name on that record, after the number, or " + remake_advice());
    m.number.push_back(num);
    if (with_names) m.name.push_back(nm);
  }
  rd.read() >> m.n;
  // the polygon categories, as many as the count and no more
  polygon_categories p = read_polygon_categories(rd, m.n, rd.record_no(), npoly);
  for (std::size_t k = 0; k < p.cats.size(); ++k) {
    const std::int32_t c = p.cats[k];
    if (!in_tables(c))
      fail::stop(file_name + ": category " + std::to_string(c) + " of polygon " + std::to_string(k + 1) +
                 " in record " + std::to_string(p.records[k]) + " is out of range (1 to " +
                 std::to_string(max_categories) + ")");
  }
  m.cats = std::move(p.cats);
  m.records = std::move(p.records);
  return m;
}

std::vector<int> getcat(const map& m, std::string_view name) {
  if (name.size() > name_length) fail::stop("insufficient char. length in {getcat} routine ");
  std::vector<int> order;
  for (std::size_t i = 0; i < m.name.size(); ++i) {
    // the name as its 10-character field holds it, compared over the length
    // of the name asked for: "leaf" also matches an entry named leafy
    const std::string field = textio::padded(m.name[i], name_length);
    if (field.compare(0, name.size(), name) == 0) order.push_back(static_cast<int>(i + 1));
  }
  return order;
}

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
    // (a sum beyond 64 bits is as many as they hold: no file comes near it)
    if (found == n && __builtin_add_overflow(found, st.words_to_end(), &found))
      found = std::numeric_limits<std::int64_t>::max();
  }
  if (found != n)
    fail::stop(file_name + " record " + std::to_string(count_record) + " holds the polygon count " +
               std::to_string(n) + ", but " + std::to_string(found) +
               (found == 1 ? " polygon category follows" : " polygon categories follow") +
               " it: correct the count or the categories, or " + remake_advice());
  return p;
}

}  // namespace catmap
