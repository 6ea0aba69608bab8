#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "foundation/chain_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/run_record.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// The message a call ends the run with (status 1, standard error); empty
// when it returns.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.where, fail::channel::err);
    return e.message;
  }
  return {};
}

void put(const std::string& name, const std::string& text = "x\n") { std::ofstream(name) << text; }

// Each file of the chain names the run that writes it; inputs the user
// writes, and names that only look like table files, name none.
TEST(ChainFiles, WriterOfEveryFile) {
  const struct {
    const char* name;
    const char* writer;
  } cases[] = {
      {"fd.dat", "scanopy (or scanopy inf)"},    {"pint.dat", "scanopy (or scanopy inf)"},
      {"vfsc.dat", "scanopy (or scanopy inf)"},  {"fileno.dat", "scanopy (or scanopy inf)"},
      {"table1.001", "scanopy (or scanopy inf)"}, {"table3.1000", "scanopy (or scanopy inf)"},
      {"table1.000", "tabjoin"},                 {"table2.000", "tabjoin"},
      {"vfnum.dat", "tabjoin"},                  {"darea.dat", "scanopy spec (or scanopy inf spec)"},
      {"pnorm.dat", "scanopy spec (or any scanopy run but emis)"},
      {"pcenter.dat", "scanopy spec (or any scanopy run but emis)"},
      {"cat.rt", "scanopy"},                     {"emis.dat", "scanopy emis"},
      {"radflux.dat", "fluxeq"},                 {"selfflux.dat", "fluxeq"},
      {"leaf_view07.dat", "scanopy base"},       {"poly.in", ""},
      {"ref.in", ""},                            {"table3.000", ""},
      {"table4.001", ""},                        {"table1.01", ""},
      {"tableX.001", ""},                        {"leaf_viewab.dat", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(chain::writer_of(c.name), c.writer) << c.name;
  EXPECT_EQ(chain::missing_hint("vfnum.dat"), "vfnum.dat is written by tabjoin: run it first");
  EXPECT_EQ(chain::missing_hint("poly.in"), "");
}

// The rows of the table "Files of earlier runs" of docs/outputs.md: the
// quoted file names of the first cell ("<cc>" of a base table as 07) and
// the first backquoted words of the second, the writer the page names.
struct page_row {
  std::vector<std::string> files;
  std::string writer;
};

std::vector<page_row> earlier_files_table(const std::string& page) {
  std::ifstream in(page);
  EXPECT_TRUE(in) << page;
  std::vector<page_row> rows;
  std::string line;
  bool section = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) section = line == "## Files of earlier runs";
    if (!section || line.rfind("| ", 0) != 0 || line.rfind("| file |", 0) == 0) continue;
    const std::size_t cut = line.find(" | ");
    const std::string first = line.substr(2, cut - 2);
    const std::string second = line.substr(cut + 3);
    page_row row;
    for (std::size_t a = first.find('"'); a != std::string::npos; a = first.find('"', a + 1)) {
      const std::size_t b = first.find('"', a + 1);
      if (b == std::string::npos) break;
      std::string name = first.substr(a + 1, b - a - 1);
      if (const std::size_t cc = name.find("&lt;cc&gt;"); cc != std::string::npos) name.replace(cc, 10, "07");
      if (name.find('.') != std::string::npos) row.files.push_back(name);  // not a word such as "single"
      a = b;
    }
    const std::size_t q = second.find('`');
    if (q != std::string::npos) row.writer = second.substr(q + 1, second.find('`', q + 1) - q - 1);
    rows.push_back(row);
  }
  return rows;
}

// The manual's table of the files of earlier runs names, for each file, the
// writer that the programs name when the file is missing or too old.
TEST(ChainFiles, ManualNamesEachWriter) {
  const std::string page = std::string(CANOPY_TEST_DATA) + "/../../docs/outputs.md";
  const std::vector<page_row> rows = earlier_files_table(page);
  ASSERT_FALSE(rows.empty()) << page << ": no table \"Files of earlier runs\"";
  std::set<std::string> seen;
  for (const page_row& r : rows) {
    EXPECT_FALSE(r.files.empty()) << "a row without a file, writer " << r.writer;
    for (const std::string& f : r.files) {
      EXPECT_EQ(r.writer, chain::writer_of(f)) << f;
      seen.insert(f);
    }
  }
  // every file whose writer the programs name has its row
  for (const char* f : {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table1.001", "table2.001", "table3.001",
                        "darea.dat", "subdarea.dat", "pnorm.dat", "pcenter.dat", "cat.rt", "emis.dat", "table1.000",
                        "table2.000", "vfnum.dat", "radflux.dat", "selfflux.dat", "leaf_view07.dat"})
    EXPECT_TRUE(seen.count(f)) << f << " has no row";
}

