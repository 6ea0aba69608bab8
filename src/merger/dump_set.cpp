// The dump set and the merged table in the working directory. Routines:
// `read_dump_count`, `check_dump_set`, `check_dump_files`, `check_dump_values`,
// `stop_bad_entry`, `stop_unequal_dump`.

#include "merger/dump_set.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chain/chain_advice.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "foundation/vfnum_file.hpp"
#include "foundation/workers.hpp"
#include "merger/dump_presort.hpp"

namespace merger {

namespace {

using textio::console;
using textio::list;

constexpr std::int64_t count_max = std::numeric_limits<std::int32_t>::max();  // largest pixel count
constexpr std::int64_t chunk_entries = std::int64_t{1} << 16;  // entries of one dump read at a time

const std::string fileno_name = "fileno.dat";
const std::string merged_table =
    "\"table1.000\", \"table2.000\" and \"vfnum.dat\" hold the complete merged table";

bool exists(const std::string& name) { return textio::reader::exists(name); }

std::string dump_name(int table, std::int32_t index) {
  return tables::tablename(tables::kind_table, table, index, "check_dump_set");
}

// The merged table as the end of a merge leaves it: "vfnum.dat" (written
// last) beside "table1.000" and "table2.000", and no "table3.000" (renamed
// onto "table2.000" at the end).
bool merged_table_complete() {
  return exists(vfnum::file_name) && exists(dump_name(1, 0)) && exists(dump_name(2, 0)) &&
         !exists(dump_name(3, 0));
}

// The merged table is taken for complete only when its counts read back
// whole and each file of the table holds the entries they add up to, as
// fluxeq reads them: otherwise the read ends the run, naming the file
// (the program adds the runs that make the table again).
void require_table_whole(std::int32_t npoly) {
  std::vector<std::int32_t> counts(2 * static_cast<std::size_t>(npoly));
  vfnum::read_counts(counts);
  vfnum::require_table_lengths(counts);
}

// "table1.008", "table2.008" and "table3.008": the three files of dump i.
std::string dump_files(std::int32_t i) {
  return "\"" + dump_name(1, i) + "\", \"" + dump_name(2, i) + "\" and \"" + dump_name(3, i) + "\"";
}

// The dump number of a file name "table<t>.<nnn>" (t 1 to 3), or -1 for
// another name; an index too long for 64 bits counts as the largest.
std::int64_t dump_index(const std::string& name) {
  if (!tables::is_table_name(name, tables::kind_table) || name[5] < '1' || name[5] > '3') return -1;
  std::int64_t index = 0;
  const auto r = std::from_chars(name.data() + 7, name.data() + name.size(), index);
  return r.ec == std::errc::result_out_of_range ? std::numeric_limits<std::int64_t>::max() : index;
}

// Names of files in order: "a", "a and b", "a, b and c"; more than three
// as "a to z (n files)".
std::string file_list(const std::vector<std::string>& names) {
  if (names.size() > 3)
    return "\"" + names.front() + "\" to \"" + names.back() + "\" (" + std::to_string(names.size()) +
           " files)";
  std::vector<std::string> quoted;
  for (const std::string& n : names) quoted.push_back("\"" + n + "\"");
  return textio::joined(quoted);
}

// Stops the run when dump files lie beyond the ifile sets that
// "fileno.dat" counts.
void check_beyond_count(std::int32_t ifile) {
  std::vector<std::pair<std::int64_t, std::string>> beyond;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    if (const std::int64_t i = dump_index(name); i > ifile) beyond.emplace_back(i, std::move(name));
  }
  if (beyond.empty()) return;
  std::sort(beyond.begin(), beyond.end());
  std::vector<std::string> names;
  for (auto& b : beyond) names.push_back(std::move(b.second));
  fail::stop(fileno_name + " counts " + std::to_string(ifile) + (ifile == 1 ? " dump set" : " dump sets") +
             ", but the directory holds dump files beyond it: " + file_list(names) +
             "; a merge would leave their pairs out; " + chain::all_directions_remedy());
}

// One dump read in chunks: the entries of a chunk, table by table, as many
// as the largest dump holds up to chunk_entries (small dumps need no large
// buffers cleared for them).
struct chunk {
  explicit chunk(std::int64_t n)
      : entries(n),
        a(n, "the dump check's buffer"),
        b(n, "the dump check's buffer"),
        c(n, "the dump check's buffer") {}
  std::int64_t entries;
  foundation::large_array<std::int32_t> a, b, c;
};

// The entries of dumps 1 to ifile: those of the largest and of all.
struct dump_entries {
  std::int64_t largest = 1;
  std::int64_t total = 0;
};
dump_entries entries_of(std::int32_t ifile) {
  dump_entries n;
  for (std::int32_t i = 1; i <= ifile; ++i) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(dump_name(1, i), ec);
    if (ec) continue;
    n.largest = std::max<std::int64_t>(n.largest, static_cast<std::int64_t>(bytes / 4));
    n.total += static_cast<std::int64_t>(bytes / 4);
  }
  return n;
}

