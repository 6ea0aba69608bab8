// Whole chains whose inputs change after they ran: an edit anywhere upstream
// of a file stops every later run that reads it, one stop naming each file to
// make again and what to run, until the runs in between are repeated; files
// dated in the future are refused or made again; the view factors, direct
// sun, emission and radiosities of the finite and the endless scene never
// mix.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scanopy_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scanopy_e2e;

const std::string copy_line =
    "after a copy that did not keep the file times, restore them from the original instead "
    "(docs/running.md, \"Copying a run directory\")\n";

// Every file of the working directory, name and bytes (a link by its
// target, anything else that is no file by its name alone: nothing is read
// through a link or from a FIFO).
std::map<std::string, std::string> snapshot(const rundir& d) {
  std::map<std::string, std::string> f;
  for (const auto& e : fs::directory_iterator(d.work())) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink())
      f[name] = "(link to " + fs::read_symlink(e.path()).string() + ")";
    else
      f[name] = e.is_regular_file() ? slurp(e.path()) : "(not a file)";
  }
  return f;
}

// What a test puts in place of a file.
enum class obstacle { directory, fifo, link_to_nothing, link_loop };

// Puts what in place of the file name of d's working directory (a name of
// the directory beside it, "../0/poly.in", too); returns what a stop says
// it is.
std::string put_obstacle(const rundir& d, const std::string& name, obstacle what) {
  const fs::path p = d.work() / name;
  fs::remove(p);
  fs::create_directories(p.parent_path());
  switch (what) {
    case obstacle::directory:
      fs::create_directory(p);
      return "a directory";
    case obstacle::fifo:
      EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0) << name;
      return "not a plain file";
    case obstacle::link_to_nothing:
      fs::create_symlink("nowhere", p);
      return "a link to nothing";
    case obstacle::link_loop:
      fs::create_symlink(p.filename(), p);
      return "a link loop";
  }
  return {};
}

// A run that meets what blocks its way never waits on it: killed after
// this many seconds (status 124).
constexpr int time_limit = 120;

// What stands in place of a file, and where.
struct placed {
  const char* file;
  obstacle what;
};

// program with words, in a copy of the directory of chain (after the
// scanopy run first, where given) with p in place of its file, stops at
// once with the line that names it as a file the run reads or writes
// (where: the end of the line after "where a file of that name is "), and
// leaves every file as it was.
void stops_on(const rundir& chain, const placed& p, const char* program, const char* words, const char* first,
              const std::string& where) {
  SCOPED_TRACE(std::string(p.file) + " before " + program + " " + words);
  rundir d;
  copy_work(chain, d);
  if (first) {
    ASSERT_EQ(run_steps(d, {{"scanopy", first}}), "");
  }
  const std::string what = put_obstacle(d, p.file, p.what);
  const auto before = snapshot(d);
  const run_result r = d.run(program, words, time_limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(p.file) + " is " + what + ", where a file of that name is " + where + "\n");
  EXPECT_EQ(snapshot(d), before);
}

// Every file of directory made two seconds earlier, as if the runs had ended
// then: a file written now is newer than each, whatever the file system's
// time resolution.
void made_earlier(const fs::path& directory) {
  for (const auto& e : fs::directory_iterator(directory))
    fs::last_write_time(e.path(), e.last_write_time() - std::chrono::seconds(2));
}

// name written again with text after the runs.
void edit(const rundir& d, const std::string& name, const std::string& text) {
  made_earlier(d.work());
  d.put(name, text);
}

// Runs of programs with their words, in order.
using steps = std::vector<std::pair<std::string, std::string>>;

// program with words stops in d with err and changes no file; after the
// runs of remedy, in order, it passes.
void stops_until_mended(const rundir& d, const std::string& program, const std::string& words,
                        const std::string& err, const steps& remedy) {
  const auto before = snapshot(d);
  const run_result r = d.run(program, words);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(snapshot(d), before);
  EXPECT_EQ(run_steps(d, remedy), "");
  const run_result again = d.run(program, words);
  EXPECT_EQ(again.status, 0) << again.err;
}

// The products of the radiosity chain in d are those of fresh.
void same_products(const rundir& d, const rundir& fresh) {
  for (const char* f : {"darea.dat", "emis.dat", "radflux.dat", "absorb.dat"})
    EXPECT_EQ(d.get(f), fresh.get(f)) << f;
}

// ---------------------------------------------------------------- sources upstream

// The radiosity chain of ChainSources: view factors, direct sun, emission,
// merge, solver.
const steps radiosity_chain = {{"scanopy", "-size 150"},
                               {"scanopy", "spec -size 150"},
                               {"scanopy", "emis"},
                               {"tabjoin", ""},
                               {"fluxeq", ""}};

// examples/crowns with temperatures, clumping of the crowns and a soil
// height limit, 12 directions at resolution 150.
void put_crowns(const rundir& d) {
  put_example(d, "crowns");
  d.put("ref.in", with_record(d.get("ref.in"), 2, "12"));
  d.put("tc.in", "3 2 1.0\ntemperatures\nstem\n25 20\n20 18\ncrown\n30 28\n25 22\nsoil\n35 30\n22 20\n");
  d.put("viewbidir.dat", " 0 0 m\r\n 2\r\n 0 0\r\n 30 90\r\n");
  d.put("leaf_clump.in", "18 0.6\n20 0.6\n22 0.6\n24 0.6\n");
  d.put("soilhigh.in", "0.001\n");
}

// put_crowns through the radiosity chain and a reflectance run.
class ChainSources : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    chain_ = new rundir;
    const rundir& d = *chain_;
    put_crowns(d);
    steps chain = radiosity_chain;
    chain.push_back({"scanopy", "bidir -size 150"});
    chain_error_ = run_steps(d, chain);
  }
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  static rundir* chain_;
  static std::string chain_error_;
};

rundir* ChainSources::chain_ = nullptr;
std::string ChainSources::chain_error_;

