// "vfnum.dat": its records written and read back.

#include "foundation/vfnum_file.hpp"

#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"

namespace vfnum {

namespace {

// The record of facet i with its entry count.
textio::fixed count_record(std::int64_t i, std::int32_t count) {
  // i10, 1x, i6, 1x, 2x, i1, 1x, i9
  const int width = count > 999999 ? static_cast<int>(std::to_string(count).size()) : 6;
  // A count beyond 999999 gets a field as wide as its digits, so it is never written as asterisks.
  textio::fixed r;
  // Side is 1 for odd facets and 2 for even ones, and the polygon is (i+1)/2: facet 3 is side 1 of
  // polygon 2, facet 4 is side 2 of polygon 2.
  r.I(i, 10).X(1).I(count, width).X(1).X(2).I(i % 2 == 1 ? 1 : 2, 1).X(1).I((i + 1) / 2, 9);
  return r;
}

}  // namespace

void write_counts(const std::string& path, std::span<const std::int32_t> counts) {
  textio::writer w(path);
  const auto nfacet = static_cast<std::int64_t>(counts.size());
  for (std::int64_t i = 1; i <= nfacet; ++i)
    w.record(count_record(i, counts[static_cast<std::size_t>(i - 1)]));
  // The closing record holds only the single blank that list starts with.
  w.record(textio::list());
  w.close();
}

void read_counts(std::span<std::int32_t> counts) {
  textio::reader rd(file_name);
  const auto nfacet = static_cast<std::int64_t>(counts.size());
  for (std::int64_t i = 1; i <= nfacet; ++i) {
    std::int32_t facet = 0;
    {
      // The read is scoped so that it ends, with its four-value layout checked, before the facet
      // number is compared.
      auto r = rd.read();
      r >> facet >> counts[static_cast<std::size_t>(i - 1)];
      // Facet, count, side and polygon make the four values; side and polygon are passed over
      // without being compared.
      r.end_layout(4);
    }
    rd.require_number("facet", facet, i);
    if (counts[static_cast<std::size_t>(i - 1)] < 0) fail::stop("invalid entry count in " + file_name);
  }
  rd.require_blank_rest("the records of the " + std::to_string(nfacet) + " facets");
}

void stop_table_length(int table, bool fewer) {
  const std::string name = tables::tablename(tables::kind_table, table, 0, "stop_table_length");
  fail::stop_damaged(name + " holds " + (fewer ? "fewer" : "more") + " entries than " + file_name + " counts",
                     name);
}

void require_table_lengths(std::span<const std::int32_t> counts) {
  std::int64_t entries = 0;
  // The sum is kept in 64 bits because many 32-bit counts can add up beyond the 32-bit range.
  for (const std::int32_t v : counts) entries += v;
  if (entries == 0) return;
  for (const char* name : {"table1.000", "table2.000"})
    tables::require_table(name, "cannot open table " + std::string(name));
  for (int table = 1; table <= 2; ++table) {
    std::int64_t bytes = 0;
    tables::getsiz(tables::kind_table, table, 0, bytes);
    // Each entry takes 4 bytes: counts 3 and 5 give 8 entries and need 32 bytes, so a file of 28
    // bytes stops the run as "fewer".
    if (bytes != 4 * entries) stop_table_length(table, bytes < 4 * entries);
  }
}

}  // namespace vfnum