// Reads dump i chunk by chunk into p and hands each chunk to use(first
// entry (0-based), entries).
template <class Use>
void read_chunks(std::int32_t i, chunk& p, Use use) {
  tables::handleset h;
  std::int64_t first = 0;
  for (;;) {
    std::int64_t got = 0;
    tables::readht(3, {p.a.data(), p.b.data(), p.c.data(), nullptr}, p.entries * 4, tables::kind_table, i, h,
                   got);
    if (got <= 0) return;
    use(first, got / 4);
    first += got / 4;
    if (!h.is_open()) return;
  }
}

// Interleaved facet number of a signed polygon id: 2p - 1 for side 1, 2p
// for side 2 (1-based), as the merge makes the viewing facets.
std::int64_t facet_of(std::int32_t id) { return id > 0 ? 2 * std::int64_t{id} - 1 : -2 * std::int64_t{id}; }

// Where a dump entry lies: its dump and its entry (1-based).
struct entry_at {
  std::int32_t dump = 0;
  std::int64_t entry = 0;
};

// "entry 2 of "table3.002"": the pixel count of an entry.
std::string count_at(const entry_at& at) {
  return "entry " + std::to_string(at.entry) + " of \"" + dump_name(3, at.dump) + "\"";
}

// The stop for the pair (a, b) whose pixel counts, summed over the dumps,
// pass the 32-bit range at entry `passes`; the largest of them, `largest`,
// lies at entry `at_largest`.
[[noreturn]] void stop_overflow(std::int32_t a, std::int32_t b, const entry_at& passes, std::int32_t largest,
                                const entry_at& at_largest) {
  fail::stop(
      "overflow\nthe pixel counts of the pair (" + std::to_string(a) + ", " + std::to_string(b) + ") pass " +
      std::to_string(count_max) + " in their sum at " + count_at(passes) + "; the largest, " +
      std::to_string(largest) + ", is " + count_at(at_largest) +
      ": a dump is damaged, or the pair is seen in more pixels than a count holds (then lower -size or "
      "the number of directions); " +
      chain::all_directions_remedy());
}

// Every file of dump sets 1..ifile is there.
bool all_dumps(std::int32_t ifile) {
  for (std::int32_t i = 1; i <= ifile; ++i)
    for (int t = 1; t <= 3; ++t)
      if (!exists(dump_name(t, i))) return false;
  return true;
}

}  // namespace

