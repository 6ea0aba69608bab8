#include "merger/merge_driver.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "merger_fixture.hpp"

namespace {

using mtest::entry;
using dumps = mtest::dumps;
using mtest::random_dumps;
using mtest::stacked;
using mtest::write_inputs;
namespace fs = mtest::fs;

const std::set<std::string> inputs{"poly.in", "pnorm.dat", "pcenter.dat", "fileno.dat"};
const std::set<std::string> outputs{"poly.in", "pnorm.dat", "pcenter.dat", "fileno.dat",
                                    "table1.000", "table2.000", "vfnum.dat"};

// Every entry has its reciprocal with the same count.
void expect_symmetric(const mtest::pairmap& m, int n) {
  for (const auto& [key, count] : m) {
    const auto [v, s] = key;
    const int p = (v + 1) / 2, q = s <= n ? s : s - n;
    const int facet_v = v % 2 == 1 ? p : n + p;
    const int viewing_s = s <= n ? 2 * q - 1 : 2 * q;
    const auto it = m.find({viewing_s, facet_v});
    ASSERT_NE(it, m.end()) << v << " " << s;
    EXPECT_EQ(it->second, count) << v << " " << s;
  }
}

class Run : public mtest::workdir {};

TEST_F(Run, InMemoryMatchesReferenceAndIsSymmetric) {
  const mtest::scene s = stacked(12);
  const dumps d = random_dumps(s, 4, 150, 1);
  write_inputs(s, d);
  std::string out;
  const fail::run_end e = mtest::run_captured(out, {});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.message, "Merging done.");
  EXPECT_NE(out.find(" merging done.\n"), std::string::npos);
  EXPECT_NE(out.find(" dumping the merged table...\n"), std::string::npos);
  EXPECT_EQ(out.find("enter limit"), std::string::npos);
  const mtest::pairmap m = mtest::read_merged(s.n);
  EXPECT_EQ(m, mtest::reference(d, s));
  expect_symmetric(m, s.n);
  EXPECT_EQ(mtest::files(), outputs);  // dumps deleted, nothing left over
}

TEST_F(Run, EntryAndReciprocal) {
  mtest::scene s = stacked(10);
  write_inputs(s, {{{3, -7, 5}}});
  mtest::run({});
  EXPECT_EQ(mtest::read_merged(10), (mtest::pairmap{{{5, 17}, 5}, {{14, 3}, 5}}));
}

TEST_F(Run, SelfPairDoubledIntoOneEntry) {
  mtest::scene s = stacked(4);
  s.plai[1] = 0.4f;  // the self pair of a solid polygon would be edge-on
  write_inputs(s, {{{2, 2, 4}, {-4, -4, 9}}});
  mtest::run({});
  EXPECT_EQ(mtest::read_merged(4), (mtest::pairmap{{{3, 2}, 8}}));
  EXPECT_EQ(mtest::read_vfnum(4), (std::vector<std::int32_t>{0, 0, 1, 0, 0, 0, 0, 0}));
}

// The disk path, forced by a small capacity, gives the files of the
// in-memory path byte for byte.
struct disk_case {
  int ndump, per;
  std::int64_t capacity;
  int sets;  // scratch sets the presort writes
};

class DiskPath : public mtest::workdir, public ::testing::WithParamInterface<disk_case> {};

TEST_P(DiskPath, SameFilesAsInMemory) {
  const disk_case c = GetParam();
  const mtest::scene s = stacked(9);
  // no solid self pairs: every dump fills its batch as planned
  const dumps d = random_dumps(s, c.ndump, c.per, 17u + c.sets, false);
  std::map<std::string, std::string> files[2];
  for (int pass = 0; pass < 2; ++pass) {
    const fs::path sub = dir_ / (pass == 0 ? "memory" : "disk");
    fs::create_directory(sub);
    fs::current_path(sub);
    write_inputs(s, d);
    std::string out;
    const fail::run_end e = mtest::run_captured(out, {}, pass == 0 ? 0 : c.capacity);
    EXPECT_EQ(e.message, "Merging done.");
    if (pass == 1) {
      EXPECT_NE(out.find(" will merge " + std::to_string(c.sets) + "  \"temp\" tables\n"), std::string::npos)
          << out;
      EXPECT_NE(out.find(" FINAL MERGE\n"), std::string::npos);
    } else {
      EXPECT_EQ(out.find("FINAL MERGE"), std::string::npos);
    }
    EXPECT_EQ(mtest::files(), outputs);
    for (const char* f : {"table1.000", "table2.000", "vfnum.dat"}) files[pass][f] = mtest::read_text(f);
    EXPECT_EQ(mtest::read_merged(s.n), mtest::reference(d, s));
  }
  EXPECT_EQ(files[0], files[1]);
}