// What each file is made from: "poly.in" stands for the scene file that the
// caller names; the other scene files that every scanopy run but emis reads,
// "tc.in" and "optics.in" where the values of a file come from them; never
// "ref.in" (its sun is compared by value) or "shoot.in" (it changes nothing).
TEST(ChainFiles, SourcesOfEveryFile) {
  using list = std::vector<std::string>;
  const list scene = {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in"};
  list drawn = scene;  // view factors and direct sun of a piece of a larger scene
  drawn.push_back("../0/poly.in");
  EXPECT_EQ(chain::sources_of("cat.rt"), (list{"poly.in", "optics.cat"}));
  EXPECT_EQ(chain::sources_of("cat.rt", "../0/poly.in"), (list{"../0/poly.in", "optics.cat"}));
  for (const char* f :
       {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table2.013", "darea.dat", "subdarea.dat"})
    EXPECT_EQ(chain::sources_of(f), drawn) << f;
  EXPECT_EQ(chain::sources_of("leaf_view07.dat"), scene);
  EXPECT_EQ(chain::sources_of("vfnum.dat"), (list{"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat",
                                                  "pcenter.dat", "fd.dat", "pint.dat", "vfsc.dat"}));
  EXPECT_EQ(chain::sources_of("emis.dat"),
            (list{"cat.rt", "pcenter.dat", "darea.dat", "tc.in", "optics.in"}));
  EXPECT_EQ(
      chain::sources_of("radflux.dat"),
      (list{"poly.in", "cat.rt", "leaf_lad.in", "optics.in", "fd.dat", "pint.dat", "vfsc.dat", "pnorm.dat",
            "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"}));
  EXPECT_EQ(chain::sources_of("poly.in"), list{});
  for (const char* f : {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table1.001", "pnorm.dat",
                        "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "subdarea.dat",
                        "emis.dat", "radflux.dat", "selfflux.dat", "leaf_view07.dat"}) {
    const list sources = chain::sources_of(f);
    EXPECT_FALSE(sources.empty()) << f;
    for (const std::string& s : sources) {
      EXPECT_NE(s, "ref.in") << f;
      EXPECT_NE(s, "shoot.in") << f;
      // a source written by a run comes before the file in the chain, but for
      // the files that any scanopy run makes again when due
      if (const chain::made_file* by = chain::row_of(s); by && !by->remade) {
        EXPECT_LT(by, chain::row_of(f)) << f << " " << s;
      }
    }
  }
}

class ChainAge : public support::scratch_dir_test {};

// Through the files it is made from, a file is made from every input
// upstream: "tc.in" reaches the radiosities through "emis.dat". The files
// that any scanopy run makes again, and the dumps (deleted once merged),
// stand for their own sources; "../0/poly.in" counts only beside a directory
// "0" in a directory whose name does not end in "0".
TEST_F(ChainAge, MadeFromTheSourcesOfItsSources) {
  using list = std::vector<std::string>;
  const list radflux = chain::made_from("radflux.dat");
  for (const char* s : {"poly.in", "optics.cat", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in",
                        "optics.in", "tc.in", "fd.dat", "fileno.dat", "vfnum.dat", "darea.dat", "emis.dat"})
    EXPECT_NE(std::find(radflux.begin(), radflux.end(), s), radflux.end()) << s;
  for (const char* s : {"cat.rt", "pnorm.dat", "pcenter.dat", "table<t>.<nnn>", "ref.in", "../0/poly.in"})
    EXPECT_EQ(std::find(radflux.begin(), radflux.end(), s), radflux.end()) << s;
  EXPECT_EQ(chain::made_from("pnorm.dat"), list{"poly.in"});
  EXPECT_EQ(chain::made_from("fd.dat"),
            (list{"poly.in", "optics.cat", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in"}));
  // a piece of a larger scene: the whole scene is a source of what its runs draw
  fs::create_directories("piece");
  fs::create_directories("0");
  put("0/poly.in");
  fs::current_path("piece");
  EXPECT_TRUE(chain::partial_scene_dir());
  const list fd = chain::made_from("fd.dat");
  EXPECT_EQ(fd.back(), "../0/poly.in");
  const list leaf_view = chain::made_from("leaf_view01.dat");
  EXPECT_EQ(std::find(leaf_view.begin(), leaf_view.end(), "../0/poly.in"), leaf_view.end());
  // ... but not what a run on the endless scene drew
  runrec::record({"view-factors", runrec::scene_kind::endless, {"inf"}});
  const list endless = chain::made_from("fd.dat");
  EXPECT_EQ(std::find(endless.begin(), endless.end(), "../0/poly.in"), endless.end());
  fs::current_path("..");
  // the directory of the whole scene
  fs::create_directories("run10");
  fs::current_path("run10");
  EXPECT_FALSE(chain::partial_scene_dir());
  fs::current_path("..");
}

// A time of the past in whole seconds, and the step before it that the file
// system keeps (a nanosecond, or a second where it keeps no finer times).
const fs::file_time_type base_time =
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) - std::chrono::hours(1);

fs::file_time_type::duration tick() {
  put("tick.probe");
  const fs::file_time_type t = base_time - fs::file_time_type::duration(1);
  fs::last_write_time("tick.probe", t);
  const bool fine = fs::last_write_time("tick.probe") == t;
  fs::remove("tick.probe");
  return fine ? fs::file_time_type::duration(1) : fs::file_time_type::duration(std::chrono::seconds(1));
}

const std::string copy_line =
    "after a copy that did not keep the file times, restore them from the original instead (docs/running.md, "
    "\"Copying a run directory\")";

// A file one tick older than a file it is made from stops the run naming
// both and what to run again; equal times (a copy made in one go, the
// times kept), one tick newer, and absent sources or files pass.
TEST_F(ChainAge, OlderThanItsSceneStops) {
  put("poly.in");
  put("fd.dat");
  fs::last_write_time("poly.in", base_time);
  const auto step = tick();
  const struct {
    const char* what;
    fs::file_time_type fd_time;
    bool stops;
  } cases[] = {{"equal times", base_time, false},
               {"one tick newer", base_time + step, false},
               {"one tick older", base_time - step, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::last_write_time("fd.dat", c.fd_time);
    ASSERT_EQ(fs::last_write_time("fd.dat"), c.fd_time);
    EXPECT_EQ(
        refusal([] {
          chain::require_current({"fd.dat", "missing.dat"});
        }),
        c.stops ? "fd.dat is older than poly.in: run scanopy (or scanopy inf) again\n" + copy_line : "");
  }
  // the scene under another name
  fs::last_write_time("fd.dat", base_time - step);
  fs::create_directory("whole");
  put("whole/poly.in");
  fs::last_write_time("whole/poly.in", base_time - step);
  EXPECT_EQ(refusal([] { chain::require_current({"fd.dat"}, "whole/poly.in"); }), "");
  fs::last_write_time("whole/poly.in", base_time);
  EXPECT_EQ(refusal([] { chain::require_current({"fd.dat"}, "whole/poly.in"); }),
            "fd.dat is older than whole/poly.in: run scanopy (or scanopy inf) again\n" + copy_line);
}

// One stop names every file that is older than a file it is made from, in
// the order of the chain whatever order the caller checks them in: files
// older than the same file that the same runs make again share a line, more
// than three dumps counted; a source written by a later run names that run
// as the cause; a file that is older than several sources names the first.
TEST_F(ChainAge, OneStopListsEveryStaleFileInChainOrder) {
  const std::vector<std::pair<const char*, int>> times = {
      {"poly.in", 10},   {"optics.cat", 10}, {"table1.001", 5},       {"table2.001", 5}, {"table3.001", 5},
      {"table1.002", 5}, {"table2.002", 5},  {"table3.002", 5},       {"fd.dat", 20},    {"pint.dat", 30},
      {"vfsc.dat", 20},  {"cat.rt", 5},      {"vfnum.dat", 25},       {"darea.dat", 40}, {"radflux.dat", 35},
      {"emis.dat", 45},  {"tc.in", 50},      {"leaf_view03.dat", 10}, {"fileno.dat", 5}, {"pnorm.dat", 5},
      {"pcenter.dat", 5}};
  for (const auto& [name, seconds] : times) {
    put(name);
    fs::last_write_time(name, base_time + std::chrono::seconds(seconds));
  }
  const std::vector<std::string> checked = {"radflux.dat", "emis.dat",   "leaf_view03.dat", "pcenter.dat",
                                            "vfnum.dat",   "cat.rt",     "fd.dat",          "fileno.dat",
                                            "table1.001",  "table2.001", "table3.001",      "table1.002",
                                            "table2.002",  "table3.002", "pnorm.dat",       "absent.dat"};
  EXPECT_EQ(
      refusal([&] { chain::require_current(checked); }),
      "table1.001 to table3.002 (6 dumps) and fileno.dat are older than poly.in: run scanopy (or scanopy "
      "inf) again\n"
      "cat.rt is older than poly.in: run scanopy again\n"
      "pnorm.dat and pcenter.dat are older than poly.in: run scanopy spec (or any scanopy run but emis) "
      "again\n"
      "vfnum.dat is older than pint.dat (a later view-factor run): run the view factors of all directions "
      "(scanopy or scanopy inf, without -para, or the split runs gathered by tools/gather-split), "
      "then tabjoin again\n"
      "emis.dat is older than tc.in: run scanopy emis again\n"
      "radflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\n" +
          copy_line);
  // three dumps or fewer are named one by one
  fs::remove("table1.002");
  fs::remove("table2.002");
  fs::remove("table3.002");
  fs::remove("table3.001");
  const std::string two = refusal([&] { chain::require_current(checked); });
  EXPECT_EQ(
      two.substr(0, two.find('\n')),
      "table1.001, table2.001 and fileno.dat are older than poly.in: run scanopy (or scanopy inf) again");
}

// Every file that a check reads, sources and files checked alike, is refused
// when dated after the present time by more than a file server's clock may
// lead (2 s): inputs first, with the run to start the chain again from, then
// the files of earlier runs, with the run that makes them again. A file older
// than a future source and than no other source is listed under it no more
// (running the chain again from its first run makes it anew), one older than
// another source still is. The inputs of the files a run writes are held to
// the present time too.
TEST_F(ChainAge, DatesInTheFutureStop) {
  for (const char* name : {"poly.in", "optics.cat", "fd.dat", "pint.dat", "cat.rt", "vfnum.dat"}) put(name);
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time("poly.in", now + std::chrono::hours(2));
  fs::last_write_time("fd.dat", now + std::chrono::hours(1));
  fs::last_write_time("optics.cat", base_time + std::chrono::seconds(10));
  for (const char* name : {"pint.dat", "cat.rt", "vfnum.dat"}) fs::last_write_time(name, base_time);
  EXPECT_EQ(
      refusal([] {
        chain::require_current({"vfnum.dat", "pint.dat", "cat.rt"});
      }),
      "poly.in is dated in the future: set its time to the present (or correct the clock), then run the "
      "chain again from scanopy (or scanopy inf)\n"
      "fd.dat is dated in the future: run scanopy (or scanopy inf) again, then the runs after it\n"
      "pint.dat is older than optics.cat: run scanopy (or scanopy inf) again\n"
      "cat.rt is older than optics.cat: run scanopy again\n"
      "vfnum.dat is older than optics.cat: run the view factors of all directions (scanopy or scanopy inf, "
      "without -para, or the split runs gathered by tools/gather-split), then tabjoin again\n" +
          copy_line);
  fs::last_write_time("optics.cat", base_time);
  fs::last_write_time("fd.dat", base_time);
  const struct {
    const char* what;
    std::chrono::milliseconds poly_in, pint;  // after the present time
    std::string err;
  } cases[] = {
      {"within the margin of a file server's clock", std::chrono::milliseconds(500), {}, ""},
      {"a source past the margin",
       std::chrono::seconds(100),
       {},
       "poly.in is dated in the future: set its time to the present (or correct the clock), then run the "
       "chain again from scanopy (or scanopy inf)\n" +
           copy_line},
      {"a file checked past the margin, and its source", std::chrono::seconds(100), std::chrono::seconds(200),
       "poly.in is dated in the future: set its time to the present (or correct the clock), then run the "
       "chain again from scanopy (or scanopy inf)\n"
       "pint.dat is dated in the future: run scanopy (or scanopy inf) again, then the runs after it\n" +
           copy_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto present = fs::file_time_type::clock::now();
    fs::last_write_time("poly.in", present + c.poly_in);
    fs::last_write_time("pint.dat", c.pint.count() ? present + c.pint : base_time);
    const std::string older =
        "pint.dat is older than poly.in: run scanopy (or scanopy inf) again\n" + copy_line;
    EXPECT_EQ(refusal([] { chain::require_current({"pint.dat"}); }), c.err.empty() ? older : c.err);
    // written by this run: only a date in the future stops it
    EXPECT_EQ(refusal([] { chain::require_current({}, "poly.in", {"fd.dat"}); }),
              c.err.empty() ? "" : c.err.substr(0, c.err.find('\n') + 1) + copy_line);
  }
}

// A missing file that a run writes: the open failure names the run.
TEST_F(ChainAge, MissingFileNamesItsRun) {
  try {
    textio::reader rd("darea.dat");
    FAIL() << "opened a missing file";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 255);
    EXPECT_NE(e.message.find("darea.dat is written by scanopy spec (or scanopy inf spec): run it first"),
              std::string::npos)
        << e.message;
  }
  try {
    textio::reader rd("poly.in");
    FAIL() << "opened a missing file";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.message.find("written by"), std::string::npos) << e.message;
  }
  // present but unreadable (a link to itself): running the writer is no remedy
  fs::create_symlink("fd.dat", "fd.dat");
  try {
    textio::reader rd("fd.dat");
    FAIL() << "opened a link to itself";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.message.find("written by"), std::string::npos) << e.message;
  }
}

// Record 3 of "darea.dat" as the solar-direct run writes it, and records
// that hold no sun.
TEST(ChainFiles, SunOfDarea) {
  const struct {
    const char* record;
    float zen, azim;
    bool good;
  } cases[] = {
      {" sun zenith =    30.00000     ,azimuth =    120.0000     ", 30.0f, 120.0f, true},
      {" sun zenith = 0 ,azimuth = -45.5", 0.0f, -45.5f, true},
      {" sun zenith = 30", 0.0f, 0.0f, false},
      {" sun zenith = nan ,azimuth = 3", 0.0f, 0.0f, false},
      {"", 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    textio::reader rd("darea.dat", std::string("head\n 4\n") + c.record + "\nfacet\n");
    rd.skip_record();
    rd.skip_record();
    chain::sun_angles s;
    const std::string msg = refusal([&] { s = chain::read_darea_sun(rd); });
    if (c.good) {
      EXPECT_EQ(msg, "") << c.record;
      EXPECT_EQ(s.zen, c.zen);
      EXPECT_EQ(s.azim, c.azim);
    } else {
      EXPECT_EQ(msg, "darea.dat: record 3 does not hold the sun zenith and azimuth") << c.record;
    }
  }
}

// Suns compared as unit vectors: the azimuth plays no part at zenith 0, a
// difference above 1e-4 stops naming both pairs of angles.
TEST(ChainFiles, SameSun) {
  EXPECT_EQ(refusal([] { chain::require_same_sun({0.0f, 120.0f}, {0.0f, 0.0f}, "-sza 0"); }), "");
  EXPECT_EQ(refusal([] { chain::require_same_sun({30.0f, 120.0f}, {30.0f, 120.0f}, "ref.in record 1"); }), "");
  EXPECT_EQ(refusal([] { chain::require_same_sun({30.0f, 120.0f}, {30.0f, 480.0f}, "ref.in record 1"); }), "");
  EXPECT_EQ(refusal([] { chain::require_same_sun({30.0f, 120.0f}, {60.0f, 100.0f}, "ref.in record 1"); }),
            "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 60, "
            "azimuth 100 (ref.in record 1): run scanopy spec (or scanopy inf spec) again with this sun");
  // 0.01 degree is about 1.7e-4 apart
  EXPECT_NE(refusal([] { chain::require_same_sun({30.0f, 0.0f}, {30.01f, 0.0f}, "-sza 30.01"); }), "");
}

// From 0 to below 90 degrees; NaN is refused.
TEST(ChainFiles, SunZenithRange) {
  const struct {
    float zen;
    bool good;
  } cases[] = {{0.0f, true},   {89.99f, true},     {90.0f, false}, {120.0f, false},
               {-0.0001f, false}, {-30.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    const std::string msg = refusal([&] { chain::check_sun_zenith(c.zen, "ref.in record 1"); });
    EXPECT_EQ(msg.empty(), c.good) << c.zen << ": " << msg;
  }
  EXPECT_EQ(refusal([] { chain::check_sun_zenith(95.0f, "-sza 95"); }),
            "-sza 95: the sun zenith 95 is out of range (0 to below 90 degrees)");
}

}  // namespace
