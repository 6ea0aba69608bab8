// "cat.rt", the category map, as every program reads it: its head records
// (the categories of the "optics.cat" entries, the category records with
// their names), the polygon categories read to the polygon count and no
// further, the categories named by a word (`getcat`), the one rule that
// files the blocks of a per-category file under the categories, the stop
// for a polygon whose category has no block, and what makes the map again.
// The map's place in the chain (what it is made from, which run makes it,
// that it counts by its own time) is its row of the chain's table
// (chain_files.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/textio.hpp"

namespace catmap {

inline const std::string file_name = "cat.rt";

inline constexpr std::int32_t max_categories = 99;  // category numbers 1..99, and entries of record 1
inline constexpr std::size_t name_length = 10;      // characters of a category name

// The whole map.
struct map {
  std::int32_t mcat = 0;               // number of category records (record 1)
  std::vector<std::int32_t> listed;    // [i-1] category of "optics.cat" entry i = 1..mcat (record 1)
  std::vector<std::int32_t> number;    // [c-1] leading number of category record c
  std::vector<std::string> name;       // [c-1] name of category record c (when read with names)
  std::int32_t n = 0;                  // polygon count (the record after the category records)
  std::vector<std::int32_t> cats;      // [k-1] category of polygon k = 1..n
  std::vector<long> records;           // [k-1] the record that holds it
};

// Reads "cat.rt": the category count and the list of record 1 in one read,
// one read per category record (its leading number and its name, kept when
// with_names; ten characters kept), the polygon count, then the polygon
// categories (read_polygon_categories). npoly, the polygon count of
// "poly.in", bounds the length of the record of polygon categories. A
// number that would index past the tables stops the run, naming the file
// and where the number stands:
//   cat.rt: category count 100 is out of range (0 to 99)
//   cat.rt: category number 0 at position 2 of record 1 is out of range (1 to 99)
//   cat.rt: category 120 of polygon 3 in record 5 is out of range (1 to 99)
// and so does a category record without its name, whatever with_names:
//   cat.rt record 3 holds the category number 2 without its name: put the name on that record, after the
//   number, or delete cat.rt and run scanopy -size 150 again to make it
// A missing file, or a record without a readable number, is an unchecked
// failure. The polygon count is checked against the scene by each program.
map read(bool with_names, std::int32_t npoly);

// `getcat`: the positions (1-based, among the category records of a map
// read with names) of the categories whose name begins with name, over the
// length of name and case as written ("soil" also matches soil2; runs rely
// on this prefix match). A name longer than 10 characters stops the run
// with "insufficient char. length in {getcat} routine ".
std::vector<int> getcat(const map& m, std::string_view name);

// The categories of polygons 1..N and the records of the map that give them.
struct polygon_categories {
  std::vector<std::int32_t> cats;  // [k - 1] category of polygon k
  std::vector<long> records;       // [k - 1] the record that holds it
};

// Reads the categories of the n polygons that the map's polygon count (read
// from record count_record) counts: the values of the records after it,
// across as many records as they take (a record of npoly polygons may be
// long, textio::record_limit_for). The map holds no values beyond them: more
// or fewer (a blank typed into a number, a category lost) stops the run,
// naming the file and both counts, with what makes the map again:
//   cat.rt record 5 holds the polygon count 24, but 25 polygon categories follow it: correct the count or
//   the categories, or delete cat.rt and run scanopy -size 150 again to make it
// A negative count reads none and is left to the caller's check of the
// count against the scene's.
polygon_categories read_polygon_categories(textio::reader& rd, std::int32_t n, long count_record,
                                           std::int32_t npoly);

// The one rule between the blocks of a per-category file ("optics.in",
// "tc.in", "leaf_lad.in", "texture.in") and the categories: block i is
// filed under the category of entry i of listed ("cat.rt" record 1, the
// order of "optics.cat"). category_of_block gives that category, 0 for a
// block beyond the list (or an entry of 0).
std::int32_t category_of_block(std::span<const std::int32_t> listed, std::int32_t i);

// The block that category c is filed under: that of its first entry, when
// the file counts that many blocks; 0 when it has none.
std::int32_t block_of(std::span<const std::int32_t> listed, std::int32_t blocks, std::int32_t c);

// category_of_block for a reader that files block i of file into a table of
// table_size categories: a block without a category, or one whose category
// lies outside 1..table_size, ends the run naming the file:
//   <file>: block <i> has no category number in record 1 of "cat.rt"
//   <file>: block <i> belongs to category <c>, beyond the <table_size> categories of its table
std::int32_t filed_category(std::span<const std::int32_t> listed, std::int32_t i, std::int32_t table_size,
                            std::string_view file);

// The first polygon of a category, and the record of "cat.rt" that gives
// its category.
struct first_use {
  std::int32_t category = 0;
  std::int32_t polygon = 0;
  long record = 0;
};

// The first use of each category among the categories of polygons 1..N
// (cats[k - 1], given by record records[k - 1]), in polygon order.
std::vector<first_use> first_uses(std::span<const std::int32_t> cats, std::span<const long> records);

// Every category of a polygon has its block of file, which counts blocks in
// its record 1 (block_of): otherwise its polygons would be swept as black, or
// emit at 0 C. Stops the run for the first polygon (of uses, the first use of
// each category) whose category has none, naming the file, the category, the
// polygon and the record of "cat.rt" that gives it:
//   <file> record 1 counts <m> blocks, but category <c> of polygon <k> (cat.rt record <r>) is filed under
//   block <i> (cat.rt record 1): give <file> one block for each of the <n> categories, in the order of
//   optics.cat
// or, for a category that record 1 does not list,
//   <file>: category <c> of polygon <k> (cat.rt record <r>) has no block, as record 1 of cat.rt does not
//   list it: <unlisted_remedy>
// With spare_first, category 1 may go without a block (it takes the optical
// values of the last polygon header of "poly.in"): the result says whether a
// polygon of it does.
bool require_blocks(const std::string& file, std::int32_t blocks, std::span<const std::int32_t> listed,
                    std::span<const first_use> uses, bool spare_first = false);

// What follows a range stop of the optical values of the last polygon
// header, which category 1 takes without a block of "optics.in".
inline constexpr std::string_view header_optics_remedy =
    "; category 1 has no block in optics.in and takes the optical values of this header: correct them, or "
    "give category 1 a block in optics.in";

// What mends a map whose record 1 does not list category c, the category of
// polygon polygon. Where record 1 lists a category twice, two entries of
// "optics.cat" matched the optical values of one category (each entry goes
// to the first that it matches), and the map made again would be the same:
//   entries 2 and 3 of optics.cat both match category 3, and none category 2: give each entry of
//   optics.cat the optical values of one category of poly.in (those of polygon 17 for category 2), then
//   <remake_advice>
// otherwise
//   correct the category of polygon <k> in cat.rt to one that record 1 lists (<list>), or <remake_advice>
std::string unlisted_remedy(std::span<const std::int32_t> listed, std::int32_t c, std::int32_t polygon);

// What makes the map again: a map that is there is used as it stands while
// it is newer than its sources, so it goes first:
//   delete cat.rt and run <the run that makes it> to make it
std::string remake_advice();

}  // namespace catmap