// An input edited after the chain: each later run that reads a file made
// from it, directly or through other files, stops before it changes any
// file, naming every file to make again in the order of the chain; running
// what the lines name, in their order, makes the chain whole again.
TEST_F(ChainSources, AnEditUpstreamStopsEveryLaterRun) {
  ASSERT_EQ(chain_error_, "");
  const std::string view_factors =
      "fd.dat, pint.dat, vfsc.dat and fileno.dat are older than leaf_lad.in: run scanopy -size 150 again\n"
      "table1.000, table2.000 and vfnum.dat are older than leaf_lad.in: run tabjoin again\n"
      "darea.dat is older than leaf_lad.in: run scanopy spec -size 150 again\n";
  const struct {
    const char* what;
    const char* file;
    std::size_t record;
    const char* value;
    const char* program;
    const char* words;
    std::string err;
    std::vector<std::pair<std::string, std::string>> remedy;  // the runs the stop names, in order
  } cases[] = {
      {"the leaf angles of the crowns",
       "leaf_lad.in",
       6,
       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1",
       "fluxeq",
       "",
       view_factors + "emis.dat is older than leaf_lad.in: run scanopy emis again\n" + copy_line,
       {{"scanopy", "-size 150"},
        {"tabjoin", ""},
        {"scanopy", "spec -size 150"},
        {"scanopy", "emis"},
        {"fluxeq", ""}}},
      {"the temperatures, then a reflectance run",
       "tc.in",
       4,
       "35 30",
       "scanopy",
       "bidir -size 150",
       "emis.dat is older than tc.in: run scanopy emis again\n"
       "radflux.dat is older than tc.in: run fluxeq again\n" +
           copy_line,
       {{"scanopy", "emis"}, {"fluxeq", ""}}},
      {"the temperatures, then the solver",
       "tc.in",
       4,
       "35 30",
       "fluxeq",
       "",
       "emis.dat is older than tc.in: run scanopy emis again\n" + copy_line,
       {{"scanopy", "emis"}}},
      {"the optics, then a reflectance run",
       "optics.in",
       4,
       "0.12 0.40",
       "scanopy",
       "bidir -size 150",
       "emis.dat is older than optics.in: run scanopy emis again\n"
       "radflux.dat is older than optics.in: run fluxeq again\n" +
           copy_line,
       {{"scanopy", "emis"}, {"fluxeq", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    copy_work(*chain_, d);
    edit(d, c.file, with_record(d.get(c.file), c.record, c.value));
    stops_until_mended(d, c.program, c.words, c.err, c.remedy);
  }
}

// A scene file that the runs read only when it is there, removed after the
// chain: each later run that reads a file made with it, directly or through
// the files it is made from, stops before it changes any file, naming every
// such file with what to run again in the order of the chain, beside the
// files older than their sources; running what the lines name, in their
// order, gives the products of a fresh chain without the file.
TEST_F(ChainSources, ARemovedSceneFileStopsEveryLaterRun) {
  ASSERT_EQ(chain_error_, "");
  const auto gone = [](const std::string& file) {
    const std::string which = " made with " + file + ", which is gone: restore it, or run ";
    return "fd.dat, pint.dat, vfsc.dat and fileno.dat were" + which + "scanopy -size 150 again\n" +
           "table1.000, table2.000 and vfnum.dat were" + which + "tabjoin again\n";
  };
  const auto rest = [](const std::string& file, bool radiosities) {
    const std::string which = " made with " + file + ", which is gone: restore it, or run ";
    return "darea.dat was" + which + "scanopy spec -size 150 again\n" + "emis.dat was" + which +
           "scanopy emis again" + (radiosities ? "\nradflux.dat was" + which + "fluxeq again" : "");
  };
  const steps view_factors = {{"scanopy", "-size 150"}, {"tabjoin", ""}};
  const struct {
    const char* removed;
    steps first;  // runs that pass after the removal
    const char* program;
    const char* words;
    std::string err;
    steps remedy;  // the runs the stop names, in order
  } cases[] = {
      {"texture.in",
       {{"scanopy", "spec -size 150"}},
       "fluxeq",
       "",
       gone("texture.in") +
           "emis.dat is older than darea.dat (a later solar-direct run): run scanopy emis again\n" +
           copy_line,
       {{"scanopy", "-size 150"}, {"tabjoin", ""}, {"scanopy", "emis"}, {"fluxeq", ""}}},
      {"leaf_lad.in",
       {},
       "scanopy",
       "bidir -size 150",
       gone("leaf_lad.in") + rest("leaf_lad.in", true) + "\n",
       radiosity_chain},
      {"leaf_clump.in",
       {},
       "fluxeq",
       "",
       gone("leaf_clump.in") + rest("leaf_clump.in", false) + "\n",
       radiosity_chain},
      {"soilhigh.in",
       {},
       "tabjoin",
       "",
       "fileno.dat was made with soilhigh.in, which is gone: restore it, or run scanopy -size 150 again\n",
       radiosity_chain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    rundir d;
    copy_work(*chain_, d);
    fs::remove(d.work() / c.removed);
    ASSERT_EQ(run_steps(d, c.first), "");
    stops_until_mended(d, c.program, c.words, c.err, c.remedy);

    rundir fresh;
    put_crowns(fresh);
    fs::remove(fresh.work() / c.removed);
    ASSERT_EQ(run_steps(fresh, radiosity_chain), "");
    same_products(d, fresh);
  }
}

// "emis.dat" made from temperatures that are gone: the stop names for
// removal the radiosities solved with it too, for a file that is absent
// carries no sources. Removing what it names, and nothing more, leaves the
// reflectance run without radiosities, and what it then names gives the
// products of a fresh chain without temperatures.
TEST_F(ChainSources, TemperaturesGoneAreRemovedWithWhatWasSolvedWithThem) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  fs::remove(d.work() / "tc.in");
  const auto before = snapshot(d);
  run_result r = d.scanopy("bidir -size 150");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "emis.dat was made with tc.in, which is gone: restore it, or remove emis.dat, radflux.dat and "
            "selfflux.dat to solve without emission\n");
  EXPECT_EQ(snapshot(d), before);
  for (const char* f : {"emis.dat", "radflux.dat", "selfflux.dat"}) ASSERT_TRUE(fs::remove(d.work() / f)) << f;
  r = d.scanopy("bidir -size 150");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("\n? radflux.dat is written by fluxeq: run it first"), std::string::npos) << r.err;
  ASSERT_EQ(run_steps(d, {{"fluxeq", ""}, {"scanopy", "bidir -size 150"}}), "");

  rundir fresh;
  put_crowns(fresh);
  fs::remove(fresh.work() / "tc.in");
  ASSERT_EQ(run_steps(fresh, {{"scanopy", "-size 150"}, {"scanopy", "spec -size 150"}, {"tabjoin", ""}, {"fluxeq", ""}}),
            "");
  same_products(d, fresh);
}

// A scene file moved away, a run made without it, and the file moved back
// with its earlier time: the times pass, but the record of that run lacks
// the file while another run's lists it, so each later run that reads its
// products stops, and running what the lines name gives the products of
// the chain with the file.
TEST_F(ChainSources, ASceneFileMovedBackStopsTheRunsMadeWithoutIt) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  const fs::path aside = d.work().parent_path() / "texture.in";
  fs::rename(d.work() / "texture.in", aside);
  ASSERT_EQ(run_steps(d, {{"scanopy", "spec -size 150"}}), "");
  fs::rename(aside, d.work() / "texture.in");
  stops_until_mended(d, "fluxeq", "",
                     "darea.dat was made without texture.in, which is there now: run scanopy spec -size 150 "
                     "again\n"
                     "emis.dat is older than darea.dat (a later solar-direct run): run scanopy emis again\n" +
                         copy_line,
                     {{"scanopy", "spec -size 150"}, {"scanopy", "emis"}});
  same_products(d, *chain_);
}

