// The dump set and the merged table in the working directory. Routines:
// `read_dump_count`, `check_dump_set`, `check_dump_files`, `stop_unequal_dump`.

#include "merger/dump_set.hpp"

#include <string>

#include "foundation/chain_advice.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"

namespace merger {

namespace {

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
  return exists("vfnum.dat") && exists(dump_name(1, 0)) && exists(dump_name(2, 0)) &&
         !exists(dump_name(3, 0));
}

// "table1.008", "table2.008" and "table3.008": the three files of dump i.
std::string dump_files(std::int32_t i) {
  return "\"" + dump_name(1, i) + "\", \"" + dump_name(2, i) + "\" and \"" + dump_name(3, i) + "\"";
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
  rd.read() >> ifile;
  return ifile;
}

void check_dump_set(std::int32_t ifile, bool skip, std::int32_t max_dumps) {
  if (ifile < 1 || ifile > max_dumps) return;
  // set 1 alone of several: what the last direction's selector run leaves
  if (ifile > 1 && exists(dump_name(1, 1)) && !exists(dump_name(1, 2)))
    fail::stop(
        fileno_name + " counts " + std::to_string(ifile) + " dump sets, but \"" + dump_name(1, 2) +
        "\" is missing: set 1 alone, as the direction selector run of the last direction (scanopy -para " +
        std::to_string(ifile) + ") leaves it; " + chain::all_directions_remedy());
  if (skip) {
    if (merged_table_complete())
      fail::stop_normal(
          merged_table +
          ": tabjoin skip has nothing to count (it finishes a merge stopped once \"table1.000\" to "
          "\"table3.000\" were complete)");
    return;
  }
  // a merge of this set ended (its "vfnum.dat" is newer than the count) and
  // deleted the dumps
  if (merged_table_complete() && fileops::newer_input("vfnum.dat", {fileno_name}).empty() &&
      !all_dumps(ifile))
    fail::stop_normal("The dumps are merged already: " + merged_table +
                      "; a new merge needs a new view-factor run");
}

void stop_unequal_dump(std::int32_t i, int t, std::int64_t bytes_1, std::int64_t bytes_t) {
  fail::stop("dump files of different lengths: \"" + dump_name(1, i) + "\" " + std::to_string(bytes_1) +
             " bytes, \"" + dump_name(t, i) + "\" " + std::to_string(bytes_t) + " bytes");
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