// one dump per batch: 2 per entries of every dump need 4 per - 1 entries
// with the next one; two per batch: 6 per - 1
INSTANTIATE_TEST_SUITE_P(Sets, DiskPath,
                         ::testing::Values(disk_case{2, 20, 79, 2}, disk_case{3, 20, 79, 3},
                                           disk_case{5, 20, 79, 5}, disk_case{6, 25, 149, 3},
                                           disk_case{5, 40, 159, 5}),
                         [](const auto& info) {
                           return std::to_string(info.param.sets) + "sets_" + std::to_string(info.index);
                         });

TEST_F(Run, DiskPathAppliesTheAskedLimit) {
  const mtest::scene s = stacked(6);
  const dumps d = random_dumps(s, 5, 30, 5, false);
  write_inputs(s, d);
  std::istringstream in("\n   \n 25 \n");
  std::string out;
  const fail::run_end e = mtest::run_captured(out, {"ask"}, 119, &in);
  EXPECT_EQ(e.message, "Merging done.");
  EXPECT_NE(out.find(" enter limit (integer): \n"), std::string::npos);
  const mtest::pairmap m = mtest::read_merged(s.n);
  EXPECT_EQ(m, mtest::reference(d, s, 25));
  EXPECT_EQ(mtest::files(), outputs);
}

TEST_F(Run, AskOnTheInMemoryPathReadsButDoesNotFilter) {
  const mtest::scene s = stacked(6);
  const dumps d = random_dumps(s, 2, 30, 6);
  write_inputs(s, d);
  std::istringstream in("1000\n");
  std::string out;
  mtest::run_captured(out, {"ask"}, 0, &in);
  EXPECT_NE(out.find(" enter limit (integer): \n"), std::string::npos);
  EXPECT_EQ(mtest::read_merged(s.n), mtest::reference(d, s, 0));
}