// A directory in place of a file that the runs read when it is there (or
// make when it is absent), or of one that they must read, is neither that
// file nor its absence, and so are a link to nothing and a link loop: every
// run that would read it, or judge a file made with it, stops naming it
// before it removes or writes anything.
TEST_F(ChainSources, ADirectoryInPlaceOfAFileStopsTheRun) {
  ASSERT_EQ(chain_error_, "");
  const struct {
    const char* file;
    const char* program;
    const char* words;
    const char* first = nullptr;  // a scanopy run that makes the files the run reads
    obstacle what = obstacle::directory;
  } cases[] = {
      {"texture.in", "scanopy", "-size 150"},
      {"texture.in", "scanopy", "spec -size 150"},
      {"leaf_clump.in", "tabjoin", ""},
      {"leaf_lad.in", "fluxeq", ""},
      {"soilhigh.in", "scanopy", "bidir -size 150"},
      {"tc.in", "scanopy", "emis"},
      {"subview.dat", "scanopy", "base -size 150"},
      {"LAD.out", "scanopy", "base -size 150"},
      // the view factors
      {"poly.in", "scanopy", "-size 150"},
      {"optics.in", "scanopy", "-size 150"},
      {"ref.in", "scanopy", "-size 150"},
      {"optics.cat", "scanopy", "-size 150"},
      {"leaf_lad.in", "scanopy", "-size 150"},
      {"leaf_clump.in", "scanopy", "-size 150"},
      {"soilhigh.in", "scanopy", "-size 150"},
      {"shoot.in", "scanopy", "-size 150"},
      {"cat.rt", "scanopy", "-size 150"},
      {"pnorm.dat", "scanopy", "-size 150"},
      {"pcenter.dat", "scanopy", "-size 150"},
      {"runwords.dat", "scanopy", "-size 150"},
      {"poly.in", "scanopy", "inf -size 150"},
      {"optics.in", "scanopy", "inf -size 150"},
      {"ref.in", "scanopy", "inf -size 150"},
      // the direct sun
      {"poly.in", "scanopy", "spec -size 150"},
      {"optics.in", "scanopy", "spec -size 150"},
      {"ref.in", "scanopy", "spec -size 150"},
      {"cat.rt", "scanopy", "spec -size 150"},
      {"pnorm.dat", "scanopy", "spec -size 150"},
      // the emission
      {"poly.in", "scanopy", "emis"},
      {"optics.in", "scanopy", "emis"},
      {"leaf_lad.in", "scanopy", "emis"},
      {"cat.rt", "scanopy", "emis"},
      {"pcenter.dat", "scanopy", "emis"},
      {"darea.dat", "scanopy", "emis"},
      {"runwords.dat", "scanopy", "emis"},
      // the merge, of the dumps of a view-factor run
      {"poly.in", "tabjoin", "", "-size 150"},
      {"fileno.dat", "tabjoin", "", "-size 150"},
      {"table1.001", "tabjoin", "", "-size 150"},
      {"table2.001", "tabjoin", "", "-size 150"},
      {"table3.001", "tabjoin", "", "-size 150"},
      {"pnorm.dat", "tabjoin", "", "-size 150"},
      {"pcenter.dat", "tabjoin", "", "-size 150"},
      {"cat.rt", "tabjoin", "", "-size 150"},
      // the merged table that "skip" counts
      {"table1.000", "tabjoin", "skip"},
      {"table2.000", "tabjoin", "skip", nullptr, obstacle::link_to_nothing},
      {"runwords.dat", "tabjoin", "", "-size 150"},
      // the solver
      {"poly.in", "fluxeq", ""},
      {"optics.in", "fluxeq", ""},
      {"ref.in", "fluxeq", ""},
      {"cat.rt", "fluxeq", ""},
      {"fd.dat", "fluxeq", ""},
      {"pint.dat", "fluxeq", ""},
      {"vfsc.dat", "fluxeq", ""},
      {"darea.dat", "fluxeq", ""},
      {"emis.dat", "fluxeq", ""},
      {"tc.in", "fluxeq", ""},
      {"table1.000", "fluxeq", ""},
      {"table2.000", "fluxeq", ""},
      {"vfnum.dat", "fluxeq", ""},
      {"pnorm.dat", "fluxeq", ""},
      {"pcenter.dat", "fluxeq", ""},
      {"runwords.dat", "fluxeq", ""},
      // the reflectance
      {"poly.in", "scanopy", "bidir -size 150"},
      {"optics.in", "scanopy", "bidir -size 150"},
      {"ref.in", "scanopy", "bidir -size 150"},
      {"viewbidir.dat", "scanopy", "bidir -size 150"},
      {"darea.dat", "scanopy", "bidir -size 150"},
      {"radflux.dat", "scanopy", "bidir -size 150"},
      {"emis.dat", "scanopy", "bidir -size 150"},
      {"leaf_view03.dat", "scanopy", "bidir -size 150"},
      {"sensor.in", "scanopy", "bidir -size 150"},
      {"soil.brf", "scanopy", "bidir anis -size 150"},
      // the base tables and the derived scenes
      {"poly.in", "scanopy", "base -size 150"},
      {"optics.in", "scanopy", "base -size 150"},
      {"ref.in", "scanopy", "base -size 150"},
      {"viewbidir.dat", "scanopy", "base -size 150"},
      {"poly.in", "scanopy", "hom -size 150"},
      {"optics.in", "scanopy", "hom -size 150"},
      {"ref.in", "scanopy", "hom -size 150"},
      {"texture.in", "scanopy", "hom -size 150"},
      {"poly.in", "scanopy", "leafs -size 150"},
      {"optics.in", "scanopy", "leafs -size 150"},
      {"ref.in", "scanopy", "leafs -size 150"},
      {"leaf_clump.in", "scanopy", "leafs -size 150"},
      // a link to nothing, or a link loop, taken for an absent file would
      // change what the run does: the scene drawn without a file of it, a
      // solve without emission, the files of a view-factor run read as those
      // of another
      {"texture.in", "scanopy", "hom -size 150", nullptr, obstacle::link_to_nothing},
      {"texture.in", "scanopy", "-size 150", nullptr, obstacle::link_loop},
      {"emis.dat", "fluxeq", "", nullptr, obstacle::link_to_nothing},
      {"emis.dat", "scanopy", "bidir -size 150", nullptr, obstacle::link_loop},
      {"leaf_lad.in", "fluxeq", "", nullptr, obstacle::link_to_nothing},
      {"leaf_lad.in", "scanopy", "spec -size 150", nullptr, obstacle::link_loop},
      {"leaf_clump.in", "scanopy", "-size 150", nullptr, obstacle::link_to_nothing},
      {"leaf_clump.in", "tabjoin", "", "-size 150", obstacle::link_loop},
      {"soilhigh.in", "scanopy", "bidir -size 150", nullptr, obstacle::link_to_nothing},
      {"soilhigh.in", "scanopy", "spec -size 150", nullptr, obstacle::link_loop},
      {"sensor.in", "scanopy", "bidir -size 150", nullptr, obstacle::link_to_nothing},
      {"../0/poly.in", "scanopy", "-size 150", nullptr, obstacle::link_to_nothing},
      {"../0/poly.in", "scanopy", "spec -size 150", nullptr, obstacle::link_loop},
      {"pint.dat", "fluxeq", "", nullptr, obstacle::link_to_nothing},
      {"vfsc.dat", "fluxeq", "", nullptr, obstacle::link_loop},
      {"leaf_view03.dat", "scanopy", "bidir -size 150", nullptr, obstacle::link_to_nothing},
      {"runwords.dat", "fluxeq", "", nullptr, obstacle::link_to_nothing},
      {"runwords.dat", "scanopy", "emis", nullptr, obstacle::link_loop},
      {"tc.in", "scanopy", "emis", nullptr, obstacle::link_to_nothing},
      {"subview.dat", "scanopy", "base -size 150", nullptr, obstacle::link_to_nothing},
      {"LAD.out", "scanopy", "base -size 150", nullptr, obstacle::link_loop},
      {"cat.rt", "scanopy", "-size 150", nullptr, obstacle::link_to_nothing},
      {"pnorm.dat", "tabjoin", "", "-size 150", obstacle::link_loop},
  };
  // a file that a run of the chain writes, once moved away, is made by the
  // runs that the stop names after "move it away" (otherwise a run that reads
  // it only when it is there would go on without it); a view-factor run
  // removes the merged table, which tabjoin then makes again
  const std::map<std::string, std::string> made_by = {
      {"cat.rt", "scanopy -size 150"},
      {"fileno.dat", "scanopy -size 150, then tabjoin"},
      {"table1.001", "scanopy -size 150, then tabjoin"},
      {"table2.001", "scanopy -size 150, then tabjoin"},
      {"table3.001", "scanopy -size 150, then tabjoin"},
      {"fd.dat", "scanopy -size 150, then tabjoin"},
      {"pint.dat", "scanopy -size 150, then tabjoin"},
      {"vfsc.dat", "scanopy -size 150, then tabjoin"},
      {"pnorm.dat", "scanopy spec -size 150"},
      {"pcenter.dat", "scanopy spec -size 150"},
      {"darea.dat", "scanopy spec -size 150"},
      {"emis.dat", "scanopy emis"},
      {"table1.000", "scanopy -size 150, then tabjoin"},
      {"table2.000", "scanopy -size 150, then tabjoin"},
      {"vfnum.dat", "scanopy -size 150, then tabjoin"},
      {"radflux.dat", "fluxeq"},
      {"leaf_view03.dat", "scanopy base -size 150"},
      // the record of the runs: the chain's runs write it anew (moved away
      // alone, it switches the checks of kinds and inputs off)
      {"runwords.dat", "the chain again"},
  };
  for (const auto& c : cases) {
    const auto runs = made_by.find(c.file);
    stops_on(*chain_, {c.file, c.what}, c.program, c.words, c.first,
             "read: move it away" + (runs == made_by.end() ? "" : ", then run " + runs->second) +
                 ", or put the file in its place");
  }
}

// Anything but a plain file in place of a file that a run writes, appends
// to, renames into place or removes (its working names too: ".tmp",
// ".part"; a dump, a sensor band) stops the run with one line naming it,
// before the run removes or writes anything, and never lets it wait on a
// FIFO.
TEST_F(ChainSources, AnObstacleInPlaceOfAFileARunWritesStopsIt) {
  ASSERT_EQ(chain_error_, "");
  const struct {
    const char* file;
    obstacle what;
    const char* program;
    const char* words;
    const char* first = nullptr;  // a scanopy run that makes the files the run reads
  } cases[] = {
      // the view factors, of all directions and of one
      {"ireavoran.txt", obstacle::fifo, "scanopy", "-size 150"},
      {"ireavoran.txt", obstacle::directory, "scanopy", "-size 150"},
      {"fd.dat.tmp", obstacle::fifo, "scanopy", "-size 150"},
      {"table2.004", obstacle::link_to_nothing, "scanopy", "-size 150"},
      {"table3.000", obstacle::directory, "scanopy", "-size 150"},
      {"vfnum.dat", obstacle::link_loop, "scanopy", "-size 150"},
      {"fileno.dat.tmp", obstacle::fifo, "scanopy", "inf -size 150"},
      {"fd 3.dat.tmp", obstacle::fifo, "scanopy", "-para 3 -size 150"},
      {"pint.dat.tmp", obstacle::directory, "scanopy", "-para 3 -size 150"},
      // the scene preparation and the record of the runs
      {"cat.rt.tmp", obstacle::fifo, "scanopy", "-size 150"},
      {"pnorm.dat.part", obstacle::directory, "scanopy", "spec -size 150"},
      {"pcenter.dat.part", obstacle::fifo, "scanopy", "spec -size 150"},
      {"runwords.dat.tmp", obstacle::fifo, "scanopy", "emis"},
      // the direct sun and the emission
      {"darea.dat.tmp", obstacle::fifo, "scanopy", "spec -size 150"},
      {"s0.raw", obstacle::directory, "scanopy", "spec -size 150"},
      {"sub0.raw.tmp", obstacle::link_loop, "scanopy", "spec -size 150"},
      {"emis.dat.part", obstacle::fifo, "scanopy", "emis"},
      {"emis.dat", obstacle::directory, "scanopy", "emis"},
      // the merge
      {"vfnum.dat.tmp", obstacle::fifo, "tabjoin", "", "-size 150"},
      {"tempy1.003", obstacle::directory, "tabjoin", "", "-size 150"},
      {"table3.000", obstacle::link_loop, "tabjoin", "", "-size 150"},
      // the solver
      {"radflux.dat.tmp", obstacle::fifo, "fluxeq", ""},
      {"xsol.dat.tmp", obstacle::directory, "fluxeq", ""},
      {"vfsum.dat", obstacle::link_to_nothing, "fluxeq", "vf"},
      {"fluxfail.dat", obstacle::fifo, "fluxeq", ""},
      {"fluxfail.dat.tmp", obstacle::directory, "fluxeq", ""},
      // the reflectance
      {"BRF.dat.tmp", obstacle::fifo, "scanopy", "bidir -size 150"},
      {"brf02.dat", obstacle::directory, "scanopy", "bidir -size 150"},
      {"DBT3.dat", obstacle::link_to_nothing, "scanopy", "bidir -size 150"},
      {"drt_multi.dat", obstacle::link_loop, "scanopy", "bidir -size 150"},
      {"ireavoran.txt.part", obstacle::fifo, "scanopy", "bidir -size 150"},
      {"s1.raw.tmp", obstacle::directory, "scanopy", "bidir -size 150"},
      {"fari_sgl_05.dat.tmp", obstacle::fifo, "scanopy", "bidir single -size 150"},
      // the base tables and the derived scenes
      {"leaf_view03.dat", obstacle::directory, "scanopy", "base -size 150"},
      {"leaf_view03.dat.tmp", obstacle::fifo, "scanopy", "base -size 150"},
      // every category's table, whatever categories the scene has
      {"leaf_view41.dat", obstacle::directory, "scanopy", "base -size 150"},
      {"leaf_view99.dat.tmp", obstacle::fifo, "scanopy", "base -size 150"},
      {"subdarea0.dat.tmp", obstacle::directory, "scanopy", "base -size 150"},
      {"s0.raw.tmp", obstacle::fifo, "scanopy", "base -size 150"},
      {"poly_HOM.in", obstacle::directory, "scanopy", "hom -size 150"},
      {"LAD.out.part", obstacle::fifo, "scanopy", "hom -size 150"},
      {"LAD.out", obstacle::directory, "scanopy", "leafs -size 150"},
      {"poly_real.in.part", obstacle::fifo, "scanopy", "leafs -size 150"},
  };
  for (const auto& c : cases)
    stops_on(*chain_, {c.file, c.what}, c.program, c.words, c.first, "written: move it away");
}