std::int32_t read_dump_count() {
  if (!exists(fileno_name))
    for (int t = 1; t <= 3; ++t) {
      const std::string dump = dump_name(t, 1);
      if (exists(dump))
        fail::stop(fileno_name + " is missing beside the dump \"" + dump +
                   "\": the dumps are those of a direction selector run (scanopy -para) or of a view-factor "
                   "run that did not finish; " +
                   chain::all_directions_remedy());
    }
  // without any dump the reader's failure names the missing file and its command
  textio::reader rd(fileno_name);
  std::int32_t ifile = 0;
  // one record, the count, as the view-factor run writes it: " 2"
  auto count = rd.read();
  count >> ifile;
  count.end_layout(1);
  return ifile;
}

void check_dump_set(std::int32_t ifile, bool skip, std::int32_t max_dumps, std::int32_t npoly) {
  if (ifile < 1 || ifile > max_dumps) return;
  // set 1 alone of several: what the last direction's selector run leaves
  if (ifile > 1 && exists(dump_name(1, 1)) && !exists(dump_name(1, 2)))
    fail::stop(
        fileno_name + " counts " + std::to_string(ifile) + " dump sets, but \"" + dump_name(1, 2) +
        "\" is missing: set 1 alone, as the direction selector run of the last direction (scanopy -para " +
        std::to_string(ifile) + ") leaves it; " + chain::all_directions_remedy());
  if (skip) {
    if (merged_table_complete()) {
      require_table_whole(npoly);
      fail::stop_normal(
          merged_table +
          ": tabjoin skip has nothing to count (it finishes a merge stopped once \"table1.000\" to "
          "\"table3.000\" were complete)");
    }
    return;
  }
  // the merge reads the sets that the count names, and would leave others out
  check_beyond_count(ifile);
  // a merge of this set ended (its "vfnum.dat" is newer than the count) and
  // deleted the dumps
  if (merged_table_complete() && fileops::newer_input(vfnum::file_name, {fileno_name}).empty() &&
      !all_dumps(ifile)) {
    require_table_whole(npoly);
    fail::stop_normal("The dumps are merged already: " + merged_table +
                      "; a new merge needs a new view-factor run");
  }
}