TEST_F(Run, NothingSurvivesGivesThePlaceholder) {
  // only self pairs of solid polygons: all edge-on
  const mtest::scene s = stacked(2);
  const dumps d{{{1, 1, 3}, {-1, 1, 2}}, {{2, -2, 1}, {1, -1, 5}}};
  std::string table[2][2];
  for (int pass = 0; pass < 2; ++pass) {
    const fs::path sub = dir_ / std::to_string(pass);
    fs::create_directory(sub);
    fs::current_path(sub);
    write_inputs(s, d);
    std::string out;
    EXPECT_EQ(mtest::run_captured(out, {}, pass == 0 ? 0 : 8).message, "Merging done.");
    EXPECT_EQ(mtest::read_raw("table1.000"), std::vector<std::int32_t>{2});
    EXPECT_EQ(mtest::read_raw("table2.000"), std::vector<std::int32_t>{0});
    EXPECT_EQ(mtest::read_vfnum(2), (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_NE(out.find(" 4  view factors eliminated"), std::string::npos) << out;
  }
}

// A view-factor run dumps an empty pair table as the entry (1, 2, 1). In a
// scene of one polygon, which has no pair, that entry is read as an empty
// dump and the merged table is the placeholder of an empty one; with two
// polygons the same entry is a pair.
TEST_F(Run, PlaceholderDumpOfAOnePolygonScene) {
  write_inputs(stacked(1), {{{1, 2, 1}}});
  std::string out;
  ASSERT_EQ(mtest::run_captured(out, {}).message, "Merging done.");
  EXPECT_NE(out.find(" empty table: its placeholder entry (1, 2, 1) is no pair\n"), std::string::npos) << out;
  EXPECT_EQ(mtest::read_raw("table1.000"), std::vector<std::int32_t>{2});
  EXPECT_EQ(mtest::read_raw("table2.000"), std::vector<std::int32_t>{0});
  EXPECT_EQ(mtest::read_vfnum(1), (std::vector<std::int32_t>{0, 0}));

  for (const std::string& f : mtest::files()) fs::remove(f);
  mtest::scene two = stacked(2);
  two.centres = {{0, 0, 0}, {0, 0, 1}};
  two.normals = {{0, 0, 1}, {0, 0, 1}};
  write_inputs(two, {{{1, 2, 1}}});
  ASSERT_EQ(mtest::run_captured(out, {}).message, "Merging done.");
  EXPECT_EQ(out.find("placeholder"), std::string::npos) << out;
  EXPECT_EQ(mtest::read_merged(2), (mtest::pairmap{{{1, 2}, 1}, {{3, 1}, 1}}));
}

TEST_F(Run, WordsOfTheCommandLine) {
  const mtest::scene s = stacked(3);
  const dumps d{{{1, 2, 3}}, {{2, 3, 1}}};
  struct word_case {
    std::vector<std::string> words;
    bool keep;
  };
  for (const word_case& c : {word_case{{}, false}, word_case{{"^e"}, true}, word_case{{"^e", "^erase"}, true},
                             word_case{{"^erase"}, true}}) {
    for (const std::string& f : mtest::files()) fs::remove(f);
    write_inputs(s, d);
    std::istringstream in("7\n");
    std::string out;
    EXPECT_EQ(mtest::run_captured(out, c.words, 0, &in).message, "Merging done.");
    EXPECT_EQ(out.find("enter limit"), std::string::npos);
    EXPECT_EQ(fs::exists("table1.001") && fs::exists("table3.002"), c.keep);
    EXPECT_EQ(out.find("will delete these tables after merging.") != std::string::npos, !c.keep);
  }
}

// Words that are none of "skip", "ask", "^e", "^erase" stop the run with the
// usage text before any file is read or changed; "-h" and "--help" print the
// usage text and end normally.
TEST_F(Run, UnknownWordsAndHelp) {
  const mtest::scene s = stacked(3);
  write_inputs(s, dumps{{{1, 2, 3}}, {{2, 3, 1}}});
  const auto before = mtest::files();
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"x"}, {"^e", "ASK"}, {"Skip"}, {"^E"}, {"skip", "--hlep"}, {""}}) {
    std::string out;
    const fail::run_end e = mtest::run_captured(out, words);
    EXPECT_EQ(e.status, 1) << words.back();
    EXPECT_EQ(e.message, "unknown word \"" + words.back() +
                             "\" on the command line (the words it knows are listed above)");
    EXPECT_NE(out.find("  ^erase:the same as ^e\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("reading"), std::string::npos) << out;
    EXPECT_EQ(mtest::files(), before);
  }
  for (const char* h : {"-h", "--help"}) {
    std::string out;
    const fail::run_end e = mtest::run_captured(out, {"skip", h});
    EXPECT_EQ(e.status, 0) << h;
    EXPECT_EQ(e.message, "") << h;
    for (const char* w : {"skip:", "ask:", "^e:", "^erase:", "-h:", "--help:",
                          "CANOPY_THREADS=4 (environment):"})
      EXPECT_NE(out.find("\n  " + std::string(w)), std::string::npos) << w << out;
    EXPECT_EQ(mtest::files(), before);
  }
}

TEST_F(Run, SkipCountsAMergedSetLeftBehind) {
  const mtest::scene s = stacked(2);
  mtest::write_scene(s);
  mtest::write_fileno(0);  // not checked with "skip"
  mtest::write_set(1, 0, {{1, 2, 5}, {1, 4, 1}, {4, 1, 1}});
  std::istringstream in("3\n");
  std::string out;
  EXPECT_EQ(mtest::run_captured(out, {"ask", "skip"}, 0, &in).message, "Merging done.");
  EXPECT_EQ(out.find("enter limit"), std::string::npos);
  EXPECT_EQ(mtest::read_merged(2), (mtest::pairmap{{{1, 2}, 5}, {{1, 4}, 1}, {{4, 1}, 1}}));

  // a second "skip" reads the seen facets as viewing facets
  const std::string before = mtest::read_text("table1.000");
  const fail::run_end e = mtest::run_captured(out, {"skip"});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message, "bad order");
  EXPECT_EQ(mtest::read_text("table1.000"), before);
  EXPECT_TRUE(fs::exists("table2.000"));
}

