// Driver of tabjoin: the merge of the pair-table dumps from start to "vfnum.dat". Routines:
// `shellme`.

#include "merger/merge_driver.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "chain/chain_age.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/inrange.hpp"
#include "foundation/polygon_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"
#include "foundation/vfnum_file.hpp"
#include "foundation/workers.hpp"
#include "merger/disk_merge.hpp"
#include "merger/dump_presort.hpp"
#include "merger/dump_set.hpp"
#include "merger/facet_counts.hpp"

namespace merger {

namespace {

using textio::console;
using textio::list;

constexpr std::int32_t max_dumps = 10000;  // largest dump count of "fileno.dat"

// The usage text, one line per word.
constexpr std::string_view usage_lines[] = {
    "tabjoin merges the view factor dumps of scanopy (table1.001..., fileno.dat)",
    "into table1.000, table2.000 and vfnum.dat for fluxeq. The words:",
    " skip:means count table1.000-table3.000 of an earlier merge, read no dump",
    " ask:means ask for the pixel count limit of the final merge",
    " ^e:means keep the dumps after merging",
    " ^erase:the same as ^e",
    " -h:means print this help and stop",
    " --help:the same as -h",
    usage::threads_line,
};

// "-h" or "--help" prints the usage text and ends the run; a word that is
// none of the words of the usage stops it. Both before any file is touched.
void check_words(const std::vector<std::string>& words) {
  usage::check_words(words, usage_lines, [&](std::size_t i) {
    const std::string& w = words[i];
    return w == "skip" || w == "ask" || w == "^e" || w == "^erase";
  });
}

// Records 1 and 2 of "poly.in" (the scene extent, not used here), then the
// polygon count of record 3.
std::int32_t read_count(textio::reader& rd) {
  float unused = 0.0f;
  rd.read() >> unused;
  rd.read() >> unused;
  std::int32_t n = 0;
  rd.read() >> n;
  return n;
}

// Second pass over "poly.in": the leaf area index of every polygon.
std::int32_t read_plai(sharedef& sd) {
  textio::reader rd("poly.in");
  const std::int32_t npoly = read_count(rd);
  if (npoly < 0 || npoly > sd.maxpoly)
    fail::stop("polygon count of \"poly.in\" changed to " + std::to_string(npoly) + " during the run");
  for (std::int32_t i = 0; i < npoly; ++i) {
    std::int32_t nl = 0, ivis = 0;
    float optics[6];
    rd.read() >> nl >> ivis >> std::span<float>(optics, 6) >> sd.plai[i];
    // the vertex count says how many records to pass over
    inrange::count(inrange::at(rd), nl, 3, 4, "the vertex count");
    inrange::finite(inrange::at(rd), sd.plai[i], "the leaf area index");
    float unused = 0.0f;
    for (std::int32_t k = 0; k < nl; ++k) rd.read() >> unused;
  }
  return npoly;
}

// Prompts for the count threshold of the final merge and reads it in free
// format; blank lines are passed over as a free-format read does.
std::int32_t ask_limit(std::istream& in) {
  console(list() << "enter limit (integer): ");
  std::string text, line;
  while (std::getline(in, line)) {
    text += line;
    text += '\n';
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    textio::reader rd("standard input", text);
    std::int32_t limit = 0;
    rd.read() >> limit;
    return limit;
  }
  fail::unchecked({"Error: no integer on standard input for \"enter limit\""});
}

// The files of the view-factor run that the merge reads, checked at once
// against the scene they are made from: "pnorm.dat", "pcenter.dat",
// "fileno.dat" and, unless the merge reads none, the dumps that
// "fileno.dat" counts, up to the first one missing (check_dumps names it).
void check_ages(std::int32_t ifile, bool dumps) {
  std::vector<std::string> files{"pnorm.dat", "pcenter.dat", "fileno.dat"};
  if (dumps) {
    bool present = true;
    for (std::int32_t i = 1; present && i <= ifile; ++i)
      for (int t = 1; present && t <= 3; ++t) {
        std::string name = tables::tablename(kind_table, t, i, "shellme");
        present = textio::reader::exists(name);
        if (present) files.push_back(std::move(name));
      }
  }
  chain::require_current(files);
}

// True for a file of the scratch sets of a merge ("temp1.003", "tempx2.000", "tempy3.001").
bool is_scratch_name(const std::string& name) {
  for (const int kind : {kind_temp, kind_tempx, kind_tempy})
    if (tables::is_table_name(name, kind)) return true;
  return false;
}

// Stops the run when anything but a plain file stands in place of a file
// that it writes, renames into place or removes: "vfnum.dat" with its
// working name, the merged table and, unless it merges none (skip), the
// scratch sets. With skip the merged table is read, and named as a file
// read. The dumps are read, and named so, before they are removed.
void require_clear_outputs(bool skip) {
  fileops::written_files files;
  files.add_staged(vfnum::file_name);
  for (int t = 1; t <= 3; ++t) {
    const std::string merged = tables::tablename(kind_table, t, 0, "shellme");
    if (skip)
      textio::reader::exists(merged);
    else
      files.add(merged);
  }
  if (!skip) files.families.emplace_back(is_scratch_name);
  fileops::require_clear(files);
}

// What an earlier run stopped before its end may have left: its
// "vfnum.dat" (the merged table is about to change), the working copy of it
// and the scratch sets of its merge.
void remove_leftovers() {
  fileops::remove(vfnum::file_name);
  fileops::remove(fileops::working_name(vfnum::file_name));
  std::vector<std::string> scratch;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (is_scratch_name(name)) scratch.push_back(name);
  }
  for (const std::string& name : scratch) fileops::remove(name);
}

// Writes the merged three-file set from the work arrays: under the working
// kind first, then renamed to "table1.000" .. "table3.000".
void dump_merged(sharedef& sd, std::int64_t hashlen) {
  tables::dumpf(sd.ia.data(), hashlen * 4, kind_tempx, 1, 0);
  tables::dumpf(sd.ja.data(), hashlen * 4, kind_tempx, 2, 0);
  tables::dumpf(sd.an.data(), hashlen * 4, kind_tempx, 3, 0);
  sd.merged_set_in_place = true;
  for (int t = 1; t <= 3; ++t) tables::movef(kind_tempx, t, 0, kind_table, t, 0);
}

// A file, rename or memory failure (table-file helper or unchecked failure)
// while the complete merged set is on disk under its names (all three
// renamed into place, none yet renamed on to its final name): a run with
// "skip" goes on from it, and the stop says so in the form of its channel;
// returns whether it does. Stops for bad values say nothing more: "skip"
// would meet them again.
bool tell_skip(const sharedef& sd, fail::run_end& e) {
  if (!sd.merged_set_in_place || (e.where != fail::channel::out && e.status != 255)) return false;
  for (int t = 1; t <= 3; ++t)
    if (!textio::reader::exists(tables::tablename(kind_table, t, 0, "shellme")) ||
        textio::reader::exists(tables::tablename(kind_tempx, t, 0, "shellme")))
      return false;
  const std::string line =
      "table1.000, table2.000 and table3.000 hold the complete merged table: run tabjoin skip once space is free";
  e.message += (e.where == fail::channel::out ? "\n" : "\n? ") + line;
  return true;
}

// The run after the command line is checked; ends with "Merging done.".
[[noreturn]] void merge_run(sharedef& sd, const std::vector<std::string>& words, const run_options& opt);

}  // namespace