// The mark of a failed solve of any kind beside the radiosities refuses
// them: moved away alone it would let them pass, so the stop says to move
// them with it (those that are there). Followed a step at a time, the stop
// never leads to a reflectance run that ends with status 0 on those
// radiosities: only after fluxeq has solved again does it pass.
TEST_F(ChainSources, AMarkOfAFailedSolveOfAnyKindRefusesTheRadiosities) {
  ASSERT_EQ(chain_error_, "");
  for (const obstacle what :
       {obstacle::directory, obstacle::fifo, obstacle::link_to_nothing, obstacle::link_loop}) {
    rundir d;
    copy_work(*chain_, d);
    const std::string kind = put_obstacle(d, "fluxfail.dat", what);
    SCOPED_TRACE(kind);
    const auto before = snapshot(d);
    const run_result r = d.run("scanopy", "bidir -size 150", time_limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "radflux.dat is of a failed solve (fluxeq ended with status 1; fluxfail.dat is " + kind +
                         "): move fluxfail.dat, radflux.dat and selfflux.dat away, then run fluxeq again\n");
    EXPECT_EQ(snapshot(d), before);
    // moved away, as the stop says; the reflectance run still refuses to go on
    fs::create_directory(d.root() / "away");
    for (const char* f : {"fluxfail.dat", "radflux.dat", "selfflux.dat"})
      fs::rename(d.work() / f, d.root() / "away" / f);
    const run_result moved = d.run("scanopy", "bidir -size 150", time_limit);
    EXPECT_EQ(moved.status, 255);
    EXPECT_EQ(moved.err,
              "? Error: cannot open file \"radflux.dat\"\n? File does not exist or cannot be read\n"
              "? radflux.dat is written by fluxeq: run it first\n");
    // then solved again
    EXPECT_EQ(run_steps(d, {{"fluxeq", ""}, {"scanopy", "bidir -size 150"}}), "");
  }
  // the stop names only the radiosity files that are there to move
  rundir d;
  copy_work(*chain_, d);
  fs::remove(d.work() / "selfflux.dat");
  put_obstacle(d, "fluxfail.dat", obstacle::directory);
  const run_result r = d.run("scanopy", "bidir -size 150", time_limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "radflux.dat is of a failed solve (fluxeq ended with status 1; fluxfail.dat is a directory): move "
      "fluxfail.dat and radflux.dat away, then run fluxeq again\n");
}

// A record of the runs that is there but cannot be read whole stops every
// run that reads it, naming it, instead of switching the checks of the
// chain off: with "texture.in" removed, fluxeq no longer solves on files
// made with it. A record longer than the reader takes (1 MiB) is one that
// no run writes.
TEST_F(ChainSources, ARunRecordThatCannotBeReadStopsTheRun) {
  ASSERT_EQ(chain_error_, "");
  const std::string too_long =
      "runwords.dat: record 5 is longer than 1048576 characters; no run writes so long a record: move "
      "runwords.dat away, then run the chain again\n";
  const std::pair<const char*, const char*> runs[] = {
      {"scanopy", "-size 150"}, {"scanopy", "spec -size 150"},  {"scanopy", "emis"}, {"tabjoin", ""},
      {"fluxeq", ""},           {"scanopy", "bidir -size 150"},
  };
  for (const auto& [program, words] : runs) {
    SCOPED_TRACE(std::string(program) + " " + words);
    rundir d;
    copy_work(*chain_, d);
    fs::remove(d.work() / "texture.in");
    const fs::file_time_type made = fs::last_write_time(d.work() / "runwords.dat");
    d.put("runwords.dat", d.get("runwords.dat") + std::string((std::size_t{1} << 20) + 1, 'x') + "\r\n");
    fs::last_write_time(d.work() / "runwords.dat", made);
    const auto before = snapshot(d);
    const run_result r = d.run(program, words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, too_long);
    EXPECT_EQ(snapshot(d), before);
  }
}

// The status of a child that found no way to be refused a file of mode 000.
constexpr int no_way = 97;

// Drops the capabilities that pass over the file modes, those of them the
// process holds, for good: from its sets and, for root, who gets the
// bounding set back at every exec, from the bounding set. False where
// that is not allowed (no CAP_SETPCAP to drop from the bounding set).
bool drop_read_override() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2] = {};
  if (::syscall(SYS_capget, &head, caps) != 0) return false;
  bool bounded = true;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1 && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
      bounded = false;
    const unsigned bit = 1u << (cap % 32);
    caps[cap / 32].effective &= ~bit;
    caps[cap / 32].permitted &= ~bit;
    caps[cap / 32].inheritable &= ~bit;
  }
  if (::syscall(SYS_capset, &head, caps) != 0) return false;
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return bounded || ::geteuid() != 0;
}

// Makes a root process the user nobody (65534) for good, the owner of d's
// files, which it then reads and writes by their modes as their owner does.
// False where that is not allowed.
bool become_nobody(const rundir& d) {
  constexpr uid_t nobody = 65534;
  if (::geteuid() != 0) return false;
  // each directory after what it holds: the process, without the
  // capabilities that pass over the modes, enters it as its owner
  std::vector<fs::path> files{d.root()};
  std::error_code ec;
  for (auto e = fs::recursive_directory_iterator(d.root(), ec);
       !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
    files.push_back(e->path());
  for (auto f = files.rbegin(); f != files.rend(); ++f)
    if (::lchown(f->c_str(), nobody, nobody) != 0) return false;
  return !ec && ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
         ::setresuid(nobody, nobody, nobody) == 0;
}

// program with words in d, in a child process that cannot read name, a file
// its mode does not let it read: root (who reads a file of mode 000) runs it
// without the capabilities that pass over the modes, dropped for good in the
// child and everything it starts, or, where they cannot be dropped, as the
// user nobody. Status no_way when neither way keeps the child from reading
// name.
run_result run_without_read_override(const rundir& d, const std::string& program, const std::string& words,
                                     const std::string& name) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto refused = [&] {
      const int fd = ::open((d.work() / name).c_str(), O_RDONLY);
      if (fd >= 0) ::close(fd);
      return fd < 0;
    };
    if (!refused() && !(drop_read_override() && refused()) && !(become_nobody(d) && refused()))
      ::_exit(no_way);
    ::_exit(d.run(program, words).status);
  }
  int ws = 0;
  run_result r;
  if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  r.out = slurp(d.root() / "stdout");
  r.err = slurp(d.root() / "stderr");
  return r;
}

// Without read permission the record stops the runs as well, for every
// user (root, who reads a file of mode 000, runs without that privilege).
TEST_F(ChainSources, ARunRecordWithoutReadPermissionStopsTheRun) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  fs::permissions(d.work() / "runwords.dat", fs::perms::none);
  const auto before = snapshot(d);
  const run_result r = run_without_read_override(d, "fluxeq", "", "runwords.dat");
  if (r.status == no_way)
    GTEST_SKIP() << "this process can be kept from reading a file of mode 000 neither by dropping the "
                    "capabilities that pass over the modes nor as the user nobody";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "runwords.dat is there but cannot be read: make it readable\n");
  EXPECT_EQ(snapshot(d), before);
}