// Record 4 of "poly.in" (the first polygon's header) given the vertex count
// nl, the scene's time kept so that the files made from it stay current.
void set_vertex_count(int nl) {
  std::string poly = mtest::read_text("poly.in");
  poly[poly.find("3 1 0.1")] = char('0' + nl);
  mtest::write_text("poly.in", poly);
  mtest::time_of("poly.in", "pnorm.dat");
}

TEST_F(Run, Stops) {
  struct stop_case {
    const char* what;
    std::function<void()> setup;
    int status;
    std::string message;  // empty: not compared
  };
  const std::string remedy =
      "run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the "
      "split runs gathered by tools/gather-split), then tabjoin again";
  const std::string damaged = ": the dump is damaged; " + remedy;
  const mtest::scene s = stacked(3);
  const dumps d{{{1, 2, 3}}};
  const stop_case cases[] = {
      {"no dumps", [] { mtest::write_fileno(0); }, 1, "invalid file count"},
      {"too many dumps", [] { mtest::write_fileno(10001); }, 1, "invalid file count"},
      {"10,000 dumps are accepted",
       [] {
         mtest::write_fileno(10000);
         fs::remove("table1.001");
       },
       1,
       "Cannot open dumpfile \"table1.001\"\ntable1.001: No such file or directory\n"
       "table1.001 is written by scanopy -size N (N the resolution of the chain, with inf for the endless "
       "scene, or the split runs gathered by tools/gather-split): run it first"},
      {"negative pixel count",
       [] {
         mtest::write_dump(1, {{1, 2, 3}, {2, 3, -1}});
       },
       1, "invalid pixel count -1 in entry 2 of \"table3.001\"" + damaged},
      // a direction-split run: the pair is in two dumps and would be summed
      {"negative pixel count of a pair summed over dumps",
       [] {
         mtest::write_dump(2, {{1, 2, -4}});
         mtest::write_fileno(2);
       },
       1, "invalid pixel count -4 in entry 1 of \"table3.002\"" + damaged},
      // the vertex count says how many records of "poly.in" to pass over
      {"vertex count 5", [] { set_vertex_count(5); }, 1,
       "poly.in: the vertex count 5 in record 4 is out of range (3 to 4)"},
      {"vertex count 2", [] { set_vertex_count(2); }, 1,
       "poly.in: the vertex count 2 in record 4 is out of range (3 to 4)"},
      // the normals and centres of every polygon of the scene, three values a record
      {"normals", [] { mtest::write_text("pnorm.dat", "4\n"); }, 1,
       "too many polygons\npnorm.dat record 1 holds the polygon count 4 where poly.in record 3 holds 3: the "
       "file is damaged or belongs to another run; run scanopy spec -size N again (N the resolution of the "
       "view factors, with inf for the endless scene)"},
      {"centres", [] { mtest::write_text("pcenter.dat", "4\n"); }, 1,
       "too many polygons\npcenter.dat record 1 holds the polygon count 4 where poly.in record 3 holds 3: "
       "the file is damaged or belongs to another run; run scanopy spec -size N again (N the resolution of "
       "the view factors, with inf for the endless scene)"},
      {"normals of fewer polygons", [] { mtest::write_text("pnorm.dat", "2\n0 0 1\n0 0 1\n"); }, 1,
       "pnorm.dat record 1 holds the polygon count 2 where poly.in record 3 holds 3: the file is damaged or "
       "belongs to another run; run scanopy spec -size N again (N the resolution of the view factors, with "
       "inf for the endless scene)"},
      {"a centre of four values", [] { mtest::write_text("pcenter.dat", "3\n0 0 0 7\n0 0 0\n0 0 0\n"); }, 1,
       "pcenter.dat record 2 holds more than the 3 values of its layout (\"7\" follows): the file is damaged "
       "or belongs to another run; run scanopy spec -size N again (N the resolution of the view factors, "
       "with inf for the endless scene)"},
      {"short companion table", [] { mtest::write_raw("table2.001", {}); }, 1,
       "dump files of different lengths: \"table1.001\" 4 bytes, \"table2.001\" 0 bytes: dump 1 is "
       "damaged; " +
           remedy},
      {"viewing id 0",
       [] {
         mtest::write_dump(1, {{1, 2, 3}, {0, 2, 3}});
       },
       1,
       "invalid v.f. in compr 4\ninvalid polygon id 0 in entry 2 of \"table1.001\" (3 polygons): the dump is "
       "damaged; run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, "
       "or "
       "the split runs gathered by tools/gather-split), then tabjoin again"},
      {"polygon count", [] { mtest::write_text("poly.in", "1.\n1.\n0\n"); }, 1,
       "invalid polygon count 0 in \"poly.in\""},
      // facet numbers 2N must stay 32-bit
      {"polygon count beyond 2^30 - 1", [] { mtest::write_text("poly.in", "1.\n1.\n1073741824\n"); }, 1,
       "invalid polygon count 1073741824 in \"poly.in\""},
      {"no poly.in", [] { fs::remove("poly.in"); }, 255, ""},
      // beside a dump: the dumps of a direction selector run, or of a run that did not finish
      {"no fileno.dat", [] { fs::remove("fileno.dat"); }, 1,
       "fileno.dat is missing beside the dump \"table1.001\": the dumps are those of a direction selector "
       "run (scanopy -para) or of a view-factor run that did not finish; run scanopy -size N again (N the "
       "resolution of the chain, with inf for the endless scene, or the split runs gathered by "
       "tools/gather-split), then tabjoin again"},
      {"no fileno.dat and no dump",
       [] {
         fs::remove("fileno.dat");
         for (int t = 1; t <= 3; ++t) fs::remove(mtest::name(tables::kind_table, t, 1));
       },
       255, ""},
  };
  for (const stop_case& c : cases) {
    for (const std::string& f : mtest::files()) fs::remove(f);
    write_inputs(s, d);
    c.setup();
    std::string out;
    const fail::run_end e = mtest::run_captured(out, {});
    EXPECT_EQ(e.status, c.status) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(e.message, c.message) << c.what;
    }
  }
}