void merge_rounds(sharedef& sd, std::int32_t n, std::int32_t limit) {
  const std::string separator(35, '=');
  console(list() << separator);
  console(list() << "will merge " << n << " \"temp\" tables");
  console(list() << separator);
  do {
    // the round that starts with two sets is the final merge
    const bool final = n == 2;
    for (std::int32_t i = 1; i <= n / 2; ++i) {
      console(list() << "merging tables " << 2 * i - 1 << " and " << 2 * i << " into " << i);
      merge2(sd, 2 * i - 1, 2 * i, i, final, limit);
    }
    if (n % 2 == 1) {
      const std::int32_t to = n / 2 + 1;
      console(list() << "moving " << n << " ---> " << to);
      for (int t = 1; t <= 3; ++t) tables::movef(kind_temp, t, n, kind_temp, t, to);
      n = to;
    } else {
      n = n / 2;
    }
    console(list() << separator);
  } while (n > 1);
}

void shellme(const std::vector<std::string>& words, const run_options& opt) {
  check_words(words);
  sharedef sd;
  try {
    merge_run(sd, words, opt);
  } catch (fail::run_end& e) {
    tell_skip(sd, e);
    throw;
  } catch (const std::bad_alloc&) {
    // beside the complete merged set: the end that the program gives a
    // memory failure, followed by the line on "skip"; otherwise unchanged
    fail::run_end e = fail::memory_failure();
    if (!tell_skip(sd, e)) throw;
    throw e;
  }
}

