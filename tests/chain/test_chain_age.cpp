#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain/chain_age.hpp"
#include "chain/chain_files.hpp"
#include "chain/program_end.hpp"
#include "chain/run_record.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using support::refusal;

void put(const std::string& name, const std::string& text = "x\n") { std::ofstream(name) << text; }

class ChainAge : public support::scratch_dir_test {};

// Through the files it is made from, a file is made from every input
// upstream: "tc.in" reaches the radiosities through "emis.dat". "pnorm.dat",
// "pcenter.dat" and the dumps (deleted once merged) stand for their own
// sources; "cat.rt" counts by its own time after its sources. A file of a
// run that is absent carries no sources. "../0/poly.in" counts only beside
// a directory "0" in a directory whose name does not end in "0".
TEST_F(ChainAge, MadeFromTheSourcesOfItsSources) {
  using list = std::vector<std::string>;
  for (const char* f : {"fd.dat", "fileno.dat", "vfnum.dat", "table1.000", "darea.dat", "emis.dat"}) put(f);
  const list radflux = chain::made_from("radflux.dat");
  for (const char* s :
       {"poly.in", "optics.cat", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in",
        "optics.in", "tc.in", "fd.dat", "fileno.dat", "vfnum.dat", "darea.dat", "emis.dat"})
    EXPECT_NE(std::find(radflux.begin(), radflux.end(), s), radflux.end()) << s;
  for (const char* s : {"pnorm.dat", "pcenter.dat", "table<t>.<nnn>", "ref.in", "../0/poly.in"})
    EXPECT_EQ(std::find(radflux.begin(), radflux.end(), s), radflux.end()) << s;
  EXPECT_EQ(chain::made_from("pnorm.dat"), list{"poly.in"});
  EXPECT_EQ(chain::made_from("fd.dat"), (list{"poly.in", "optics.cat", "cat.rt", "leaf_lad.in", "texture.in",
                                              "leaf_clump.in", "soilhigh.in"}));
  // without emission the radiosities are not made from the temperatures,
  // nor from the direct sun that the emission read; the merged table still
  // from the scene that its deleted dumps were made from
  fs::remove("emis.dat");
  fs::remove("darea.dat");
  fs::remove("fd.dat");
  const list bare = chain::made_from("radflux.dat");
  for (const char* s : {"tc.in", "emis.dat", "darea.dat", "fd.dat"})
    EXPECT_EQ(std::find(bare.begin(), bare.end(), s), bare.end()) << s;
  for (const char* s : {"texture.in", "table1.000", "fileno.dat"})
    EXPECT_NE(std::find(bare.begin(), bare.end(), s), bare.end()) << s;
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

// What makes the view-factor files again in a directory without a record of
// the runs: the resolution is the user's to fill in.
const std::string vf_again =
    "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split runs "
    "gathered by tools/gather-split)";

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
    EXPECT_EQ(refusal([] {
                chain::require_current({"fd.dat", "missing.dat"});
              }),
              c.stops ? "fd.dat is older than poly.in: run " + vf_again + "\n" + copy_line : "");
  }
  // the scene under another name
  fs::last_write_time("fd.dat", base_time - step);
  fs::create_directory("whole");
  put("whole/poly.in");
  fs::last_write_time("whole/poly.in", base_time - step);
  EXPECT_EQ(refusal([] { chain::require_current({"fd.dat"}, "whole/poly.in"); }), "");
  fs::last_write_time("whole/poly.in", base_time);
  EXPECT_EQ(refusal([] { chain::require_current({"fd.dat"}, "whole/poly.in"); }),
            "fd.dat is older than whole/poly.in: run " + vf_again + "\n" + copy_line);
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
      "table1.001 to table3.002 (6 dumps), fileno.dat and cat.rt are older than poly.in: run " + vf_again +
          "\n" + "pnorm.dat and pcenter.dat are older than poly.in: made again by scanopy -size N above\n"
          "vfnum.dat is older than pint.dat (a later view-factor run): run tabjoin again\n"
          "emis.dat is older than tc.in: run scanopy emis again\n"
          "radflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\n" +
          copy_line);
  // three dumps or fewer are named one by one
  fs::remove("table1.002");
  fs::remove("table2.002");
  fs::remove("table3.002");
  fs::remove("table3.001");
  const std::string two = refusal([&] { chain::require_current(checked); });
  EXPECT_EQ(two.substr(0, two.find('\n')),
            "table1.001, table2.001, fileno.dat and cat.rt are older than poly.in: run " + vf_again);
}