void check_dump_values(const sharedef& sd, std::int32_t ifile) {
  const std::int32_t npoly = sd.maxpoly;
  const std::int64_t nfacet = 2 * std::int64_t{npoly};
  // Pixel counts of each facet over its pairs, both ways, held at 2^31 once
  // past the 32-bit range: no pair of a facet below it can overflow.
  constexpr std::uint32_t past = std::uint32_t{1} << 31;
  const std::string per_polygon = " (" + std::to_string(npoly) + " polygons of \"poly.in\")";

  // ids and counts, and the facet sums: the dumps side by side, each worker
  // with its own buffers and sums; the first bad entry in dump order stops
  // the run, as on one thread
  struct worker {
    explicit worker(std::int64_t entries) : p(entries) {}
    chunk p;
    foundation::large_array<std::uint32_t> sum;
  };
  // a chunk holds the largest dump, up to chunk_entries; dumps that fit in
  // one chunk together are read on one thread, which costs less than
  // starting more
  const dump_entries n = entries_of(ifile);
  const std::int64_t entries = std::min(n.largest, chunk_entries);
  const std::int64_t threads = n.total <= chunk_entries ? 1 : std::min<std::int64_t>(sd.threads, ifile);
  const std::uint64_t per_worker =
      3 * static_cast<std::uint64_t>(entries) * 4 + static_cast<std::uint64_t>(nfacet) * 4;
  const int nworkers = workers::fit_in_memory(static_cast<int>(threads), per_worker, "the dump check");
  std::vector<worker> pool;
  pool.reserve(static_cast<std::size_t>(nworkers));
  for (int w = 0; w < nworkers; ++w) pool.emplace_back(entries);
  for (worker& w : pool) w.sum.allocate(nfacet, "the dump check's facet sums" + per_polygon);
  workers::for_each_in_order(ifile, nworkers, [&](std::int64_t item, int id) {
    worker& w = pool[static_cast<std::size_t>(id)];
    const auto i = static_cast<std::int32_t>(item + 1);
    const std::int32_t *a = w.p.a.data(), *b = w.p.b.data(), *c = w.p.c.data();
    std::uint32_t* sum = w.sum.data();
    read_chunks(i, w.p, [&](std::int64_t first, std::int64_t n) {
      // the placeholder of an empty pair table is no pair
      if (first == 0 && placeholder_dump(npoly, n, a[0], b[0], c[0])) return;
      for (std::int64_t k = 0; k < n; ++k) {
        if (!entry_ok(npoly, a[k], b[k], c[k])) {
          // the id check of the merge names a viewing id beyond the count first
          if (a[k] != 0 && std::llabs(a[k]) > npoly) {
            console(list() << overflow_line << a[k]);
            console(list() << unreasonable_line);
          }
          stop_bad_entry(npoly, i, first + k + 1, a[k], b[k], c[k]);
        }
        for (const std::int64_t f : {facet_of(a[k]), facet_of(b[k])}) {
          const std::uint64_t total = std::uint64_t{sum[f - 1]} + static_cast<std::uint32_t>(c[k]);
          sum[f - 1] = total >= past ? past : static_cast<std::uint32_t>(total);
        }
      }
    });
  });
  // the workers' sums into the first
  std::uint32_t* sum = pool[0].sum.data();
  bool any_past = false;
  for (std::int64_t f = 0; f < nfacet; ++f) {
    std::uint64_t total = sum[f];
    for (std::size_t w = 1; w < pool.size(); ++w) total += pool[w].sum[f];
    sum[f] = total >= past ? past : static_cast<std::uint32_t>(total);
    any_past = any_past || sum[f] == past;
  }
  if (!any_past) return;

  // Exact sums of the pairs of two facets past the range, each pair as the
  // merge sums it: its entries in both orders, a self pair twice, the pairs
  // that the edge-on filter drops left out. The dumps side by side first,
  // each worker with sums of its own; only where a sum passes the range are
  // they read again in dump order, to name the entry at which it passes.
  const float bound = edge_on_bound();
  const auto pair_key = [&](std::int32_t ia, std::int32_t ja, std::uint64_t& key) {
    const std::int64_t u = facet_of(ia), v = facet_of(ja);
    if (sum[u - 1] != past || sum[v - 1] != past) return false;
    if (!keeps_pair(sd, std::llabs(ia), std::llabs(ja), bound)) return false;
    key = static_cast<std::uint64_t>(std::min(u, v)) << 32 | std::max(u, v);
    return true;
  };
  std::vector<std::unordered_map<std::uint64_t, std::int64_t>> totals(pool.size());
  workers::for_each_in_order(ifile, nworkers, [&](std::int64_t item, int id) {
    worker& w = pool[static_cast<std::size_t>(id)];
    std::unordered_map<std::uint64_t, std::int64_t>& mine = totals[static_cast<std::size_t>(id)];
    const auto i = static_cast<std::int32_t>(item + 1);
    const std::int32_t *a = w.p.a.data(), *b = w.p.b.data(), *c = w.p.c.data();
    read_chunks(i, w.p, [&](std::int64_t first, std::int64_t n) {
      if (first == 0 && placeholder_dump(npoly, n, a[0], b[0], c[0])) return;
      std::uint64_t key = 0;
      for (std::int64_t k = 0; k < n; ++k)
        if (pair_key(a[k], b[k], key)) mine[key] += a[k] == b[k] ? 2 * std::int64_t{c[k]} : c[k];
    });
  });
  for (std::size_t w = 1; w < totals.size(); ++w)
    for (const auto& [key, total] : totals[w]) totals[0][key] += total;
  if (std::none_of(totals[0].begin(), totals[0].end(), [](const auto& e) { return e.second > count_max; }))
    return;

  chunk& p = pool[0].p;
  const std::int32_t *a = p.a.data(), *b = p.b.data(), *c = p.c.data();
  struct pair_sum {
    std::int64_t total = 0;
    std::int32_t largest = -1;  // the largest count and where it lies
    entry_at at;
  };
  std::unordered_map<std::uint64_t, pair_sum> pairs;
  for (std::int32_t i = 1; i <= ifile; ++i) {
    read_chunks(i, p, [&](std::int64_t first, std::int64_t n) {
      if (first == 0 && placeholder_dump(npoly, n, a[0], b[0], c[0])) return;
      std::uint64_t key = 0;
      for (std::int64_t k = 0; k < n; ++k) {
        if (!pair_key(a[k], b[k], key)) continue;
        pair_sum& ps = pairs[key];
        const entry_at here{i, first + k + 1};
        if (c[k] > ps.largest) {
          ps.largest = c[k];
          ps.at = here;
        }
        ps.total += a[k] == b[k] ? 2 * std::int64_t{c[k]} : c[k];
        if (ps.total > count_max) stop_overflow(a[k], b[k], here, ps.largest, ps.at);
      }
    });
  }
}