// A number of "cat.rt" beyond the tables, or a repeat count beyond what a
// record can need, edited into the map with its time kept: every program
// that reads the map stops with the same line, naming the file, the record
// and the position, polygon or word (the repeat count with the runs that
// make the map again), and changes nothing.
TEST_F(ChainSources, ADamagedCategoryMapStopsEveryProgramAlike) {
  ASSERT_EQ(chain_error_, "");
  const std::string remake =
      "? cat.rt is damaged or belongs to another run: delete cat.rt and run scanopy -size 150 again to make "
      "it\n";
  const struct {
    std::size_t record;
    const char* value;
    std::string err;
    int status = 1;
  } maps[] = {
      {1, "  3  2  3  100",
       "cat.rt: category number 100 at position 3 of record 1 is out of range (1 to 99)\n"},
      {1, "  100  2  3  1", "cat.rt: category count 100 is out of range (0 to 99)\n"},
      {6, " 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2 3 2 3 2 3 2 3",
       "cat.rt: category 0 of polygon 2 in record 6 is out of range (1 to 99)\n"},
      // a repeat count beyond the values a record can need (the record
      // limit of the 24 polygons), among the categories or after them: a
      // value that does not read, followed by the runs that make the map
      {6, " 9223372036854775807*1 1",
       "? Error reading file \"cat.rt\", record 6: the repeat count of \"9223372036854775807*1\" is beyond "
       "the 1048960 values that a record can need\n" +
           remake,
       255},
      {6, " 24*1 9223372036854775807*1 9223372036854775807*1",
       "? Error reading file \"cat.rt\", record 6: the repeat count of \"9223372036854775807*1\" is beyond "
       "the 1048960 values that a record can need\n" +
           remake,
       255},
  };
  const std::pair<const char*, const char*> runs[] = {
      {"scanopy", "-size 150"}, {"scanopy", "spec -size 150"}, {"scanopy", "emis"},
      {"fluxeq", ""},           {"scanopy", "bidir -size 150"},
  };
  for (const auto& m : maps)
    for (const auto& [program, words] : runs) {
      SCOPED_TRACE(std::string(m.value) + " before " + program + " " + words);
      rundir d;
      copy_work(*chain_, d);
      const fs::file_time_type made = fs::last_write_time(d.work() / "cat.rt");
      d.put("cat.rt", with_record(d.get("cat.rt"), m.record, m.value));
      fs::last_write_time(d.work() / "cat.rt", made);
      const auto before = snapshot(d);
      const run_result r = d.run(program, words);
      EXPECT_EQ(r.status, m.status);
      EXPECT_EQ(r.err, m.err);
      EXPECT_EQ(snapshot(d), before);
    }
}

// Radiosities solved without emission (no "emis.dat") are not made from the
// temperatures: an edit of "tc.in" leaves them to the reflectance run, and
// the emission run that follows makes them refused.
TEST_F(ChainSources, RadiositiesWithoutEmissionIgnoreTheTemperatures) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  fs::remove(d.work() / "emis.dat");
  ASSERT_EQ(d.run("fluxeq", "").status, 0);
  edit(d, "tc.in", with_record(d.get("tc.in"), 4, "35 30"));
  run_result r = d.scanopy("bidir -size 150");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(d.scanopy("emis").status, 0);
  r = d.scanopy("bidir -size 150");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "radflux.dat is older than emis.dat (a later emission run): run fluxeq again\n" + copy_line);
}

// "cat.rt" by its own time: edited by hand after the chain (polygon 18, a
// crown, given the category of the stems), removed and made again by a
// view-factor run, or dated in the future and made again: each later run
// that reads a file made from the earlier map stops, and running what the
// stops name, in their order, gives the products of a fresh chain on the
// map; the base run, which reads no such file, makes its tables of the map.
TEST_F(ChainSources, TheCategoryMapCountsByItsOwnTime) {
  ASSERT_EQ(chain_error_, "");
  // the category of each polygon: the last record of the map
  const auto moved = [](const rundir& d) {
    std::vector<std::string> recs = lines_of(d.get("cat.rt"));
    std::string& cats = recs.back();
    const std::size_t at = cats.find(" 3", 2 * 17 - 1);
    ASSERT_EQ(at, 2u * 17u);  // polygon 18
    cats[at + 1] = '2';
    std::string text;
    for (const std::string& r : recs) text += r + "\n";
    made_earlier(d.work());
    d.put("cat.rt", text);
  };
  const std::string older =
      "fd.dat, pint.dat, vfsc.dat and fileno.dat are older than cat.rt: run scanopy -size 150 again\n"
      "table1.000, table2.000 and vfnum.dat are older than cat.rt: run tabjoin again\n";
  const std::string later =
      "darea.dat is older than cat.rt: run scanopy spec -size 150 again\n"
      "emis.dat is older than cat.rt: run scanopy emis again\n";
  const steps after_view_factors = {{"scanopy", "spec -size 150"}, {"scanopy", "emis"}, {"fluxeq", ""}};
  const struct {
    const char* what;
    void (*change)(const rundir&);
    steps first;  // runs that pass after the change
    std::string err;
    steps remedy;
  } cases[] = {
      {"edited by hand", moved, {{"scanopy", "base -size 150"}}, older + later + copy_line, radiosity_chain},
      {"removed, then made again by the view factors",
       [](const rundir& d) { fs::remove(d.work() / "cat.rt"); },
       {{"scanopy", "-size 150"}, {"tabjoin", ""}},
       later + copy_line,
       after_view_factors},
      {"dated in the future, then made again by the view factors",
       [](const rundir& d) {
         fs::last_write_time(d.work() / "cat.rt", fs::file_time_type::clock::now() + std::chrono::hours(2));
       },
       {{"scanopy", "-size 150"}, {"tabjoin", ""}},
       later + copy_line,
       after_view_factors},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    copy_work(*chain_, d);
    c.change(d);
    ASSERT_EQ(run_steps(d, c.first), "");
    const auto before = snapshot(d);
    run_result r = d.run("fluxeq", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(d), before);
    r = d.scanopy("bidir -size 150");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(snapshot(d), before);
    EXPECT_EQ(run_steps(d, c.remedy), "");
    r = d.scanopy("bidir -size 150");
    EXPECT_EQ(r.status, 0) << r.err;

    // the chain on the same map from the start: a map made by a run, then
    // the map of d in its place
    rundir fresh;
    put_crowns(fresh);
    ASSERT_EQ(fresh.scanopy("spec -size 150").status, 0);
    fresh.put("cat.rt", d.get("cat.rt"));
    ASSERT_EQ(run_steps(fresh, radiosity_chain), "");
    same_products(d, fresh);
  }
}

// A piece of a larger scene beside the whole scene in "0": an edit of
// "../0/poly.in" after the piece's runs stops the merge, the solver and the
// reflectance run of the piece; the runs of the piece again make it whole.
TEST(PieceOfAScene, StopsWhenTheWholeSceneChanges) {
  rundir d;
  put_example(d, "simple");
  d.put("ref.in", with_record(d.get("ref.in"), 2, "12"));
  fs::create_directory(d.root() / "0");
  fs::copy_file(d.work() / "poly.in", d.root() / "0" / "poly.in");
  fs::last_write_time(d.root() / "0" / "poly.in", fs::last_write_time(d.work() / "poly.in"));
  const std::vector<std::pair<std::string, std::string>> piece = {
      {"scanopy", "-size 100"}, {"scanopy", "spec -size 100"}, {"tabjoin", "^e"}, {"fluxeq", ""}};
  ASSERT_EQ(run_steps(d, piece), "");
  ASSERT_EQ(d.scanopy("bidir -size 100").status, 0);

  // a wall of the whole scene far to the east
  std::string whole = slurp(d.root() / "0" / "poly.in");
  whole = with_record(whole, 3, "7");
  whole +=
      "4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n"
      "60.0 0.0 0.0\n60.0 10.0 0.0\n60.0 10.0 40.0\n60.0 0.0 40.0\n";
  made_earlier(d.work());
  std::ofstream(d.root() / "0" / "poly.in", std::ios::binary) << whole;

  // the dumps, as many as the threads of the run wrote, and their count
  const std::string dumps = " and fileno.dat are older than ../0/poly.in: run scanopy -size 100 again\n";
  const std::string vf =
      "fd.dat, pint.dat, vfsc.dat and fileno.dat are older than ../0/poly.in: run scanopy -size 100 again\n";
  const std::string merged =
      "table1.000, table2.000 and vfnum.dat are older than ../0/poly.in: run tabjoin again\n";
  const std::string sun = "darea.dat is older than ../0/poly.in: run scanopy spec -size 100 again\n";
  const struct {
    const char* program;
    const char* words;
    std::string err;
  } runs[] = {
      {"tabjoin", "", dumps + copy_line},
      {"fluxeq", "", vf + merged + sun + copy_line},
      {"scanopy", "bidir -size 100",
       vf + merged + sun + "radflux.dat is older than ../0/poly.in: run fluxeq again\n" + copy_line},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.program);
    const auto before = snapshot(d);
    const run_result got = d.run(r.program, r.words);
    EXPECT_EQ(got.status, 1);
    if (r.err.rfind(dumps, 0) == 0) {
      EXPECT_EQ(got.err.rfind("table1.001", 0), 0u) << got.err;
      EXPECT_EQ(got.err.substr(got.err.find(" and fileno.dat")), r.err) << got.err;
    } else {
      EXPECT_EQ(got.err, r.err);
    }
    EXPECT_EQ(snapshot(d), before);
  }
  ASSERT_EQ(run_steps(d, piece), "");
  const run_result again = d.scanopy("bidir -size 100");
  EXPECT_EQ(again.status, 0) << again.err;

  // the whole scene moved away: what was drawn with its far patches is
  // refused until it is back
  fs::rename(d.root() / "0", d.root() / "0-away");
  const std::string which = " made with ../0/poly.in, which is gone: restore it, or run ";
  const run_result away = d.run("fluxeq", "");
  EXPECT_EQ(away.status, 1);
  EXPECT_EQ(away.err, "fd.dat, pint.dat, vfsc.dat and fileno.dat were" + which + "scanopy -size 100 again\n" +
                          "table1.000, table2.000 and vfnum.dat were" + which + "tabjoin again\n" +
                          "darea.dat was" + which + "scanopy spec -size 100 again\n");
  fs::rename(d.root() / "0-away", d.root() / "0");
  const run_result back = d.run("fluxeq", "");
  EXPECT_EQ(back.status, 0) << back.err;
}

