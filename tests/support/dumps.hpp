// Pair-table dumps of a view-factor run read back through the table-file
// layer, for tests: the three parallel table files of one dump set in the
// current directory as a list of (first id, second id, pixel count).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/table_files.hpp"

namespace support {

struct pair_entry {
  std::int32_t i, j, count;
  bool operator==(const pair_entry&) const = default;
};

// The entries of dump set `index` ("table1.<index>" .. "table3.<index>").
inline std::vector<pair_entry> read_dump(int index) {
  std::int64_t size = 0;
  tables::getsiz(tables::kind_table, 1, index, size);
  const std::int64_t n = size / 4;
  std::vector<std::int32_t> t1(n), t2(n), t3(n);
  bool big = false;
  std::int64_t got = 0;
  tables::readfi(t1.data(), size, tables::kind_table, 1, index, got, big, true);
  tables::readfi(t2.data(), size, tables::kind_table, 2, index, got, big, true);
  tables::readfi(t3.data(), size, tables::kind_table, 3, index, got, big, true);
  std::vector<pair_entry> v;
  for (std::int64_t e = 0; e < n; ++e) v.push_back({t1[e], t2[e], t3[e]});
  return v;
}

}  // namespace support
