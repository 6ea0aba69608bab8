// Whole runs of tabjoin as a process in a temporary working directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"
#include "support/env.hpp"

namespace {

namespace fs = std::filesystem;

class Tabjoin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("e2e-tabjoin-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void write_raw(const std::string& name, const std::vector<std::int32_t>& v) {
    std::string bytes;
    for (std::int32_t x : v)
      for (int k = 0; k < 4; ++k) bytes += char((static_cast<std::uint32_t>(x) >> (8 * k)) & 0xff);
    write(name, bytes);
  }

  // Two flat polygons, one above the other, and one dump (1, -2, 3).
  void two_polygons() {
    write("poly.in",
          "10.\n10.\n2\n"
          "3 1 .1 .1 .1 .1 .1 .1 0. 1 0 0 0 0\n0 0 1\n1 0 1\n0 1 1\n"
          "3 1 .1 .1 .1 .1 .1 .1 0. 1 0 0 0 0\n0 0 2\n1 0 2\n0 1 2\n");
    write("pnorm.dat", "2\n0 0 1\n0 0 1\n");
    write("pcenter.dat", "2\n0.3 0.3 1\n0.3 0.3 2\n");
    write("fileno.dat", " 1\n");
    write_raw("table1.001", {1});
    write_raw("table2.001", {-2});
    write_raw("table3.001", {3});
  }