// ---------------------------------------------------------------- dates in the future

// Every file of the directory given a time two hours ahead.
void ahead_two_hours(const rundir& d) {
  const auto later = fs::file_time_type::clock::now() + std::chrono::hours(2);
  for (const auto& e : fs::directory_iterator(d.work())) fs::last_write_time(e.path(), later);
}

// A run directory copied from a machine whose clock runs two hours ahead:
// each run refuses what it reads of it; after the inputs get the present
// time, the files that any scanopy run makes again ("cat.rt", "pnorm.dat",
// "pcenter.dat") are made again, and the chain gives what a fresh chain on
// the edited scene gives.
TEST(FutureDirectory, RefusedUntilTheChainRunsAgain) {
  const std::vector<std::pair<std::string, std::string>> chain = {
      {"scanopy", "-size 100"}, {"scanopy", "spec -size 100"}, {"tabjoin", ""}, {"fluxeq", ""}};
  rundir d;
  put_example(d, "simple");
  d.put("ref.in", with_record(d.get("ref.in"), 2, "12"));
  ASSERT_EQ(run_steps(d, chain), "");

  // radiosities dated in the future do not hide a new sun
  {
    rundir sun;
    copy_work(d, sun);
    fs::last_write_time(sun.work() / "radflux.dat", fs::file_time_type::clock::now() + std::chrono::hours(2));
    ASSERT_EQ(sun.scanopy("spec -size 100 -sza 50").status, 0);
    const run_result bidir = sun.scanopy("bidir -size 100 -sza 50");
    EXPECT_EQ(bidir.status, 1);
    EXPECT_EQ(bidir.err, "radflux.dat is dated in the future: run fluxeq -sza 50 again\n" + copy_line);
  }

  ahead_two_hours(d);

  // the files that fluxeq and the reflectance run read
  const run_result solve = d.run("fluxeq", "");
  EXPECT_EQ(solve.status, 1);
  for (const char* f : {"fd.dat", "cat.rt", "pnorm.dat", "table1.000", "vfnum.dat", "darea.dat", "poly.in"})
    EXPECT_NE(solve.err.find(f), std::string::npos) << f << "\n" << solve.err;
  EXPECT_NE(solve.err.find("darea.dat is dated in the future: made again by scanopy spec -size 100 above\n"),
            std::string::npos)
      << solve.err;

  // the last leaf given the soil's optics, as an edit does: now, before the other files
  std::string poly = d.get("poly.in");
  poly = with_record(poly, 26, "3 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0");
  d.put("poly.in", poly);
  const run_result vf = d.scanopy("-size 100");
  EXPECT_EQ(vf.status, 1);
  EXPECT_NE(
      vf.err.find("optics.cat and leaf_lad.in are dated in the future: set their times to the present (or "
                  "correct the clock), then run scanopy -size 100 again\n"),
      std::string::npos)
      << vf.err;
  // the inputs given the present time, as the stop says
  for (const char* f : {"optics.in", "optics.cat", "leaf_lad.in", "ref.in", "viewbidir.dat"})
    fs::last_write_time(d.work() / f, fs::file_time_type::clock::now());
  const run_result remade = d.scanopy("-size 100");
  ASSERT_EQ(remade.status, 0) << remade.err;
  EXPECT_TRUE(has_line(remade, "   >>cat.rt is dated in the future, establish it again for each poly..."))
      << remade.out;
  EXPECT_TRUE(has_line(remade, "     >>pnorm.dat,pcenter.dat dated in the future, written again"))
      << remade.out;
  ASSERT_EQ(run_steps(d, {chain.begin() + 1, chain.end()}), "");

  rundir fresh;
  put_example(fresh, "simple");
  fresh.put("ref.in", d.get("ref.in"));
  fresh.put("poly.in", poly);
  ASSERT_EQ(run_steps(fresh, chain), "");
  for (const char* f : {"cat.rt", "absorb.dat", "radflux.dat"}) EXPECT_EQ(d.get(f), fresh.get(f)) << f;
}

// ---------------------------------------------------------------- finite and endless scenes

// The endless scene of examples/simple, 12 directions at resolution 100.
class SceneKinds : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    chain_ = new rundir;
    const rundir& d = *chain_;
    put_example(d, "simple");
    d.put("ref.in", with_record(d.get("ref.in"), 2, "12"));
    chain_error_ = run_steps(
        d,
        {{"scanopy", "inf -size 100"}, {"scanopy", "inf spec -size 100"}, {"tabjoin", ""}, {"fluxeq", ""}});
  }
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  static rundir* chain_;
  static std::string chain_error_;
};

rundir* SceneKinds::chain_ = nullptr;
std::string SceneKinds::chain_error_;

const std::string to_endless = "the runs of one chain draw one kind of scene: for the endless scene run ";

// A new sun: fluxeq names the solar-direct run with the words of the chain's;
// a solar-direct run on the finite scene in its place is refused, as is a
// reflectance run on the finite scene; the one named passes.
TEST_F(SceneKinds, ANewSunIsTheEndlessScenesToo) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  d.put("ref.in", with_record(d.get("ref.in"), 1, "40.0 100.0"));
  run_result r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 40, "
            "azimuth 100 (ref.in record 1): run scanopy inf spec -size 100 again\n");
  ASSERT_EQ(d.scanopy("spec -size 100").status, 0);
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "runs on two kinds of scene: the view factors on the endless scene (scanopy inf -size 100), "
            "darea.dat on the finite scene (scanopy spec -size 100); " +
                to_endless +
                "scanopy inf spec -size 100; for the finite scene run scanopy -size 100, then tabjoin\n");
  ASSERT_EQ(d.scanopy("inf spec -size 100").status, 0);
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 0) << r.err;
  r = d.scanopy("bidir -size 100");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("runs on two kinds of scene: this run on the finite scene (scanopy bidir -size 100), the "
                  "view factors on the endless scene (scanopy inf -size 100), ",
                  0),
      0u)
      << r.err;
  r = d.scanopy("inf bidir -size 100");
  EXPECT_EQ(r.status, 0) << r.err;
}

