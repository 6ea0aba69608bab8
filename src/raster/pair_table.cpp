// View-factor pair table: insertion, compression and dumps. Routines: `getfun`, `addq`, `compr2`,
// `dumptables`, `getnhash`, `setnhash`.

#include "raster/pair_table.hpp"

#include "foundation/file_ops.hpp"
#include "foundation/large_array.hpp"
#include "foundation/rounding.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"

namespace pairtab {

namespace {

// Free-format records of this subsystem: numbers with their counted digits.
textio::list flist() { return textio::list(textio::list::style::counted); }

}  // namespace

void getfun(std::span<std::int64_t> islot, std::int32_t npoly, std::int32_t maxpoly, std::int64_t maxcoef) {
  const std::int64_t m = maxcoef;
  const std::int32_t n = npoly;
  // cell: the table share of one pair when all N (N - 1) / 2 pairs are spread evenly
  const float cell = 2.0f * static_cast<float>(m) / (static_cast<float>(n) * (static_cast<float>(n) - 1.0f));
  textio::console(flist() << "  >>slot is " << cell);
  if (n >= 1) {  // a scene without polygons has no row to place
    islot[n] = n;
    islot[1] = 0;
  }
  for (std::int32_t i = 2; i <= n - 1; ++i) {
    const std::int64_t next = islot[i - 1] + rnd::nint64(cell * static_cast<float>(n - i - 1));
    islot[i] = next < m ? next : m;
    // keep the home position of the row's last pair (i, N) inside the table
    const std::int64_t im = islot[i] + n % (n - i);
    if (im > m) islot[i] -= im - m;
  }
  textio::console(flist() << "  >>slots assigned.");
}

void compr2(state::pair_store& t, std::int64_t maxhash, std::int64_t& hashstart) {
  textio::console(flist() << "Compressing...");
  // one backward pass: occupied entries move to the end, in order
  std::int64_t j = maxhash + 1;
  for (std::int64_t k = maxhash; k >= 1; --k) {
    if (t[k].ia != 0) {
      --j;
      t[j] = t[k];
    }
  }
  hashstart = j;
  textio::console(flist() << "number of view factors found = " << (maxhash - j + 1));
  if (j == maxhash + 1) {
    // an empty table is dumped as one token pair so that every dump holds an entry
    textio::console(flist() << "Correcting 0 view factors now..");
    t[maxhash] = {1, 2, 1};
    hashstart = maxhash;
  }
}

void dumptables(state::pair_store& t, std::int64_t maxhash, dump_kind kind, std::int64_t& hashstart,
                std::int32_t& ifile, std::int32_t& ifull) {
  const bool periodic = kind == dump_kind::periodic;
  compr2(t, maxhash, hashstart);
  if (periodic) textio::console(flist() << "dumping tables...");
  ++ifile;
  // entries hashstart..maxhash, 4 bytes each in each of the three files
  const std::int64_t count = maxhash - hashstart + 1;
  const std::int64_t nbytes = 4 * (maxhash - hashstart) + 4;
  foundation::large_array<std::int32_t> column(count, "a column of the pair-table dump");
  const state::pair_entry* packed = &t[hashstart];
  auto dump_column = [&](std::int32_t state::pair_entry::*field, int table) {
    for (std::int64_t e = 0; e < count; ++e) column[e] = packed[e].*field;
    tables::dumpf(column.data(), nbytes, tables::kind_table, table, ifile);
  };
  dump_column(&state::pair_entry::ia, 1);
  dump_column(&state::pair_entry::ja, 2);
  dump_column(&state::pair_entry::an, 3);
  if (!periodic) return;
  // the next interval starts from an empty table
  t.clear(maxhash);
  ifull = 0;
  textio::console(flist() << "dumping #" << ifile << " done");
}

std::optional<std::int32_t> fileno_count(std::int32_t ndir, std::int32_t nn, std::int32_t ifile) {
  if (ndir == 0) return ifile;
  if (ndir == nn) return nn;
  return std::nullopt;
}

void write_fileno(std::int32_t n) {
  fileops::staged result;
  textio::writer w(result.add("fileno.dat"));
  w.record(flist() << n);
  w.close();
  result.commit();
}

}  // namespace pairtab