void stop_bad_entry(std::int32_t npoly, std::int32_t dump, std::int64_t entry, std::int32_t a, std::int32_t b,
                    std::int32_t c) {
  const std::string damaged = ": the dump is damaged; " + chain::all_directions_remedy();
  const auto bad_id = [&](int table, std::int32_t id) {
    return "invalid polygon id " + std::to_string(id) + " in entry " + std::to_string(entry) + " of \"" +
           dump_name(table, dump) + "\" (" + std::to_string(npoly) + " polygons)" + damaged;
  };
  // a viewing id of 0: the line runs have always printed, then the file and the entry
  if (a == 0) fail::stop("invalid v.f. in compr 4\n" + bad_id(1, a));
  if (std::llabs(a) > npoly) fail::stop(bad_id(1, a));
  if (b == 0 || std::llabs(b) > npoly) fail::stop(bad_id(2, b));
  fail::stop("invalid pixel count " + std::to_string(c) + " in entry " + std::to_string(entry) + " of \"" +
             dump_name(3, dump) + "\"" + damaged);
}

void stop_unequal_dump(std::int32_t i, int t, std::int64_t bytes_1, std::int64_t bytes_t) {
  fail::stop("dump files of different lengths: \"" + dump_name(1, i) + "\" " + std::to_string(bytes_1) +
             " bytes, \"" + dump_name(t, i) + "\" " + std::to_string(bytes_t) + " bytes: dump " +
             std::to_string(i) + " is damaged; " + chain::all_directions_remedy());
}

void check_dump_files(std::int32_t ifile) {
  for (std::int32_t i = 1; i <= ifile; ++i) {
    std::int64_t bytes[3] = {};
    for (int t = 1; t <= 3; ++t) {
      const std::string name = dump_name(t, i);
      tables::require_table(name, "Cannot open dumpfile \"" + name + "\"");
      tables::getsiz(tables::kind_table, t, i, bytes[t - 1]);
    }
    for (int t = 2; t <= 3; ++t)
      if (bytes[t - 1] != bytes[0]) stop_unequal_dump(i, t, bytes[0], bytes[t - 1]);
    // the placeholder entry (1, 2, 1) stands for an empty pair table
    if (bytes[0] == 0)
      fail::stop(dump_files(i) +
                 " are empty: a view-factor run dumps at least one entry (the placeholder (1, 2, 1) when it "
                 "found no pair), so dump " +
                 std::to_string(i) + " is damaged; " + chain::all_directions_remedy());
    if (bytes[0] % 4 != 0)
      fail::stop(dump_files(i) + " are " + std::to_string(bytes[0]) +
                 " bytes long, not a whole number of 4-byte entries: dump " + std::to_string(i) +
                 " is damaged; " + chain::all_directions_remedy());
  }
}

}  // namespace merger