// An emission run takes the kind of scene of the direct sun it reads: after
// the direct sun of the endless scene it records the endless scene, and
// fluxeq and the reflectance run of the endless scene take its emission
// beside the endless view factors; after a direct sun of the finite scene
// the same emission is refused beside them.
TEST_F(SceneKinds, EmissionIsOfTheKindOfItsDirectSun) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  d.put("tc.in", "2 1 1.0\ntemperatures\nsoil\n35\n22\nleaf\n30\n25\n");
  ASSERT_EQ(d.scanopy("emis").status, 0);
  EXPECT_NE(d.get("runwords.dat").find(" emission endless [] scanopy emis\r\n"), std::string::npos)
      << d.get("runwords.dat");
  run_result r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 0) << r.err;
  r = d.scanopy("inf bidir -size 100");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(d.scanopy("spec -size 100").status, 0);
  ASSERT_EQ(d.scanopy("emis").status, 0);
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "runs on two kinds of scene: the view factors on the endless scene (scanopy inf -size 100), "
            "darea.dat on the finite scene (scanopy spec -size 100), emis.dat on the finite scene (scanopy "
            "emis); " +
                to_endless +
                "scanopy inf spec -size 100, then scanopy emis; for the finite scene run scanopy "
                "-size 100, then tabjoin\n");
  ASSERT_EQ(run_steps(d, {{"scanopy", "inf spec -size 100"}, {"scanopy", "emis"}}), "");
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The remedies of the stop for runs on two kinds of scene carry the words of
// the chain's runs of each kind: in an endless chain with "-infsize 3" (the
// solar-direct run, which does not use it, run without it; the reflectance
// run with it), a stray run of the finite scene is named again on the
// endless scene with "-infsize 3", taken from a record of the endless scene
// that holds it, and the runs of the endless scene again on the finite scene
// without it. Each remedy names every run its kind of chain then needs, in
// chain order: view factors of the finite scene that a stray run left
// unmerged are merged first. Either remedy, run as written, lets the run
// that stopped pass, where it is of that kind.
TEST(KindStops, RemediesCarryTheWordsOfEachKind) {
  rundir chain;
  put_example(chain, "simple");
  chain.put("ref.in", with_record(chain.get("ref.in"), 2, "12"));
  ASSERT_EQ(run_steps(chain, {{"scanopy", "inf -infsize 3 -size 100"},
                              {"scanopy", "inf spec -size 100"},
                              {"tabjoin", ""},
                              {"fluxeq", ""},
                              {"scanopy", "inf bidir -infsize 3 -size 100"}}),
            "");
  const std::string one_kind = "; the runs of one chain draw one kind of scene: ";
  const std::string to_endless = "for the endless scene run scanopy inf -size 100 -infsize 3, then tabjoin";
  const struct {
    const char* what;
    steps stray;          // runs after the chain, each passing
    const char* program;  // the run that stops
    const char* words;
    std::string err;
    steps endless;  // the remedy of the endless scene, as the stop names it
    steps finite;   // and that of the finite scene
    bool endless_solves;  // the run that stopped passes after the endless remedy (a run of the other kind
                          // never does)
  } cases[] = {
      {"a view-factor run of the finite scene, merged",
       {{"scanopy", "-size 100"}, {"tabjoin", ""}},
       "fluxeq",
       "",
       "runs on two kinds of scene: the view factors on the finite scene (scanopy -size 100), darea.dat on "
       "the endless scene (scanopy inf spec -size 100)" +
           one_kind + "for the finite scene run scanopy spec -size 100; " + to_endless + "\n",
       {{"scanopy", "inf -size 100 -infsize 3"}, {"tabjoin", ""}},
       {{"scanopy", "spec -size 100"}},
       true},
      {"a view-factor run of the finite scene, not merged",
       {{"scanopy", "-size 100"}},
       "fluxeq",
       "",
       "runs on two kinds of scene: the view factors on the finite scene (scanopy -size 100), darea.dat on "
       "the endless scene (scanopy inf spec -size 100)" +
           one_kind + "for the finite scene run tabjoin, then scanopy spec -size 100; " + to_endless + "\n",
       {{"scanopy", "inf -size 100 -infsize 3"}, {"tabjoin", ""}},
       {{"tabjoin", ""}, {"scanopy", "spec -size 100"}},
       true},
      {"a reflectance run of the finite scene",
       {},
       "scanopy",
       "bidir -size 100",
       "runs on two kinds of scene: this run on the finite scene (scanopy bidir -size 100), the view factors "
       "on the endless scene (scanopy inf -infsize 3 -size 100), darea.dat on the endless scene (scanopy inf "
       "spec -size 100)" +
           one_kind +
           "for the finite scene run scanopy -size 100, then tabjoin, then scanopy spec -size 100, then "
           "fluxeq; for the endless scene run scanopy inf bidir -size 100 -infsize 3\n",
       {{"scanopy", "inf bidir -size 100 -infsize 3"}},
       {{"scanopy", "-size 100"}, {"tabjoin", ""}, {"scanopy", "spec -size 100"}, {"fluxeq", ""}},
       false},
      {"a solar-direct run and an emission of the finite scene",
       {{"scanopy", "spec -size 100"}, {"scanopy", "emis"}},
       "fluxeq",
       "",
       "runs on two kinds of scene: the view factors on the endless scene (scanopy inf -infsize 3 -size "
       "100), darea.dat on the finite scene (scanopy spec -size 100), emis.dat on the finite scene (scanopy "
       "emis)" +
           one_kind +
           "for the endless scene run scanopy inf spec -size 100 -infsize 3, then scanopy emis; for the "
           "finite scene run scanopy -size 100, then tabjoin\n",
       {{"scanopy", "inf spec -size 100 -infsize 3"}, {"scanopy", "emis"}},
       {{"scanopy", "-size 100"}, {"tabjoin", ""}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir stopped;
    copy_work(chain, stopped);
    stopped.put("tc.in", "2 1 1.0\ntemperatures\nsoil\n35\n22\nleaf\n30\n25\n");
    made_earlier(stopped.work());
    ASSERT_EQ(run_steps(stopped, c.stray), "");
    const auto before = snapshot(stopped);
    run_result r = stopped.run(c.program, c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(stopped), before);
    for (const bool endless : {true, false}) {
      SCOPED_TRACE(endless ? "the endless remedy" : "the finite remedy");
      rundir d;
      copy_work(stopped, d);
      ASSERT_EQ(run_steps(d, endless ? c.endless : c.finite), "");
      if (endless && !c.endless_solves) continue;
      r = d.run(c.program, c.words);
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
}

// "hom" without textured categories runs the view factors of the finite
// scene, and says so; merged as fluxeq asks, they are refused beside the
// direct sun of the endless scene.
TEST_F(SceneKinds, HomWithoutTexturesIsAFiniteViewFactorRun) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  const run_result hom = d.scanopy("hom -size 100");
  ASSERT_EQ(hom.status, 0) << hom.err;
  EXPECT_TRUE(has_line(hom,
                       "   >>hom: no textured category in the scene, no poly_HOM.in written; this is a whole "
                       "view-factor run, as scanopy without hom"))
      << hom.out;
  EXPECT_FALSE(d.has("poly_HOM.in"));
  run_result r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(d.run("tabjoin", "").status, 0);
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "runs on two kinds of scene: the view factors on the finite scene (scanopy hom -size 100), "
      "darea.dat on the endless scene (scanopy inf spec -size 100); the runs of one chain draw one "
      "kind of scene: for the finite scene run scanopy spec -size 100; for the endless scene run scanopy "
      "inf -size 100, then tabjoin\n");
}

// ---------------------------------------------------------------- files that do not read back

// name of d written with text, keeping the time it had: a damage that no
// check of the times sees.
void damage(const rundir& d, const std::string& name, const std::string& text) {
  const fs::file_time_type made = fs::last_write_time(d.work() / name);
  d.put(name, text);
  fs::last_write_time(d.work() / name, made);
}

// A file of the chain that does not read back (emptied, or garbled) ends
// the run that reads it with the read error and a line naming the runs that
// make it, with the words of the chain, before the run removes or writes
// anything; the map "cat.rt", which every scanopy run reads while it is
// there, is deleted first. After what the line says (and the runs that the
// stops after it name: the files made from a map made again), the run
// passes. tabjoin takes a merged table for complete only when "vfnum.dat"
// reads back and each file of the table holds the entries it counts (with
// skip too); a table file of another length stops fluxeq with a line that
// names the same runs.
TEST_F(SceneKinds, AFileThatDoesNotReadBackNamesTheRunsThatMakeIt) {
  ASSERT_EQ(chain_error_, "");
  const std::string garbled = "\x01\x02 \xff\r\n";
  const std::string garbled_read = "cannot read integer from \"\\x01\\x02\"";
  const std::string vf = "scanopy inf -size 100", spec = "scanopy inf spec -size 100";
  const struct {
    const char* file;
    std::string text;
    const char* program;
    const char* words;
    std::string error;      // the read error, after "Error reading file "<file>", "
    std::string runs;       // what the line after it says
    steps remedy;           // its runs, and those of the stops after them
    std::string stop = "";  // the stop (status 1) in place of the read error and its line
  } cases[] = {
      {"cat.rt",
       "",
       "scanopy",
       "inf -size 100",
       "record 0: end of file",
       "delete cat.rt and run " + vf + " again to make it",
       {{"scanopy", "inf -size 100"}}},
      {"cat.rt",
       garbled,
       "fluxeq",
       "",
       "record 1: " + garbled_read,
       "delete cat.rt and run " + vf + " again to make it",
       {{"scanopy", "inf -size 100"}, {"scanopy", "inf spec -size 100"}, {"tabjoin", ""}}},
      {"vfnum.dat",
       "",
       "tabjoin",
       "",
       "record 0: end of file",
       "run " + vf + " again, then tabjoin again",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}}},
      {"vfnum.dat",
       "",
       "tabjoin",
       "skip",
       "record 0: end of file",
       "run " + vf + " again, then tabjoin again",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}}},
      {"vfnum.dat",
       garbled,
       "fluxeq",
       "",
       "record 1: " + garbled_read,
       "run " + vf + " again, then tabjoin again",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}}},
      {"fileno.dat",
       "",
       "tabjoin",
       "",
       "record 0: end of file",
       "run " + vf + " again, then tabjoin again",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}}},
      {"fd.dat",
       "",
       "fluxeq",
       "",
       "record 0: end of file",
       "run " + vf + " again, then tabjoin again",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}}},
      {"vfsc.dat",
       garbled,
       "fluxeq",
       "",
       "record 1: " + garbled_read,
       "run " + vf + " again, then tabjoin again",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}}},
      {"pnorm.dat",
       "",
       "fluxeq",
       "",
       "record 0: end of file",
       "run " + spec + " again",
       {{"scanopy", "inf spec -size 100"}}},
      {"pcenter.dat",
       " 9223372036854775807*1\r\n",
       "fluxeq",
       "",
       "record 1: the repeat count of \"9223372036854775807*1\" is beyond the 1048576 values that a record "
       "can "
       "need",
       "run " + spec + " again",
       {{"scanopy", "inf spec -size 100"}}},
      {"pcenter.dat",
       garbled,
       "fluxeq",
       "",
       "record 1: " + garbled_read,
       "run " + spec + " again",
       {{"scanopy", "inf spec -size 100"}}},
      {"darea.dat",
       "",
       "fluxeq",
       "",
       "record 0: end of file",
       "run " + spec + " again",
       {{"scanopy", "inf spec -size 100"}}},
      {"radflux.dat",
       garbled,
       "scanopy",
       "inf bidir -size 100",
       "record 1: " + garbled_read,
       "run fluxeq again",
       {{"fluxeq", ""}}},
      // a merged table emptied or cut, beside the "vfnum.dat" of its merge
      {"table1.000",
       "",
       "tabjoin",
       "",
       "",
       "",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}},
       "table1.000 holds fewer entries than vfnum.dat counts; run " + vf + " again, then tabjoin again\n"},
      {"table2.000",
       "",
       "tabjoin",
       "skip",
       "",
       "",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}},
       "table2.000 holds fewer entries than vfnum.dat counts; run " + vf + " again, then tabjoin again\n"},
      {"table1.000",
       std::string("\x01\x00\x00\x00", 4),  // one entry
       "fluxeq",
       "",
       "",
       "",
       {{"scanopy", "inf -size 100"}, {"tabjoin", ""}},
       "table1.000 holds fewer entries than vfnum.dat counts; run " + vf + " again, then tabjoin again\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.text.empty() ? " emptied" : " garbled") + " before " + c.program +
                 " " + c.words);
    rundir d;
    copy_work(*chain_, d);
    damage(d, c.file, c.text);
    const auto before = snapshot(d);
    const run_result r = d.run(c.program, c.words);
    if (c.stop.empty()) {
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.err, "? Error reading file \"" + std::string(c.file) + "\", " + c.error + "\n? " + c.file +
                           " is damaged or belongs to another run: " + c.runs + "\n");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.stop);
    }
    EXPECT_EQ(snapshot(d), before);
    if (c.runs.starts_with("delete ")) fs::remove(d.work() / c.file);
    ASSERT_EQ(run_steps(d, c.remedy), "");
    const run_result again = d.run(c.program, c.words);
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