// Every file of the working directory with its bytes.
std::map<std::string, std::string> contents() {
  std::map<std::string, std::string> m;
  for (const std::string& f : mtest::files()) m[f] = mtest::read_text(f);
  return m;
}

const std::string copy_line =
    "after a copy that did not keep the file times, restore them from the original instead (docs/running.md, "
    "\"Copying a run directory\")";

// A file of the view-factor run older than "poly.in" was made for another
// scene: the run stops naming both and the remedy before it removes or
// writes anything (an earlier run's table and a killed run's scratch set
// stay); touched, the file is taken. Several older files are named in one
// stop. With "skip" no dump is read, and none is checked.
TEST_F(Run, FilesOlderThanTheSceneStopBeforeAnythingChanges) {
  const mtest::scene s = stacked(3);
  const dumps d{{{1, 2, 3}}, {{2, 3, 4}}};
  const auto snapshot = contents;
  // what makes them again in a directory without a record of the runs
  const std::string spec_again =
      "scanopy spec -size N again (N the resolution of the view factors, with inf for the endless scene)";
  const std::string vf_again =
      "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split "
      "runs "
      "gathered by tools/gather-split)";
  const struct {
    const char* file;
    const std::string& again;
  } cases[] = {
      {"pnorm.dat", spec_again}, {"pcenter.dat", spec_again}, {"fileno.dat", vf_again},
      {"table1.001", vf_again},  {"table2.002", vf_again},    {"table3.002", vf_again},
  };
  for (const auto& c : cases) {
    for (const std::string& f : mtest::files()) fs::remove(f);
    write_inputs(s, d);
    mtest::write_text("table1.000", "earlier table");
    mtest::write_text("vfnum.dat", "earlier counts");
    mtest::write_set(tables::kind_temp, 1, {{1, 2, 5}});
    mtest::time_of(c.file, "poly.in", -10);
    const auto before = snapshot();
    std::string out;
    const fail::run_end e = mtest::run_captured(out, {});
    EXPECT_EQ(e.status, 1) << c.file;
    EXPECT_EQ(e.message, std::string(c.file) + " is older than poly.in: run " + c.again + "\n" + copy_line)
        << c.file;
    EXPECT_EQ(snapshot(), before) << c.file;
    fs::last_write_time(c.file, fs::file_time_type::clock::now());
    EXPECT_EQ(mtest::run_captured(out, {}).message, "Merging done.") << c.file;
    EXPECT_EQ(mtest::read_merged(s.n), mtest::reference(d, s)) << c.file;
  }

  // every file older at once (a copy that gave each the time it was copied
  // at, the scene last): one stop names them all
  for (const std::string& f : mtest::files()) fs::remove(f);
  write_inputs(s, d);
  for (const std::string& f : mtest::files())
    if (f != "poly.in") mtest::time_of(f, "poly.in", -10);
  const auto before = snapshot();
  std::string out;
  const fail::run_end all = mtest::run_captured(out, {});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.message,
            "table1.001 to table3.002 (6 dumps) and fileno.dat are older than poly.in: run " + vf_again +
                "\npnorm.dat and pcenter.dat are older than poly.in: made again by scanopy -size N above\n" +
                copy_line);
  EXPECT_EQ(snapshot(), before);

  for (const std::string& f : mtest::files()) fs::remove(f);
  write_inputs(s, d);
  mtest::write_set(1, 0, {{1, 2, 5}});
  mtest::time_of("table1.001", "poly.in", -10);
  EXPECT_EQ(mtest::run_captured(out, {"skip"}).message, "Merging done.");
}