// With the runs recorded each line names the recorded command: "cat.rt"
// its one writer, the view-factor run (the files made from it follow it),
// whatever runs the other lines name; a file that any scanopy run but emis
// makes again the first such run in the chain that another line names,
// after that line; and a file of another run its own run, though the files
// share a source. The lines go by the runs they name in chain order, a
// file dated in the future too: read top to bottom, the view factors come
// before the direct sun.
TEST_F(ChainAge, RecordedRunsNamedOnceInChainOrder) {
  for (const char* name : {"poly.in", "optics.cat", "cat.rt", "pcenter.dat", "darea.dat"}) put(name);
  runrec::record({"view-factors", runrec::scene_kind::finite, {"-size", "150"}});
  runrec::record({"solar-direct", runrec::scene_kind::finite, {"spec", "-size", "150"}});
  const auto ahead = fs::file_time_type::clock::now() + std::chrono::hours(1);
  const struct {
    const char* what;
    fs::file_time_type darea;
    std::string stop;
  } cases[] = {
      {"an edit of poly.in", base_time + std::chrono::seconds(10),
       "cat.rt is older than poly.in: run scanopy -size 150 again\n"
       "pcenter.dat is older than poly.in: made again by scanopy -size 150 above\n"
       "darea.dat is older than poly.in: run scanopy spec -size 150 again\n" +
           copy_line},
      {"an edit of poly.in beside a darea.dat dated in the future", ahead,
       "cat.rt is older than poly.in: run scanopy -size 150 again\n"
       "pcenter.dat is older than poly.in: made again by scanopy -size 150 above\n"
       "darea.dat is dated in the future: run scanopy spec -size 150 again\n" +
           copy_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::last_write_time("optics.cat", base_time);
    fs::last_write_time("poly.in", base_time + std::chrono::seconds(20));
    for (const char* name : {"cat.rt", "pcenter.dat"}) fs::last_write_time(name, base_time + std::chrono::seconds(10));
    fs::last_write_time("darea.dat", c.darea);
    EXPECT_EQ(refusal([] { chain::require_current({"cat.rt", "pcenter.dat", "darea.dat"}); }), c.stop);
  }
}

// "cat.rt" counts by its own time as well as through its sources: a map
// edited by hand after the runs (newer than its sources, so used as it
// stands) leaves each file made from it older than it. A map dated in the
// future is named as such where a run reads it as it stands, and passes where
// the run makes it again (the view-factor run checking its inputs).
TEST_F(ChainAge, AMapNewerThanTheFilesMadeFromItStops) {
  for (const char* name : {"poly.in", "optics.cat", "cat.rt", "fd.dat"}) put(name);
  for (const char* name : {"poly.in", "optics.cat"}) fs::last_write_time(name, base_time);
  fs::last_write_time("fd.dat", base_time + std::chrono::seconds(10));
  const auto ahead = fs::file_time_type::clock::now() + std::chrono::hours(1);
  const struct {
    const char* what;
    fs::file_time_type map;
    std::string reading;  // a run that reads "fd.dat"
    std::string writing;  // the view-factor run, which makes the map again when due
  } cases[] = {
      {"the map older than the file", base_time + std::chrono::seconds(5), "", ""},
      {"the map edited after the file", base_time + std::chrono::seconds(20),
       "fd.dat is older than cat.rt: run " + vf_again + "\n" + copy_line, ""},
      // made again by the view-factor run, which makes the files made from it after it
      {"the map dated in the future", ahead, "cat.rt is dated in the future: run " + vf_again + "\n" + copy_line,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::last_write_time("cat.rt", c.map);
    EXPECT_EQ(refusal([] { chain::require_current({"fd.dat"}); }), c.reading);
    EXPECT_EQ(refusal([] { chain::require_current({}, "poly.in", {"fd.dat"}); }), c.writing);
  }
}

// A file made by a run that read a scene file which is gone now (its record
// lists the scene files it read of those read only when there) is refused,
// and so is every file made from it, in chain order among the files older
// than their sources; a file named as older is not named again, and the line
// on copies comes only with a line that goes by the times. So is a file made
// by a run whose record does not list a scene file which is there now,
// whatever the times and the other records. Records of an earlier version
// (without brackets) are judged as that version judged them: one that lists
// no scene file is not compared, one that lists some lacks only those that
// another record lists.
TEST_F(ChainAge, FilesMadeWithASceneFileThatIsGoneStop) {
  const std::vector<std::string> sources = {"poly.in", "optics.cat", "cat.rt", "leaf_lad.in", "texture.in"};
  const std::vector<std::string> made = {"fd.dat",     "pint.dat",  "vfsc.dat",  "fileno.dat", "table1.000",
                                         "table2.000", "vfnum.dat", "darea.dat", "radflux.dat"};
  const std::string view_factors = "fd.dat, pint.dat, vfsc.dat and fileno.dat were made with ";
  // after the view-factor run named on the line above
  const std::string merged =
      "table1.000, table2.000 and vfnum.dat were made with texture.in, which is gone: restore it, or run "
      "tabjoin again\n";
  const struct {
    const char* what;
    std::vector<std::string> recorded;  // the scene files the view-factor run read ("": an earlier version)
    std::vector<std::string> sun;       // those the solar-direct run read
    std::vector<std::string> gone;
    const char* older;  // a file made older than "poly.in" (null: none)
    std::string err;
    bool earlier_vf = false;   // the view-factor record in the layout of an earlier version
    bool earlier_sun = false;  // the solar-direct record so
  } cases[] = {
      {"every file there", {"leaf_lad.in", "texture.in"}, {"leaf_lad.in", "texture.in"}, {}, nullptr, ""},
      {"the direct sun made without the textures, which are there",
       {"leaf_lad.in", "texture.in"},
       {"leaf_lad.in"},
       {},
       nullptr,
       "darea.dat was made without texture.in, which is there now: run scanopy spec -size 150 again\n"
       "radflux.dat was made without texture.in, which is there now: run fluxeq again"},
      {"the textures gone",
       {"leaf_lad.in", "texture.in"},
       {"leaf_lad.in"},
       {"texture.in"},
       nullptr,
       view_factors + "texture.in, which is gone: restore it, or run scanopy -size 150 again\n" + merged +
           "radflux.dat was made with texture.in, which is gone: restore it, or run fluxeq again"},
      {"the textures and the leaf angles gone",
       {"leaf_lad.in", "texture.in"},
       {"leaf_lad.in"},
       {"texture.in", "leaf_lad.in"},
       nullptr,
       view_factors +
           "leaf_lad.in and texture.in, which are gone: restore them, or run scanopy -size 150 again\n" +
           "table1.000, table2.000 and vfnum.dat were made with leaf_lad.in and texture.in, which are gone: "
           "restore them, or run tabjoin again\n"
           "darea.dat was made with leaf_lad.in, which is gone: restore it, or run scanopy spec -size 150 "
           "again\n"
           "radflux.dat was made with leaf_lad.in and texture.in, which are gone: restore them, or run "
           "fluxeq "
           "again"},
      {"the textures gone and a file older than the scene",
       {"leaf_lad.in", "texture.in"},
       {"leaf_lad.in"},
       {"texture.in"},
       "fd.dat",
       "fd.dat is older than poly.in: run scanopy -size 150 again\n"
       "pint.dat, vfsc.dat and fileno.dat were made with texture.in, which is gone: restore it, or made "
       "again by scanopy -size 150 above\n" +
           merged + "radflux.dat was made with texture.in, which is gone: restore it, or run fluxeq again\n" +
           copy_line},
      {"the direct sun made without the textures, which no other record lists",
       {"leaf_lad.in"},
       {"leaf_lad.in"},
       {},
       nullptr,
       "fd.dat, pint.dat, vfsc.dat and fileno.dat were made without texture.in, which is there now: run "
       "scanopy -size 150 again\n"
       "table1.000, table2.000 and vfnum.dat were made without texture.in, which is there now: run tabjoin "
       "again\n"
       "darea.dat was made without texture.in, which is there now: run scanopy spec -size 150 again\n"
       "radflux.dat was made without texture.in, which is there now: run fluxeq again"},
      {"records of an earlier version", {}, {}, {"texture.in"}, nullptr, "", true, true},
      {"a record of an earlier version listing none beside one listing every file",
       {},
       {"leaf_lad.in", "texture.in"},
       {},
       nullptr,
       "",
       true},
      {"a record of an earlier version listing some beside one listing more",
       {"leaf_lad.in"},
       {"leaf_lad.in", "texture.in"},
       {},
       nullptr,
       "fd.dat, pint.dat, vfsc.dat and fileno.dat were made without texture.in, which is there now: run "
       "scanopy -size 150 again\n"
       "table1.000, table2.000 and vfnum.dat were made without texture.in, which is there now: run tabjoin "
       "again\n"
       "radflux.dat was made without texture.in, which is there now: run fluxeq again",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : sources) {
      put(name);
      fs::last_write_time(name, base_time);
    }
    for (const std::string& name : made) {
      put(name);
      fs::last_write_time(name, base_time + std::chrono::seconds(10));
    }
    if (c.older) fs::last_write_time(c.older, base_time - std::chrono::seconds(10));
    runrec::record({"view-factors", runrec::scene_kind::finite, {"-size", "150"}, c.recorded, !c.earlier_vf});
    runrec::record(
        {"solar-direct", runrec::scene_kind::finite, {"spec", "-size", "150"}, c.sun, !c.earlier_sun});
    for (const std::string& name : c.gone) fs::remove(name);
    EXPECT_EQ(refusal([] { chain::require_current({"radflux.dat", "darea.dat"}); }), c.err);
  }
}

// "emis.dat" of a recorded emission run whose temperatures are gone is
// refused, before its times: the emission run cannot make it again without
// them, so the line names the way to solve without emission, which removes
// the files made from it that are there as well (a file that is absent
// carries no sources: "radflux.dat" left beside it would pass as made
// without emission); no other line names them. Without the record of the
// emission run the directory is judged by the times alone.
TEST_F(ChainAge, EmissionWhoseTemperaturesAreGoneStops) {
  const std::string gone = "emis.dat was made with tc.in, which is gone: restore it, or remove ";
  const struct {
    const char* what;
    bool recorded;                    // a record of the emission run
    bool gone;                        // "tc.in" removed
    bool sun_later;                   // "darea.dat" made after "emis.dat" and the radiosities
    std::vector<const char*> solved;  // the radiosities there
    std::string err;
  } cases[] = {
      {"the temperatures there", true, false, false, {"radflux.dat"}, ""},
      {"the temperatures gone", true, true, false, {"radflux.dat"},
       gone + "emis.dat and radflux.dat to solve without emission"},
      {"the temperatures gone and a later direct sun", true, true, true, {"radflux.dat"},
       gone + "emis.dat and radflux.dat to solve without emission"},
      {"the temperatures gone, both radiosities there", true, true, false, {"radflux.dat", "selfflux.dat"},
       gone + "emis.dat, radflux.dat and selfflux.dat to solve without emission"},
      {"the temperatures gone before fluxeq ran", true, true, false, {},
       gone + "emis.dat to solve without emission"},
      {"the temperatures gone, without the record", false, true, false, {"radflux.dat"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    for (const char* name : {"poly.in", "optics.cat", "cat.rt", "optics.in", "tc.in"}) {
      put(name);
      fs::last_write_time(name, base_time);
    }
    std::vector<const char*> made = {"darea.dat", "emis.dat"};
    made.insert(made.end(), c.solved.begin(), c.solved.end());
    for (const char* name : made) {
      put(name);
      fs::last_write_time(name, base_time + std::chrono::seconds(10));
    }
    if (c.sun_later) fs::last_write_time("darea.dat", base_time + std::chrono::seconds(20));
    runrec::record({"solar-direct", runrec::scene_kind::finite, {"spec", "-size", "150"}, {}});
    if (c.recorded) runrec::record({"emission", runrec::scene_kind::finite, {"emis"}, {}});
    if (c.gone) fs::remove("tc.in");
    EXPECT_EQ(refusal([] { chain::require_current({"radflux.dat", "emis.dat"}); }), c.err);
  }
}

// Every file that a check reads, sources and files checked alike, is refused
// when dated after the present time by more than a file server's clock may
// lead (2 s): inputs first, with the runs that make the files read from them
// again, then the files of earlier runs, with the runs that make them again
// (made again by the runs of an earlier line, they say so, stale files too). A file older
// than a future source and than no other source is listed under it no more
// (the runs of the source's line make it anew), one older than another
// source still is. The inputs of the files a run writes are held to the
// present time too.
TEST_F(ChainAge, DatesInTheFutureStop) {
  for (const char* name : {"poly.in", "optics.cat", "fd.dat", "pint.dat", "cat.rt", "vfnum.dat"}) put(name);
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time("poly.in", now + std::chrono::hours(2));
  fs::last_write_time("fd.dat", now + std::chrono::hours(1));
  fs::last_write_time("optics.cat", base_time + std::chrono::seconds(10));
  for (const char* name : {"pint.dat", "cat.rt", "vfnum.dat"}) fs::last_write_time(name, base_time);
  EXPECT_EQ(refusal([] {
              chain::require_current({"vfnum.dat", "pint.dat", "cat.rt"});
            }),
            "poly.in is dated in the future: set its time to the present (or correct the clock), then run " +
                vf_again + ", then tabjoin again\n" +
                "fd.dat is dated in the future: made again by scanopy -size N above\n" +
                "pint.dat and cat.rt are older than optics.cat: made again by scanopy -size N above\n"
                "vfnum.dat is older than optics.cat: made again by scanopy -size N, then tabjoin above\n" +
                copy_line);
  fs::last_write_time("optics.cat", base_time);
  fs::last_write_time("fd.dat", base_time);
  // the view factors read, and those whose inputs this run may not leave older
  const std::string future_poly =
      "poly.in is dated in the future: set its time to the present (or correct the clock), then run " +
      vf_again + "\n";
  const struct {
    const char* what;
    std::chrono::milliseconds poly_in, pint;  // after the present time
    std::string err;
  } cases[] = {
      {"within the margin of a file server's clock", std::chrono::milliseconds(500), {}, ""},
      {"a source past the margin", std::chrono::seconds(100), {}, future_poly + copy_line},
      {"a file checked past the margin, and its source", std::chrono::seconds(100), std::chrono::seconds(200),
       future_poly + "pint.dat is dated in the future: made again by scanopy -size N above\n" + copy_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto present = fs::file_time_type::clock::now();
    fs::last_write_time("poly.in", present + c.poly_in);
    fs::last_write_time("pint.dat", c.pint.count() ? present + c.pint : base_time);
    const std::string older = "pint.dat is older than poly.in: run " + vf_again + "\n" + copy_line;
    EXPECT_EQ(refusal([] { chain::require_current({"pint.dat"}); }), c.err.empty() ? older : c.err);
    // written by this run: only a date in the future stops it
    EXPECT_EQ(refusal([] { chain::require_current({}, "poly.in", {"fd.dat"}); }),
              c.err.empty() ? "" : c.err.substr(0, c.err.find('\n') + 1) + copy_line);
  }
}

// A file of an earlier run dated in the future names, after the run that
// makes it again, the runs of the files read that are made from it, in
// chain order; inputs dated in the future share one line, with the runs of
// the files read that are made from any of them.
TEST_F(ChainAge, DatesInTheFutureNameTheRunsAfter) {
  for (const char* name :
       {"poly.in", "optics.cat", "optics.in", "tc.in", "darea.dat", "emis.dat", "radflux.dat"})
    put(name);
  for (const char* name : {"poly.in", "optics.cat", "optics.in", "tc.in"})
    fs::last_write_time(name, base_time);
  for (const char* name : {"emis.dat", "radflux.dat"})
    fs::last_write_time(name, base_time + std::chrono::seconds(10));
  fs::last_write_time("darea.dat", fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::string spec =
      "scanopy spec -size N again (N the resolution of the view factors, with inf for the endless scene)";
  EXPECT_EQ(refusal([] { chain::require_current({"radflux.dat"}); }),
            "darea.dat is dated in the future: run " + spec +
                ", then scanopy emis again, then fluxeq again\n" + copy_line);
  fs::last_write_time("darea.dat", base_time + std::chrono::seconds(5));
  for (const char* name : {"optics.in", "tc.in"})
    fs::last_write_time(name, fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(
      refusal([] { chain::require_current({"radflux.dat"}); }),
      "optics.in and tc.in are dated in the future: set their times to the present (or correct the clock), "
      "then run scanopy emis again, then fluxeq again\n" +
          copy_line);
}

// A missing file that a run writes: the open failure names the run, as the
// programs end it.
TEST_F(ChainAge, MissingFileNamesItsRun) {
  try {
    textio::reader rd("darea.dat");
    FAIL() << "opened a missing file";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 255);
    EXPECT_NE(
        chain::advised(e).message.find("darea.dat is written by scanopy spec -size N (N the resolution of the view factors, "
                       "with inf for the endless scene): run it first"),
        std::string::npos)
        << e.message;
  }
  try {
    textio::reader rd("poly.in");
    FAIL() << "opened a missing file";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(chain::advised(e).message.find("written by"), std::string::npos) << e.message;
  }
  // present but unreadable (a link to itself): running the writer is no remedy
  fs::create_symlink("fd.dat", "fd.dat");
  try {
    textio::reader rd("fd.dat");
    FAIL() << "opened a link to itself";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(chain::advised(e).message.find("written by"), std::string::npos) << e.message;
  }
}

}  // namespace
