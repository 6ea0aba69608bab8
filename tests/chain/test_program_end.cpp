#include "chain/program_end.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "support/scratch.hpp"
#include "support/workfiles.hpp"

namespace {

class ProgramEnd : public support::scratch_dir_test {};

using support::raised;

// A damaged record read back.
void read_layout(const std::string& name) {
  textio::reader rd(name, "1 2 3\n");
  auto r = rd.read();
  int a = 0, b = 0;
  r >> a >> b;
  r.end_layout(2);
}

// A link to nothing in place of name, looked at as a file read.
void link_to_nothing(const std::string& name) {
  std::filesystem::create_symlink("nothing", name);
  textio::reader::exists(name);
}

// A read of name, from text, that fails on its first record.
void read_fails(const std::string& name, const std::string& text) {
  textio::reader rd(name, text);
  std::int32_t v = 0;
  rd.read() >> v;
}

// The readers only name a missing, damaged or unreadable file, or anything
// but a file in its place; where the program ends the run, the runs that
// make a file of the chain follow: a line after the lines of a missing file
// or after the read error of one that cannot be read (in the form of the
// failure: "? " before the lines of an unchecked failure, none on the
// standard output of a table-file failure), "; run ..." after the line of a
// damaged one, ", then run ..." after "move it away" of anything but a file
// in its place (a link loop), with the words the record of the runs holds.
// The map "cat.rt", which the runs read while it is there, is deleted first;
// "emis.dat" without "tc.in" names no run, as the chain then solves without
// emission. An input the user writes gets nothing.
TEST_F(ProgramEnd, AdviceForTheFileTheFailureNames) {
  const std::string damaged = " record 1 holds more than the 2 values of its layout (\"3\" follows): the file is "
                              "damaged or belongs to another run";
  const std::string cannot_open = "? File does not exist or cannot be read";
  const struct {
    const char* what;
    std::vector<std::string> records;  // of runwords.dat
    std::function<void()> body;
    std::string printed;  // the message as the program prints it
  } cases[] = {
      {"a damaged file of the view-factor run, without a record",
       {},
       [] { read_layout("pint.dat"); },
       "pint.dat" + damaged +
           "; run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or "
           "the "
           "split runs gathered by tools/gather-split), then tabjoin again"},
      {"a damaged file of the solar-direct run, with its record",
       {"solar-direct endless scanopy inf spec -size 150"},
       [] { read_layout("darea.dat"); },
       "darea.dat" + damaged + "; run scanopy inf spec -size 150 again"},
      {"a damaged file of fluxeq",
       {},
       [] { read_layout("radflux.dat"); },
       "radflux.dat" + damaged + "; run fluxeq again"},
      {"a damaged file that no run writes", {}, [] { read_layout("x.dat"); }, "x.dat" + damaged},
      {"a missing file of the solar-direct run",
       {"solar-direct finite scanopy spec -size 150"},
       [] { textio::reader rd("darea.dat"); },
       "? Error: cannot open file \"darea.dat\"\n" + cannot_open +
           "\n? darea.dat is written by scanopy spec -size 150: run it first"},
      {"a missing input",
       {},
       [] { textio::reader rd("poly.in"); },
       "? Error: cannot open file \"poly.in\"\n" + cannot_open},
      {"a missing dump, on standard output, without a record",
       {},
       [] {
         std::int64_t size = 0;
         tables::getsiz(1, 1, 99, size);
       },
       "getsiz_: Cannot find file \"table1.099\"\ntable1.099: No such file or directory\ntable1.099 is "
       "written by "
       "scanopy -size N (N the resolution of the chain, with inf for the endless scene, or the split runs "
       "gathered by tools/gather-split): run it first"},
      {"a missing merged table, on standard output",
       {"view-factors finite scanopy -size 150"},
       [] { tables::require_table("table2.000", "cannot open the merged table"); },
       "cannot open the merged table\ntable2.000: No such file or directory\ntable2.000 is written by "
       "tabjoin "
       "from the dumps of a view-factor run: run scanopy -size 150, then tabjoin"},
      {"a link loop in place of a file, neither the file nor its absence",
       {},
       [] {
         std::filesystem::create_symlink("fd.dat", "fd.dat");
         textio::reader rd("fd.dat");
       },
       "fd.dat is a link loop, where a file of that name is read: move it away, then run scanopy -size N (N "
       "the resolution of the chain, with inf for the endless scene, or the split runs gathered by "
       "tools/gather-split), then tabjoin, or put the file in its place"},
      {"a directory in place of the merged table's counts",
       {"view-factors endless [] scanopy inf -size 150"},
       [] {
         std::filesystem::create_directory("vfnum.dat");
         textio::reader::exists("vfnum.dat");
       },
       "vfnum.dat is a directory, where a file of that name is read: move it away, then run scanopy inf "
       "-size "
       "150, then tabjoin, or put the file in its place"},
      {"a link to nothing in place of emis.dat beside tc.in",
       {"emission finite [] scanopy emis"},
       [] {
         std::ofstream("tc.in") << "x\n";
         link_to_nothing("emis.dat");
       },
       "emis.dat is a link to nothing, where a file of that name is read: move it away, then run scanopy "
       "emis, "
       "or put the file in its place"},
      {"a link to nothing in place of emis.dat without tc.in",
       {"emission finite [] scanopy emis"},
       [] { link_to_nothing("emis.dat"); },
       "emis.dat is a link to nothing, where a file of that name is read: move it away, or put the file in "
       "its "
       "place"},
      {"a link to nothing in place of an input",
       {},
       [] { link_to_nothing("texture.in"); },
       "texture.in is a link to nothing, where a file of that name is read: move it away, or put the file in "
       "its place"},
      {"a file of the solar-direct run that ends before its first record",
       {"solar-direct endless [] scanopy inf spec -size 150"},
       [] { read_fails("darea.dat", ""); },
       "? Error reading file \"darea.dat\", record 0: end of file\n? darea.dat is damaged or belongs to "
       "another "
       "run: run scanopy inf spec -size 150 again"},
      {"the merged table's counts garbled",
       {"view-factors finite [] scanopy -size 150"},
       [] { read_fails("vfnum.dat", "\x01\x02\n"); },
       "? Error reading file \"vfnum.dat\", record 1: cannot read integer from \"\\x01\\x02\"\n? vfnum.dat "
       "is "
       "damaged or belongs to another run: run scanopy -size 150 again, then tabjoin again"},
      {"the map garbled: deleted first, as the runs read a map that is there",
       {"view-factors endless [] scanopy inf -size 150"},
       [] { read_fails("cat.rt", "x\n"); },
       "? Error reading file \"cat.rt\", record 1: cannot read integer from \"x\"\n? cat.rt is damaged or "
       "belongs to another run: delete cat.rt and run scanopy inf -size 150 again to make it"},
      {"an input that cannot be read",
       {},
       [] { read_fails("poly.in", ""); },
       "? Error reading file \"poly.in\", record 0: end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::lay_out_runs(c.records, {});
    const fail::run_end e = raised(c.body);
    const fail::run_end printed = chain::advised(e);
    EXPECT_EQ(printed.message, c.printed);
    EXPECT_EQ(printed.status, e.status);
    EXPECT_EQ(printed.where, e.where);
  }
}

// A directory in place of "fileno.dat" beside a missing merged table stands
// in the way of the view-factor run that the advice names: the end becomes a
// stop that names it first, then the runs as once it is moved away, whatever
// the form of the failure. The advice for a file of another run does not
// look at it.
TEST_F(ProgramEnd, WhatStandsInTheWayOfTheRunsComesFirst) {
  const std::string in_the_way =
      "fileno.dat is a directory, where a file of that name is read: move it away, or put the file in its "
      "place\n";
  const struct {
    const char* what;
    std::function<void()> body;
    std::string printed;
    int status;
  } cases[] = {
      {"a missing vfnum.dat", [] { textio::reader rd("vfnum.dat"); },
       in_the_way +
           "vfnum.dat is written by tabjoin from the dumps of a view-factor run: run scanopy -size 150, "
           "then tabjoin",
       1},
      {"a missing merged table, on standard output",
       [] { tables::require_table("table2.000", "cannot open the merged table"); },
       in_the_way +
           "table2.000 is written by tabjoin from the dumps of a view-factor run: run scanopy -size 150, "
           "then tabjoin",
       1},
      {"a missing darea.dat", [] { textio::reader rd("darea.dat"); },
       "? Error: cannot open file \"darea.dat\"\n? File does not exist or cannot be read\n? darea.dat is "
       "written "
       "by scanopy spec -size 150: run it first",
       255},
  };
  support::lay_out_runs({"view-factors finite scanopy -size 150"}, {});
  std::filesystem::create_directory("fileno.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fail::run_end printed = chain::advised(raised(c.body));
    EXPECT_EQ(printed.message, c.printed);
    EXPECT_EQ(printed.status, c.status);
    EXPECT_EQ(printed.where, fail::channel::err);
  }
}

// Lines added to the message after it was raised (tabjoin's line on "skip")
// stay after the advice, which goes where the failure's own text ended.
TEST_F(ProgramEnd, AdviceGoesWhereTheFailureEnded) {
  fail::run_end e = raised([] { read_layout("fd.dat"); });
  e.message += "\nmore";
  const std::string printed = chain::advised(e).message;
  EXPECT_EQ(printed.substr(printed.size() - 5), "\nmore");
  EXPECT_NE(printed.find("belongs to another run; run scanopy -size N again"), std::string::npos) << printed;
}

}  // namespace