// A damaged dump (emptied, cut inside an entry, or one of its files cut)
// stops the run naming it before anything is removed or written: the table
// and "vfnum.dat" of an earlier merge kept with "^e", and the scratch set of
// a killed run, stay. Every dump of a view-factor run holds an entry (the
// placeholder of an empty pair table at least), so an empty one has lost
// its pairs: merged, the table would miss them.
TEST_F(Run, DamagedDumpsStopBeforeAnythingChanges) {
  const mtest::scene s = stacked(4);
  const dumps d = random_dumps(s, 3, 5, 21);
  const auto cut = [](int table, int index, std::uintmax_t bytes) {
    fs::resize_file(mtest::name(tables::kind_table, table, index), bytes);
  };
  const std::string remedy =
      "run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the "
      "split "
      "runs gathered by tools/gather-split), then tabjoin again";
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string message;
  } cases[] = {
      {"dump 2 of 3 emptied",
       [&] {
         for (int t = 1; t <= 3; ++t) cut(t, 2, 0);
       },
       "\"table1.002\", \"table2.002\" and \"table3.002\" are empty: a view-factor run dumps at least one "
       "entry "
       "(the placeholder (1, 2, 1) when it found no pair), so dump 2 is damaged; " +
           remedy},
      {"dump 3 cut inside its last entry",
       [&] {
         for (int t = 1; t <= 3; ++t) cut(t, 3, 18);
       },
       "\"table1.003\", \"table2.003\" and \"table3.003\" are 18 bytes long, not a whole number of 4-byte "
       "entries: dump 3 is damaged; " +
           remedy},
      {"one file of dump 1 cut", [&] { cut(3, 1, 8); },
       "dump files of different lengths: \"table1.001\" 20 bytes, \"table3.001\" 8 bytes: dump 1 is "
       "damaged; " +
           remedy},
  };
  for (const auto& c : cases) {
    for (const std::string& f : mtest::files()) fs::remove(f);
    write_inputs(s, d);
    mtest::write_text("table1.000", "earlier table");
    mtest::write_text("table2.000", "earlier table");
    mtest::write_text("vfnum.dat", "earlier counts");
    mtest::write_set(tables::kind_temp, 1, {{1, 2, 5}});
    c.damage();
    const auto before = contents();
    std::string out;
    const fail::run_end e = mtest::run_captured(out, {});
    EXPECT_EQ(e.status, 1) << c.what;
    EXPECT_EQ(e.message, c.message) << c.what;
    EXPECT_EQ(contents(), before) << c.what;
  }
}