  // Runs the program with the words and standard input; returns the exit status.
  int run(const std::string& words, const std::string& input = "") {
    write("stdin.txt", input);
    const std::string cmd = "cd '" + dir_.string() + "' && '" CANOPY_BIN_DIR "/tabjoin' " + words +
                            " < stdin.txt > stdout.txt 2> stderr.txt";
    const int rc = std::system(cmd.c_str());
    out = read("stdout.txt");
    err = read("stderr.txt");
    fs::remove(dir_ / "stdin.txt");
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // The merged table of the dump of two_polygons(): side 1 of polygon 1
  // sees side 2 of polygon 2 (facet 4) and the reverse.
  void expect_merged() {
    EXPECT_EQ(read("vfnum.dat"),
              "         1      1   1         1\r\n"
              "         2      0   2         1\r\n"
              "         3      0   1         2\r\n"
              "         4      1   2         2\r\n"
              " \r\n");
    EXPECT_EQ(read("table1.000"), std::string("\4\0\0\0\1\0\0\0", 8));
    EXPECT_EQ(read("table2.000"), std::string("\3\0\0\0\3\0\0\0", 8));
    EXPECT_FALSE(fs::exists(dir_ / "table3.000"));
  }

  fs::path dir_;
  std::string out, err;
};

TEST_F(Tabjoin, MergesAndEndsNormally) {
  two_polygons();
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(err, "Merging done.\n");
  EXPECT_TRUE(out.ends_with(" merging done.\n")) << out;
  expect_merged();
  EXPECT_FALSE(fs::exists(dir_ / "table1.001"));
}

TEST_F(Tabjoin, AskReadsTheLimitFromStandardInput) {
  two_polygons();
  EXPECT_EQ(run("ask ^e", "5\n"), 0);
  EXPECT_NE(out.find(" enter limit (integer): \n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir_ / "table3.001"));
  EXPECT_EQ(run("ask", ""), 255);  // no integer
  EXPECT_TRUE(err.starts_with("? ")) << err;
}

TEST_F(Tabjoin, ErrorStops) {
  two_polygons();
  write("fileno.dat", "10001\n");
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(err, "invalid file count\n");
  write("fileno.dat", "0\n");
  EXPECT_EQ(run("skip"), 1);  // no merged set to count
  EXPECT_NE(out.find("getsiz_: Cannot find file \"table1.000\""), std::string::npos) << out;
  fs::remove(dir_ / "poly.in");
  EXPECT_EQ(run(""), 255);
}

// The view-factor run as a directory without a record of the runs names it:
// N for the resolution.
const std::string view_factors =
    "scanopy -size N (N the resolution of the chain, with inf for the endless scene, or the split runs "
    "gathered "
    "by tools/gather-split)";
const std::string view_factors_again =
    "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split runs "
    "gathered by tools/gather-split)";
const std::string all_directions = "run " + view_factors_again + ", then tabjoin again";

// Every file of the working directory but the console captures, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    files[e.path().filename().string()] = s.str();
  }
  return files;
}

// Stops on the stream of their kind, each naming the file: a polygon id of
// 0 or beyond the polygon count, a negative pixel count (each with its
// entry), pixel counts of one pair whose sum passes 2^31 - 1, a dump set
// beyond the count of "fileno.dat", a second value in its record, an empty
// dump, a dump whose files differ in length and a dump older than the scene
// on standard error, a missing dump on
// standard output as a table-file failure, followed by the run that writes
// it. Nothing changes, not the dumps nor the table and "vfnum.dat" of an
// earlier merge (kept with "^e"): once the cause is gone (the value mended,
// the dump touched, the missing dump back), a run merges the dumps.
TEST_F(Tabjoin, StopsNameTheFile) {
  const std::string damaged = ": the dump is damaged; " + all_directions + "\n";
  const struct {
    const char* what;
    std::function<void()> change, mend;
    std::string err, out_end;
    bool merged_before = true;  // an earlier merge of the dumps lies beside them
  } cases[] = {
      {"negative count", [&] { write_raw("table3.001", {-1}); }, [&] { write_raw("table3.001", {3}); },
       "invalid pixel count -1 in entry 1 of \"table3.001\"" + damaged, ""},
      {"viewing id 0", [&] { write_raw("table1.001", {0}); }, [&] { write_raw("table1.001", {1}); },
       "invalid v.f. in compr 4\ninvalid polygon id 0 in entry 1 of \"table1.001\" (2 polygons)" + damaged,
       ""},
      // the id check of the merge prints the id first, as it always has
      {"viewing id beyond the count", [&] { write_raw("table1.001", {7}); },
       [&] { write_raw("table1.001", {1}); },
       "invalid polygon id 7 in entry 1 of \"table1.001\" (2 polygons)" + damaged,
       " overfolow : 7\n err due to unreasonable an\n"},
      {"seen id beyond the count", [&] { write_raw("table2.001", {-3}); },
       [&] { write_raw("table2.001", {-2}); },
       "invalid polygon id -3 in entry 1 of \"table2.001\" (2 polygons)" + damaged, ""},
      {"seen id 0", [&] { write_raw("table2.001", {0}); }, [&] { write_raw("table2.001", {-2}); },
       "invalid polygon id 0 in entry 1 of \"table2.001\" (2 polygons)" + damaged, ""},
      // the pair twice: 3 + 2147483647 passes the range at the second entry
      {"counts whose sum passes 2^31 - 1",
       [&] {
         write_raw("table1.001", {1, 1});
         write_raw("table2.001", {-2, -2});
         write_raw("table3.001", {3, 2147483647});
       },
       [&] { two_polygons(); },
       "overflow\nthe pixel counts of the pair (1, -2) pass 2147483647 in their sum at entry 2 of "
       "\"table3.001\"; the largest, 2147483647, is entry 2 of \"table3.001\": a dump is damaged, or the "
       "pair "
       "is seen in more pixels than a count holds (then lower -size or the number of directions); " +
           all_directions + "\n",
       ""},
      {"a dump set beyond the count",
       [&] {
         write_raw("table1.002", {1});
         write_raw("table2.002", {-2});
         write_raw("table3.002", {3});
       },
       [&] {
         for (const char* t : {"table1.002", "table2.002", "table3.002"}) fs::remove(dir_ / t);
       },
       "fileno.dat counts 1 dump set, but the directory holds dump files beyond it: \"table1.002\", "
       "\"table2.002\" and \"table3.002\"; a merge would leave their pairs out; " +
           all_directions + "\n",
       ""},
      {"a second value in fileno.dat", [&] { write("fileno.dat", " 1 1\r\n"); },
       [&] { write("fileno.dat", " 1\r\n"); },
       "fileno.dat record 1 holds more than the 1 value of its layout (\"1\" follows): the file is damaged "
       "or "
       "belongs to another run; run scanopy -size N again (N the resolution of the chain, with inf for the "
       "endless scene, or the split runs gathered by tools/gather-split), then tabjoin again\n",
       ""},
      {"the count after a blank record", [&] { write("fileno.dat", "\r\n 1\r\n"); },
       [&] { write("fileno.dat", " 1\r\n"); },
       "fileno.dat record 1 holds 0 of the 1 value of its layout: the file is damaged or belongs to another "
       "run; run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or "
       "the "
       "split runs gathered by tools/gather-split), then tabjoin again\n",
       ""},
      {"empty dump",
       [&] {
         for (const char* t : {"table1.001", "table2.001", "table3.001"}) write_raw(t, {});
       },
       [&] { two_polygons(); },
       "\"table1.001\", \"table2.001\" and \"table3.001\" are empty: a view-factor run dumps at least one "
       "entry (the placeholder (1, 2, 1) when it found no pair), so dump 1 is damaged; " +
           all_directions + "\n",
       ""},
      {"one file of a dump longer than the others",
       [&] {
         write_raw("table2.001", {-2, -2});
       },
       [&] { write_raw("table2.001", {-2}); },
       "dump files of different lengths: \"table1.001\" 4 bytes, \"table2.001\" 8 bytes: dump 1 is "
       "damaged; " +
           all_directions + "\n",
       ""},
      {"dump older than poly.in",
       [&] {
         fs::last_write_time(dir_ / "table2.001",
                             fs::last_write_time(dir_ / "poly.in") - std::chrono::seconds(5));
       },
       [&] { fs::last_write_time(dir_ / "table2.001", fs::file_time_type::clock::now()); },
       "table2.001 is older than poly.in: run " + view_factors_again + "\n" +
           "after a copy that did not keep the file times, restore them from the original instead "
           "(docs/running.md, \"Copying a run directory\")\n",
       ""},
      // (beside a finished merge a missing dump is one the merge deleted)
      {"missing dump", [&] { fs::remove(dir_ / "table3.001"); }, [&] { write_raw("table3.001", {3}); }, "",
       "Cannot open dumpfile \"table3.001\"\ntable3.001: No such file or directory\n"
       "table3.001 is written by " +
           view_factors + ": run it first\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    two_polygons();
    if (c.merged_before) {
      ASSERT_EQ(run("^e"), 0) << err;
    }
    c.change();
    const auto before = snapshot(dir_);
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(out.ends_with(c.out_end)) << out;
    EXPECT_EQ(snapshot(dir_), before);
    c.mend();
    EXPECT_EQ(run(""), 0) << err;
    expect_merged();
  }
}

// What the view-factor run writes is looked at first: in a directory of
// the scene files alone the missing "fileno.dat" is named (not "pnorm.dat",
// which every scanopy run writes too); beside a dump of set 1 (a direction
// selector run, or a view-factor run that did not finish) the stop says to
// run the view factors of all directions; set 1 alone of a count above 1
// (the last direction's selector run) stops the same way. Nothing changes.
TEST_F(Tabjoin, MissingViewFactorRunIsNamedFirst) {
  write("poly.in", "10.\n10.\n1\n3 1 .1 .1 .1 .1 .1 .1 0. 1 0 0 0 0\n0 0 1\n1 0 1\n0 1 1\n");
  for (const char* words : {"", "skip"}) {
    EXPECT_EQ(run(words), 255);
    EXPECT_EQ(err,
              "? Error: cannot open file \"fileno.dat\"\n? File does not exist or cannot be read\n"
              "? fileno.dat is written by " +
                  view_factors + ": run it first\n");
  }

  const struct {
    const char* what;
    std::function<void()> change;
    std::string err;
  } cases[] = {
      {"no count beside the dump", [&] { fs::remove(dir_ / "fileno.dat"); },
       "fileno.dat is missing beside the dump \"table1.001\": the dumps are those of a direction selector "
       "run (scanopy -para) or of a view-factor run that did not finish; " +
           all_directions + "\n"},
      {"no count beside a part of the dump",
       [&] {
         fs::remove(dir_ / "fileno.dat");
         fs::remove(dir_ / "table1.001");
       },
       "fileno.dat is missing beside the dump \"table2.001\": the dumps are those of a direction selector "
       "run (scanopy -para) or of a view-factor run that did not finish; " +
           all_directions + "\n"},
      {"set 1 alone of 12", [&] { write("fileno.dat", "  12\r\n"); },
       "fileno.dat counts 12 dump sets, but \"table1.002\" is missing: set 1 alone, as the direction "
       "selector run of the last direction (scanopy -para 12) leaves it; " +
           all_directions + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    two_polygons();
    c.change();
    const auto before = snapshot(dir_);
    for (const char* words : {"", "skip", "ask"}) {
      EXPECT_EQ(run(words), 1) << words;
      EXPECT_EQ(err, c.err) << words;
      EXPECT_EQ(out, "") << words;
    }
    EXPECT_EQ(snapshot(dir_), before);
  }
}

// Run again after a complete merge, tabjoin says that the dumps are merged
// and ends normally, changing nothing; so does "skip" in a finished
// directory (it counts the merged set of a merge stopped before its end,
// and would take the finished table for one). Dumps kept with "^e" are
// merged again; a count newer than the merged table (a view-factor run
// after the merge) is no finished merge.
TEST_F(Tabjoin, FinishedMergeIsComplete) {
  const std::string merged =
      "The dumps are merged already: \"table1.000\", \"table2.000\" and \"vfnum.dat\" hold the complete "
      "merged table; a new merge needs a new view-factor run\n";
  const std::string skipped =
      "\"table1.000\", \"table2.000\" and \"vfnum.dat\" hold the complete merged table: tabjoin skip has "
      "nothing to count (it finishes a merge stopped once \"table1.000\" to \"table3.000\" were complete)\n";
  two_polygons();
  ASSERT_EQ(run(""), 0);
  const auto finished = snapshot(dir_);
  const std::pair<std::string, std::string> runs[] = {
      {"", merged}, {"skip", skipped}, {"ask", merged}, {"skip ^e", skipped}};
  for (const auto& [words, text] : runs) {
    SCOPED_TRACE(words);
    EXPECT_EQ(run(words), 0);
    EXPECT_EQ(err, text);
    EXPECT_EQ(out, "");
    EXPECT_EQ(snapshot(dir_), finished);
    expect_merged();
  }

  // the scene changed after the merge: the files of the view-factor run
  // are stale, and the age stop comes before the finished merge is seen
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename() != "poly.in")
      fs::last_write_time(e.path(), fs::last_write_time(dir_ / "poly.in") - std::chrono::seconds(10));
  const auto aged = snapshot(dir_);
  for (const char* words : {"", "skip"}) {
    EXPECT_EQ(run(words), 1) << words;
    EXPECT_EQ(err,
              "fileno.dat is older than poly.in: run " + view_factors_again +
                  "\npnorm.dat and pcenter.dat are older than poly.in: made again by scanopy -size N above\n"
                  "after a copy that did not keep the file times, restore them from the original instead "
                  "(docs/running.md, \"Copying a run directory\")\n")
        << words;
    EXPECT_EQ(snapshot(dir_), aged) << words;
  }

  // the dumps kept: merged again; "skip" finds the table complete
  two_polygons();
  ASSERT_EQ(run("^e"), 0);
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(err, "Merging done.\n");
  expect_merged();
  two_polygons();
  ASSERT_EQ(run("^e"), 0);
  EXPECT_EQ(run("skip"), 0);
  EXPECT_EQ(err, skipped);
  EXPECT_TRUE(fs::exists(dir_ / "table1.001"));

  // a count written after the merge: the missing dump is named
  two_polygons();
  ASSERT_EQ(run(""), 0);
  fs::last_write_time(dir_ / "vfnum.dat", fs::last_write_time(dir_ / "fileno.dat") - std::chrono::seconds(5));
  EXPECT_EQ(run(""), 1);
  EXPECT_NE(out.find("Cannot open dumpfile \"table1.001\""), std::string::npos) << out;
  expect_merged();
}

// A quoted token's control bytes and NUL reach the message escaped.
TEST_F(Tabjoin, MessagesShowTokenBytesEscaped) {
  two_polygons();
  const char input[] = "4\0\x1b[2J\n";
  EXPECT_EQ(run("ask", std::string(input, sizeof input - 1)), 255);
  EXPECT_EQ(err, "? Error reading file \"standard input\", record 1: cannot read integer from \"4\\x00\\x1b[2J\"\n");
}

// ---------------------------------------------------------------- whole chains

// Entry `entry` (1-based) of the raw table file name in d set to value; the
// file's time kept, or that of the edit.
void set_entry(const scanopy_e2e::rundir& d, const std::string& name, std::size_t entry, std::int32_t value,
               bool keep_time) {
  const fs::path path = d.work() / name;
  const auto time = fs::last_write_time(path);
  std::string bytes = d.get(name);
  for (int k = 0; k < 4; ++k)
    bytes.at(4 * (entry - 1) + k) = char((static_cast<std::uint32_t>(value) >> (8 * k)) & 0xff);
  d.put(name, bytes);
  if (keep_time) fs::last_write_time(path, time);
}

// The view factors of an example at -size 150 with 12 directions, merged
// keeping the dumps ("^e"), then a dump value, a dump file's length or the
// count damaged by hand:
// tabjoin stops naming the file, the entry or record and the view-factor run
// to repeat, and leaves every file as it was, the merged table and
// "vfnum.dat" of the earlier merge included. The commands it names, run as
// written, give the merged table of the undamaged chain again. The view
// factors of examples/simple (6 polygons) run on one thread: one dump set,
// entry 1 the pair (1, -5) and entry 2 (-1, 5); those of examples/crowns on
// four, which dump a set each (at least two sets: their number follows the
// threads' order of work).
TEST(TabjoinChain, DamagedDumpsChangeNothingAndNameTheRunToRepeat) {
  using scanopy_e2e::rundir;
  const std::string all_directions_run = "run scanopy -size 150 again, then tabjoin again\n";
  const std::string remedy = "the dump is damaged; " + all_directions_run;
  std::map<std::string, std::unique_ptr<rundir>> chains;
  for (const auto& [example, threads] : {std::pair{"simple", "1"}, std::pair{"crowns", "4"}}) {
    const support::scoped_env on("CANOPY_THREADS", threads);
    auto d = std::make_unique<rundir>();
    scanopy_e2e::put_example(*d, example);
    scanopy_e2e::set_directions(*d, 12);
    ASSERT_EQ(scanopy_e2e::run_steps(*d, {{"scanopy", "-size 150"}, {"tabjoin", "^e"}}), "") << example;
    chains[example] = std::move(d);
  }
  ASSERT_EQ(chains["simple"]->get("fileno.dat"), "   1\r\n");
  const int sets = std::stoi(chains["crowns"]->get("fileno.dat"));
  ASSERT_GT(sets, 1);
  const std::string beyond =
      sets == 2 ? "\"table1.002\", \"table2.002\" and \"table3.002\""
                : "\"table1.002\" to \"table3.00" + std::to_string(sets) + "\" (" + std::to_string(3 * (sets - 1)) +
                      " files)";

  const struct {
    const char* example;
    const char* what;
    std::function<void(const rundir&)> damage;
    std::string err;
    bool follow;  // run the commands the stop names
  } cases[] = {
      {"simple", "a viewing id beyond the count", [](const rundir& d) { set_entry(d, "table1.001", 1, 7, false); },
       "invalid polygon id 7 in entry 1 of \"table1.001\" (6 polygons): " + remedy, true},
      {"simple", "a seen id of 0", [](const rundir& d) { set_entry(d, "table2.001", 2, 0, true); },
       "invalid polygon id 0 in entry 2 of \"table2.001\" (6 polygons): " + remedy, false},
      {"simple", "a negative pixel count", [](const rundir& d) { set_entry(d, "table3.001", 3, -1, true); },
       "invalid pixel count -1 in entry 3 of \"table3.001\": " + remedy, false},
      // the largest count, and entry 2 made the pair of entry 1 in the other order
      {"simple", "counts whose sum passes 2^31 - 1",
       [](const rundir& d) {
         set_entry(d, "table3.001", 1, 2147483647, true);
         set_entry(d, "table1.001", 2, -5, true);
         set_entry(d, "table2.001", 2, 1, true);
       },
       "overflow\nthe pixel counts of the pair (-5, 1) pass 2147483647 in their sum at entry 2 of "
       "\"table3.001\"; the largest, 2147483647, is entry 1 of \"table3.001\": a dump is damaged, or the pair "
       "is seen in more pixels than a count holds (then lower -size or the number of directions); " +
           all_directions_run,
       false},
      {"simple", "one file of a dump cut inside the table",
       [](const rundir& d) {
         const auto time = fs::last_write_time(d.work() / "table3.001");
         fs::resize_file(d.work() / "table3.001", 8);
         fs::last_write_time(d.work() / "table3.001", time);
       },
       "dump files of different lengths: \"table1.001\" " +
           std::to_string(fs::file_size(chains["simple"]->work() / "table1.001")) +
           " bytes, \"table3.001\" 8 bytes: dump 1 is damaged; " + all_directions_run,
       true},
      {"crowns", "fileno.dat lowered to 1",
       [](const rundir& d) {
         const auto time = fs::last_write_time(d.work() / "fileno.dat");
         d.put("fileno.dat", " 1\r\n");
         fs::last_write_time(d.work() / "fileno.dat", time);
       },
       "fileno.dat counts 1 dump set, but the directory holds dump files beyond it: " + beyond +
           "; a merge would leave their pairs out; " + all_directions_run,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.example) + ": " + c.what);
    const rundir& chain = *chains[c.example];
    rundir d;
    scanopy_e2e::copy_work(chain, d);
    c.damage(d);
    const auto before = snapshot(d.work());
    const scanopy_e2e::run_result r = d.run("tabjoin", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(d.work()), before);
    if (!c.follow) continue;
    ASSERT_EQ(scanopy_e2e::run_steps(d, {{"scanopy", "-size 150"}, {"tabjoin", ""}}), "");
    for (const char* f : {"table1.000", "table2.000", "vfnum.dat"}) EXPECT_EQ(d.get(f), chain.get(f)) << f;
  }
}

}  // namespace