// A record of the runs that does not read as the record of a run (cut short,
// a byte or a word that no run writes, words that make another product or a
// value word that no run reads) stops every run that reads it, naming
// the file and the record, before it removes or writes anything: left out,
// a finite solar-direct run and fluxeq went on beside the view factors of
// the endless scene.
TEST_F(SceneKinds, ARunRecordThatDoesNotReadStopsTheRun) {
  ASSERT_EQ(chain_error_, "");
  const std::string whole = slurp(chain_->work() / "runwords.dat");
  const struct {
    const char* what;
    std::string text;
    std::string why;
  } records[] = {
      {"cut to its first 12 bytes", whole.substr(0, 12),
       "record 1 does not read as the record of a run (fewer words than a record holds)"},
      {"a NUL byte in a record",
       std::string(" view-factors endless [] scanopy inf -size 1") + '\0' + "00\r\n",
       "record 1 does not read as the record of a run (a byte that no run writes)"},
      {"an unknown kind word", " view-factors infinite [] scanopy inf -size 100\r\n",
       "record 1 does not read as the record of a run (a kind of scene that no run records)"},
      {"an unclosed quote", whole + " reflectance endless [] scanopy inf bidir -file \"v.dat\r\n",
       "record 3 does not read as the record of a run (a quote that does not close)"},
      // the stops would name "scanopy inf spec -size 100 again" for the view factors
      {"the mode word of another product", " view-factors endless [] scanopy inf spec -size 100\r\n",
       "record 1 does not read as the record of a run (words that make another product)"},
      {"a -size that is no number", " view-factors endless [] scanopy inf -size 1O0\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
  };
  const steps runs = {
      {"scanopy", "spec -size 100"}, {"fluxeq", ""}, {"tabjoin", ""}, {"scanopy", "inf -size 100"}};
  for (const auto& rec : records)
    for (const auto& [program, words] : runs) {
      SCOPED_TRACE(std::string(rec.what) + ", then " + program + " " + words);
      rundir d;
      copy_work(*chain_, d);
      damage(d, "runwords.dat", rec.text);
      const auto before = snapshot(d);
      const run_result r = d.run(program, words);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err,
                "runwords.dat: " + rec.why +
                    "; no run writes such a record: move runwords.dat away, then run the chain again\n");
      EXPECT_EQ(snapshot(d), before);
    }
}

// A link in place of a file that a run replaces is replaced by a file of the
// run's own: the file it leads to, outside the working directory, keeps its
// bytes and its mode (the record of the runs, read only, kept 444), and so
// does one a link at a working name leads to, and a file of which the one
// the run replaces is another name (a hard link).
TEST_F(SceneKinds, NoRunChangesAFileThroughALinkItReplaces) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  const fs::path record = d.root() / "record.dat", other = d.root() / "other.dat";
  fs::rename(d.work() / "runwords.dat", record);
  fs::permissions(record, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink(record, d.work() / "runwords.dat");
  std::ofstream(other, std::ios::binary) << "kept\n";
  for (const char* name : {"darea.dat.tmp", "pnorm.dat.part", "s0.raw.tmp"})
    fs::create_symlink(other, d.work() / name);
  const std::string text = slurp(record);
  const run_result r = d.scanopy("inf spec -size 100");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::status(record).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(slurp(record), text);
  EXPECT_EQ(slurp(other), "kept\n");
  for (const char* name : {"runwords.dat", "darea.dat", "pnorm.dat", "s0.raw"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.work() / name))) << name;
  EXPECT_EQ(d.get("runwords.dat"), text);

  // the record kept read only under another name of its file
  rundir h;
  copy_work(*chain_, h);
  fs::permissions(h.work() / "runwords.dat",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path kept = h.root() / "record.dat";
  fs::create_hard_link(h.work() / "runwords.dat", kept);
  const run_result again = h.scanopy("inf spec -size 100");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(slurp(kept), text);
  EXPECT_EQ(fs::hard_link_count(kept), 1u);
}

// ---------------------------------------------------------------- thermal bands

// Thermal bands beside "tc.in" are not solved without its emission: without
// "emis.dat" fluxeq stops, naming the emission run and how to solve without
// emission, and so does the reflectance run, whose brightness temperatures
// rest on the radiosities (naming fluxeq after it), each before it removes
// or writes anything; anything but a file in place of "emis.dat" names the
// emission run after "move it away". The runs named give the products of the
// whole chain. Without "tc.in" the chain solves without emission, as always
// (solar bands alone need no emission run:
// RadiositiesWithoutEmissionIgnoreTheTemperatures).
TEST(ThermalBands, AreNotSolvedWithoutTheEmissionOfTheTemperatures) {
  const steps view_factors = {{"scanopy", "-size 100"}, {"scanopy", "spec -size 100"}, {"tabjoin", ""}};
  const steps solved = {{"fluxeq", ""}, {"scanopy", "bidir -size 100"}};
  const auto field = [](const rundir& d) {
    put_example(d, "field");
    set_directions(d, 8);
  };
  rundir chain;
  field(chain);
  ASSERT_EQ(run_steps(chain, {{"scanopy", "-size 100"},
                              {"scanopy", "spec -size 100"},
                              {"scanopy", "emis"},
                              {"tabjoin", ""},
                              {"fluxeq", ""},
                              {"scanopy", "bidir -size 100"}}),
            "");
  const std::string named = "emis.dat is written by scanopy emis from tc.in: run it first";
  const std::string without = " (or move tc.in away to solve without emission)\n";
  const struct {
    const char* what;
    bool whole;  // after the whole chain; otherwise after the view factors, the direct sun and the merge
    std::function<void(const rundir&)> make;
    const char* program;
    const char* words;
    std::string err;
  } cases[] = {
      {"the chain without the emission run", false, [](const rundir&) {}, "fluxeq", "", named + without},
      {"emis.dat removed after the chain", true, [](const rundir& d) { fs::remove(d.work() / "emis.dat"); },
       "scanopy", "bidir -size 100", named + ", then fluxeq again" + without},
      {"a link to nothing in place of emis.dat", true,
       [](const rundir& d) {
         fs::remove(d.work() / "emis.dat");
         fs::create_symlink("nowhere", d.work() / "emis.dat");
       },
       "fluxeq", "",
       "emis.dat is a link to nothing, where a file of that name is read: move it away, then run scanopy emis, "
       "or put the file in its place\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    if (c.whole) {
      copy_work(chain, d);
    } else {
      field(d);
      ASSERT_EQ(run_steps(d, view_factors), "");
    }
    c.make(d);
    const auto before = snapshot(d);
    const run_result r = d.run(c.program, c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(d), before);
    // moved away, then the runs named: the products of the whole chain
    fs::remove(d.work() / "emis.dat");
    ASSERT_EQ(run_steps(d, {{"scanopy", "emis"}, {"fluxeq", ""}, {"scanopy", "bidir -size 100"}}), "");
    for (const char* f : {"radflux.dat", "absorb.dat", "drt_multi.dat"}) EXPECT_EQ(d.get(f), chain.get(f)) << f;
  }
  {
    SCOPED_TRACE("without tc.in");
    rundir d;
    field(d);
    fs::remove(d.work() / "tc.in");
    steps all = view_factors;
    all.insert(all.end(), solved.begin(), solved.end());
    EXPECT_EQ(run_steps(d, all), "");
  }
}

}  // namespace