// The largest polygon count sizes work arrays that no memory holds: the run
// ends naming the bytes and the file of the count, not wrapping a size.
TEST_F(Run, ImpossibleWorkArraysNameTheirSize) {
  write_inputs(stacked(3), {{{1, 2, 3}}});
  mtest::write_text("poly.in", "1.\n1.\n1073741823\n");
  mtest::time_of("poly.in", "pnorm.dat");  // the files made from it stay current
  std::string out;
  const fail::run_end e = mtest::run_captured(out, {});
  EXPECT_EQ(e.status, 255);
  EXPECT_EQ(e.message.rfind("? Error: cannot allocate ", 0), 0u) << e.message;
  EXPECT_NE(e.message.find("1073741823 polygons of \"poly.in\")"), std::string::npos) << e.message;
}

TEST_F(Run, AskWithoutAnInteger) {
  write_inputs(stacked(3), {{{1, 2, 3}}});
  std::istringstream in("\n\n");
  std::string out;
  EXPECT_EQ(mtest::run_captured(out, {"ask"}, 0, &in).status, 255);
}

// A dump is removed only once the merged table and "vfnum.dat" are
// complete, and a bad value in a later dump is found before anything is
// removed or written: the run leaves the directory as it was (the dumps,
// the table of an earlier merge, a killed run's scratch set), on both paths.
TEST_F(Run, DumpsSurviveAFailedRun) {
  const mtest::scene s = stacked(5);
  dumps d = random_dumps(s, 4, 10, 3, false);
  d[3][4] = {2, 6, 1};  // polygon 6 does not exist
  for (const std::int64_t capacity : {std::int64_t{0}, std::int64_t{39}}) {  // 39: one dump per batch
    for (const std::string& f : mtest::files()) fs::remove(f);
    write_inputs(s, d);
    mtest::write_text("table1.000", "earlier table");
    mtest::write_text("vfnum.dat", "earlier counts");
    mtest::write_set(tables::kind_temp, 1, {{1, 2, 5}});
    const auto before = contents();
    std::string out;
    const fail::run_end e = mtest::run_captured(out, {}, capacity);
    EXPECT_EQ(e.status, 1) << capacity;
    EXPECT_EQ(e.message,
              "invalid polygon id 6 in entry 5 of \"table2.004\" (5 polygons): the dump is damaged; "
              "run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or "
              "the split runs gathered by tools/gather-split), then tabjoin again")
        << capacity;
    EXPECT_EQ(contents(), before) << capacity;
    EXPECT_EQ(out.find("will merge"), std::string::npos) << capacity;
  }
}