namespace {

void merge_run(sharedef& sd, const std::vector<std::string>& words, const run_options& opt) {
  sd.threads = opt.threads > 0 ? opt.threads : workers::threads();
  // nothing but files where the run writes, before it reads or writes any
  require_clear_outputs(std::find(words.begin(), words.end(), "skip") != words.end());
  {
    textio::reader rd("poly.in");
    sd.maxpoly = read_count(rd);
  }
  if (sd.maxpoly < 1 || sd.maxpoly > max_polygons)
    fail::stop("invalid polygon count " + std::to_string(sd.maxpoly) + " in \"poly.in\"");
  std::int32_t limit = 0;
  bool skip = false, ask = false, eras = true;
  for (const std::string& w : words) {
    if (w == "skip") skip = true;
    if (w == "ask") ask = true;
    if (w == "^e" || w == "^erase") eras = false;
  }
  // first what the view-factor run writes: a missing run is named before its derived files
  const std::int32_t ifile = read_dump_count();
  // the files of the view-factor run read below belong to this scene
  check_ages(ifile, !skip);
  check_dump_set(ifile, skip, max_dumps, sd.maxpoly);
  sd.maxhash = opt.capacity > 0 ? opt.capacity : capacity(sd.maxpoly);
  allocate(sd);

  // the unit normals and centres of every polygon of the scene
  polyfiles::read_points(polyfiles::points::normals, sd.maxpoly, sd.pnorm.span(), "too many polygons");
  polyfiles::read_points(polyfiles::points::centres, sd.maxpoly, sd.pcenter.span(), "too many polygons");
  const std::int32_t npoly = read_plai(sd);

  if (!skip) {
    if (ask) limit = ask_limit(opt.input ? *opt.input : std::cin);
    if (ifile < 1 || ifile > max_dumps) fail::stop("invalid file count");
    // every dump there and whole, and every value mergeable, before anything
    // is changed: a run stopped while it deleted the dumps of a finished
    // merge leaves its merged table and "vfnum.dat" as they are when run
    // again, and a damaged dump leaves the directory as it was
    check_dump_files(ifile);
    check_dump_values(sd, ifile);
    remove_leftovers();
    std::int64_t hashlen = 0;
    bool disksort = false;
    std::int32_t istore = 0;
    presort(sd, hashlen, ifile, limit, disksort, istore, eras);
    if (!disksort) {
      console(list() << "dumping the merged table...");
      if (hashlen < 1) {
        // no entry survived: the placeholder entry alone
        hashlen = 1;
        sd.ia[0] = 1;
        sd.ja[0] = 2;
        sd.an[0] = 0;
      }
      dump_merged(sd, hashlen);
    } else {
      merge_rounds(sd, istore, limit);
    }
  } else {
    sd.merged_set_in_place = true;  // the set that an earlier run left
  }

  const std::int64_t entries = ranges(sd, npoly);
  // a table of one entry lists no group
  if (entries < 2) sd.vfnum[0] = 0;
  // "vfnum.dat" present means a complete merged table: it goes before the
  // table changes and comes back last
  fileops::staged counts;
  write_vfnum(sd, npoly, counts.add(vfnum::file_name));
  fileops::remove(vfnum::file_name);
  // drop the viewing facets: seen facets and counts take the first two names
  tables::movef(kind_table, 2, 0, kind_table, 1, 0);
  tables::movef(kind_table, 3, 0, kind_table, 2, 0);
  counts.commit();
  // the dumps are stored in the merged table now
  if (!skip && eras) erase_dumps(1, ifile);
  console(list() << "merging done.");
  fail::stop_normal("Merging done.");
}

}  // namespace

}  // namespace merger