// Pixel counts summed per pair, as the merge sums them (both orders of a
// pair, a porous self pair twice, edge-on pairs dropped): a sum beyond
// 2^31 - 1 stops the run before anything is removed or written, naming the
// pair, the entry where the sum passes and the largest count; sums up to
// 2^31 - 1, also of facets whose pairs add up to more, are merged. Both
// paths alike.
TEST_F(Run, PairCountsPastTheRange) {
  const mtest::scene s = stacked(3);  // polygon 3 porous
  const std::string remedy =
      ": a dump is damaged, or the pair is seen in more pixels than a count holds (then lower -size or the "
      "number of directions); run scanopy -size N again (N the resolution of the chain, with inf for the "
      "endless scene, or the split runs gathered by tools/gather-split), then tabjoin again";
  const struct {
    const char* what;
    dumps d;
    std::string message;  // empty: merged
  } cases[] = {
      {"facet 1 past the range, each pair within", {{{1, 2, 1500000000}}, {{1, 3, 1500000000}, {1, -2, 5}}}, ""},
      {"a pair at 2^31 - 1 in both orders", {{{1, 2, 2147483000}}, {{2, 1, 647}}}, ""},
      {"a pair one beyond", {{{1, 2, 2147483000}}, {{2, 1, 648}}},
       "overflow\nthe pixel counts of the pair (2, 1) pass 2147483647 in their sum at entry 1 of \"table3.002\"; "
       "the largest, 2147483000, is entry 1 of \"table3.001\"" +
           remedy},
      {"the largest count last", {{{-1, 3, 7}, {-1, 3, 2147483641}}},
       "overflow\nthe pixel counts of the pair (-1, 3) pass 2147483647 in their sum at entry 2 of \"table3.001\"; "
       "the largest, 2147483641, is entry 2 of \"table3.001\"" +
           remedy},
      // the self pair of a solid polygon is edge-on: dropped before the sums
      {"a solid self pair", {{{2, 2, 1500000000}, {1, 2, 4}}, {{2, 2, 1500000000}}}, ""},
      {"a porous self pair, counted twice", {{{1, 2, 3}, {3, 3, 1100000000}}},
       "overflow\nthe pixel counts of the pair (3, 3) pass 2147483647 in their sum at entry 2 of \"table3.001\"; "
       "the largest, 1100000000, is entry 2 of \"table3.001\"" +
           remedy},
  };
  for (const std::int64_t capacity : {std::int64_t{0}, std::int64_t{8}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", capacity " + std::to_string(capacity));
      for (const std::string& f : mtest::files()) fs::remove(f);
      write_inputs(s, c.d);
      mtest::write_text("vfnum.dat", "earlier counts");
      const auto before = contents();
      std::string out;
      const fail::run_end e = mtest::run_captured(out, {}, capacity);
      if (c.message.empty()) {
        ASSERT_EQ(e.message, "Merging done.");
        EXPECT_EQ(mtest::read_merged(s.n), mtest::reference(c.d, s));
      } else {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(contents(), before);
      }
    }
  }
}

// Work arrays of 2^29 entries or more: the clear's notice once per array;
// the run touches only the entries it uses.
TEST_F(Run, LongArraysAnnounceTheirClear) {
  const mtest::scene s = stacked(3);
  for (const std::int64_t cap : {(std::int64_t{1} << 29) - 1, std::int64_t{1} << 29}) {
    write_inputs(s, {{{1, 2, 3}}});
    std::string out;
    EXPECT_EQ(mtest::run_captured(out, {}, cap).message, "Merging done.");
    std::size_t lines = 0;
    for (std::size_t at = out.find(" Array length is greater than 2GB\n"); at != std::string::npos;
         at = out.find(" Array length is greater than 2GB\n", at + 1))
      ++lines;
    EXPECT_EQ(lines, cap < (std::int64_t{1} << 29) ? 0u : 3u) << cap;
    EXPECT_EQ(mtest::read_merged(s.n), mtest::reference({{{1, 2, 3}}}, s));
  }
}

TEST_F(Run, MergeRoundsOfFiveSets) {
  const mtest::scene s = stacked(5);
  write_inputs(s, random_dumps(s, 5, 10, 9, false));
  std::string out;
  mtest::run_captured(out, {}, 39);
  const char* lines[] = {" merging tables 1  and 2  into 1\n", " merging tables 3  and 4  into 2\n",
                         " moving 5  ---> 3\n", " moving 3  ---> 2\n", " FINAL MERGE\n"};
  std::size_t at = 0;
  for (const char* l : lines) {
    const std::size_t f = out.find(l, at);
    ASSERT_NE(f, std::string::npos) << l << out;
    at = f;
  }
  EXPECT_EQ(mtest::files(), outputs);
}

}  // namespace
