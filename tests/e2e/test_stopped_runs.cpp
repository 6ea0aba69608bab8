// Whole runs in one working directory after earlier runs: a view-factor run
// of scanopy killed at each of its file operations and the chain after it,
// a selector run of an infinite scene, runs that stop on the elements of
// their porous polygons before they remove anything, a reflectance run
// killed at each of its file operations, and a scene of one polygon
// through the whole chain.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chain/program_end.hpp"
#include "foundation/file_ops.hpp"
#include "scanopy/run_sequence.hpp"
#include "scanopy_run.hpp"
#include "support/env.hpp"

namespace {

using namespace scanopy_e2e;

// Every file of the working directory, name and bytes.
using files = std::map<std::string, std::string>;

files snapshot(const rundir& d) {
  files f;
  for (const auto& e : fs::directory_iterator(d.work())) f[e.path().filename().string()] = slurp(e.path());
  return f;
}

// Puts the directory back as it was; every file gets one time stamp, so that
// no derived file counts as older than its inputs.
void restore(const rundir& d, const files& f) {
  for (const auto& e : fs::directory_iterator(d.work())) fs::remove(e.path());
  const auto when = fs::file_time_type::clock::now();
  for (const auto& [name, bytes] : f) {
    d.put(name, bytes);
    fs::last_write_time(d.work() / name, when);
  }
}

const std::string size = "250";
const std::vector<std::string> vf_words = {"inf", "-size", size};

// The view factors, the direct sun, the merge and the solution.
void run_chain(const rundir& d) {
  for (const std::string& words : {"inf -size " + size, "inf spec -size " + size}) {
    const run_result r = d.scanopy(words);
    ASSERT_EQ(r.status, 0) << words << "\n" << r.err;
  }
  const run_result tj = d.run("tabjoin", "");
  ASSERT_EQ(tj.status, 0) << tj.err;
  const run_result fx = d.run("fluxeq", "");
  ASSERT_EQ(fx.status, 0) << fx.err;
}

// ---------------------------------------------------------------- the kill

int kill_at = 0;     // file operation after which the run dies; 0: never
int operations = 0;  // file operations completed so far

void kill_after(fileops::op, const std::string&) {
  ++operations;
  if (operations == kill_at) ::raise(SIGKILL);  // no unwinding, nothing flushed or closed
}

struct child_end {
  bool killed = false;
  int status = -1;      // exit status when not killed
  int operations = -1;  // file operations of a run that was not killed
};

// scanopy with words in d's working directory, in a child process that is
// killed right after its k-th completed file operation (k = 0: never).
child_end run_scanopy_killed(const rundir& d, const std::vector<std::string>& words, int k) {
  const fs::path count = d.root() / "operations";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(d.work().c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
        !std::freopen("/dev/null", "w", stderr))
      ::_exit(98);
    kill_at = k;
    operations = 0;
    fileops::watch(kill_after);
    const int status = chain::run_program([&] { scanopy::shel(words); });
    std::ofstream(count) << operations;
    ::_exit(status);
  }
  int ws = 0;
  child_end e;
  if (pid < 0 || ::waitpid(pid, &ws, 0) != pid) return e;
  e.killed = WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL;
  if (WIFEXITED(ws)) {
    e.status = WEXITSTATUS(ws);
    e.operations = std::stoi(slurp(count));
  }
  return e;
}

// A directory that holds the finished chain of 120 directions is given 60
// directions and a view-factor run that dies after its k-th file operation,
// for every k. Then tabjoin and fluxeq run: the chain stops, or it gives the
// result of an uninterrupted chain of 60 directions. Before anything could
// be taken for finished, the run removes "fileno.dat"; it writes it again
// last, after the dumps and "fd.dat", "pint.dat" and "vfsc.dat".
TEST(StoppedViewFactorRun, ChainStopsOrGivesTheCleanResult) {
  // one thread: its file operations come in one order, so "killed after the
  // k-th" names the same moment in every run
  const support::scoped_env one_thread("CANOPY_THREADS", "1");
  rundir clean;
  put_example(clean, "canopy");
  set_directions(clean, 60);
  run_chain(clean);
  if (HasFatalFailure()) return;
  const std::string want = clean.get("absorbv.dat");

  rundir d;
  put_example(d, "canopy");
  set_directions(d, 120);
  run_chain(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(d.get("absorbv.dat"), want);  // the two settings give different results
  ASSERT_EQ(d.get("fileno.dat"), "   2\r\n");
  set_directions(d, 60);
  const files before = snapshot(d);

  restore(d, before);
  const child_end whole = run_scanopy_killed(d, vf_words, 0);
  ASSERT_FALSE(whole.killed);
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(d.get("fileno.dat"), "   2\r\n");  // a periodic dump and the final one
  ASSERT_GE(whole.operations, 14);             // two dumps of three files, three result files, "fileno.dat"

  int finished = 0;
  for (int k = 1; k <= whole.operations; ++k) {
    SCOPED_TRACE(testing::Message() << "killed after file operation " << k);
    restore(d, before);
    ASSERT_TRUE(run_scanopy_killed(d, vf_words, k).killed);
    const run_result tj = d.run("tabjoin", "");
    if (tj.status != 0) {
      // no "fileno.dat": tabjoin refuses the directory, and the chain stops
      EXPECT_FALSE(d.has("fileno.dat"));
      EXPECT_NE(tj.err.find("fileno.dat"), std::string::npos) << tj.err;
      // fluxeq alone finds no merged table once the run is past its first removal
      if (k > 1) {
        EXPECT_NE(d.run("fluxeq", "").status, 0);
      }
      continue;
    }
    ++finished;
    const run_result fx = d.run("fluxeq", "");
    ASSERT_EQ(fx.status, 0) << fx.err;
    EXPECT_EQ(d.get("absorbv.dat"), want);
  }
  // only the run killed after its last operation, the renaming of
  // "fileno.dat" into place, had finished
  EXPECT_EQ(finished, 1);
}

// A direction-selector run removes its own earlier files (its dump set and
// its fd file) and what would make its dump, "pint.dat" and "vfsc.dat" pass
// for part of an earlier run of all directions: "fileno.dat" (which only
// the run of the last direction writes again), "fd.dat" and every other
// dump. The merged table, "vfnum.dat" and the fd files of other directions
// stay: without "fd.dat" fluxeq reads none of them.
TEST(StoppedViewFactorRun, SelectorRunRemovesTheMarksOfAnEarlierRun) {
  rundir d;
  put_example(d, "simple");
  set_directions(d, 4);
  for (const int k : {2, 4}) {
    SCOPED_TRACE(k);
    d.put("table3.001", "earlier run");
    d.put("table1.002", "earlier run");
    d.put("table2.013", "earlier run");
    d.put("fd.dat", "earlier run");
    d.put("fileno.dat", "   2\r\n");
    d.put("fd 3.dat", "other direction");
    d.put("vfnum.dat", "earlier merge");
    d.put("table1.000", "earlier merge");
    const child_end e = run_scanopy_killed(d, {"-para", std::to_string(k), "-size", "100"}, 0);
    ASSERT_EQ(e.status, 0);
    EXPECT_NE(d.get("table3.001"), "earlier run");
    for (const char* gone : {"table1.002", "table2.013", "fd.dat"}) EXPECT_FALSE(d.has(gone)) << gone;
    EXPECT_EQ(d.get("fd 3.dat"), "other direction");
    EXPECT_EQ(d.get("vfnum.dat"), "earlier merge");
    EXPECT_EQ(d.get("table1.000"), "earlier merge");
    EXPECT_TRUE(d.has("fd " + std::to_string(k) + ".dat"));
    if (k == 4) {
      EXPECT_EQ(d.get("fileno.dat"), "   4\r\n");
    } else {
      EXPECT_FALSE(d.has("fileno.dat"));
    }
  }
  // the run of the last direction killed after its first removal, that of
  // "fileno.dat", leaves none, and the dumps of the earlier run cannot be
  // merged as a complete set
  d.put("fd 4.dat", "earlier run");
  d.put("table1.002", "earlier run");
  ASSERT_TRUE(run_scanopy_killed(d, {"-para", "4", "-size", "100"}, 1).killed);
  EXPECT_FALSE(d.has("fileno.dat"));
  EXPECT_TRUE(d.has("table1.001"));
  EXPECT_EQ(d.get("fd 4.dat"), "earlier run");
  EXPECT_EQ(d.get("table1.002"), "earlier run");
}

// Every check of words, values and files comes before a view-factor or
// solar-direct run removes the files of an earlier run; a run that stops
// for one leaves the dumps, "fileno.dat" and fd file of the earlier run as
// they were, so that the chain never merges a mix of two runs. Selectors
// that no run can follow: a negative one names no direction, and the
// infinite scene has no direction selector (every run of a job array would
// compute all directions). Then a replication range beyond the search
// limit, more directions than the loop holds, and a whole-scene file of a
// partial-scene run that the far patches cannot read.
TEST(StoppedViewFactorRun, ChecksComeBeforeTheEarlierFilesGo) {
  const std::string bad_vertices = "../0/poly.in: polygon 2 has 7 vertices (3 or 4 expected)\n";
  const struct {
    const char* earlier;  // the run whose files are there
    int directions;       // "ref.in" record 2 of the run that stops (0: kept)
    void (*change)(const rundir&);
    const char* words;
    std::string err;
    const char* after;  // words of a run that then goes on, or null
  } cases[] = {
      {"-size 100", 0, nullptr, "-para -3 -size 100",
       "-para -3: a direction number is 1 or more (without -para every direction is computed)\n", nullptr},
      // with "spec" the word "inf" makes no infinite view-factor run
      {"inf -size 100", 0, nullptr, "inf -para 3 -size 100",
       "-para 3: an infinite scene cannot be split by direction (its loop computes every direction in every "
       "run); run scanopy inf -size 100 for every direction\n",
       "inf spec -para 3 -size 100"},
      {"inf -size 100", 0, nullptr, "inf -infsize 20000 -size 100",
       "-infsize 20000 is too large: a replica search beyond 10000 tile widths each way cannot finish in "
       "reasonable time\n",
       nullptr},
      {"inf -size 100", 501, nullptr, "inf -size 100", "number of dir. too large\n", nullptr},
      {"-size 100", 2001, nullptr, "-size 100", "number of dir. too large\n", nullptr},
      {"-para 4 -size 100", 2001, nullptr, "-para 4 -size 100", "number of dir. too large\n", nullptr},
      {"-size 100", 0, put_damaged_whole_scene, "-size 100", bad_vertices, nullptr},
      {"-para 4 -size 100", 0, put_damaged_whole_scene, "-para 4 -size 100", bad_vertices, nullptr},
      {"spec -size 100", 0, put_damaged_whole_scene, "spec -size 100", bad_vertices, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    rundir d;
    put_example(d, "simple");
    set_directions(d, 4);
    ASSERT_EQ(d.scanopy(c.earlier).status, 0);
    if (c.directions != 0) set_directions(d, c.directions);
    if (c.change) c.change(d);
    const files before = snapshot(d);
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("doing direction"), std::string::npos);
    EXPECT_EQ(snapshot(d), before);
    if (c.after) {
      EXPECT_EQ(d.scanopy(c.after).status, 0);
    }
  }
}

// ---------------------------------------------------------------- element lists

// The records of "poly.in" in d, and the position of polygon k's header among them.
std::size_t header_record(const std::vector<std::string>& recs, int k) {
  std::size_t r = 3;  // records 1 to 3: the extents and the polygon count
  for (int p = 1; p < k; ++p) r += 1 + static_cast<std::size_t>(std::stoi(recs.at(r)));
  return r;
}

// "poly.in" of d with value `at` (1-based) of polygon k's header set to value.
void set_header_value(const rundir& d, int k, int at, const std::string& value) {
  std::vector<std::string> recs = lines_of(d.get("poly.in"));
  std::istringstream in(recs.at(header_record(recs, k)));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  words.at(static_cast<std::size_t>(at - 1)) = value;
  std::string header;
  for (const std::string& w : words) header += " " + w;
  d.put("poly.in", with_record(d.get("poly.in"), header_record(recs, k) + 1, header));
}

// Values 9 and 10 of a polygon header: the leaf area index and the crown shape (0: a disc crown).
constexpr int lai_value = 9, shape_value = 10;

// The crowns example's polygon 17 is a trunk object, 18 the first crown.
void clump_without_place(const rundir& d) { d.put("leaf_clump.in", "18 0.001\n"); }
// A clumping value that spreads the places beyond the crown (the disc cover
// of its leaf area overflows: "PAI = inf"), in the second record.
void clump_beyond_the_crown(const rundir& d) { d.put("leaf_clump.in", "17 0.5\n18 1e30\n"); }
// The same with a soil square of 1 m appended 180 m east of the crowns: a
// scene of 191 m, which the reflectance run draws in squares.
void clump_without_place_wide(const rundir& d) {
  clump_without_place(d);
  std::vector<std::string> recs = lines_of(d.get("poly.in"));
  recs.at(2) = std::to_string(std::stoi(recs.at(2)) + 1);
  std::string out;
  for (const std::string& r : recs) out += r + "\n";
  out += recs.at(3) + "\n190.0 0.0 0.0\n191.0 0.0 0.0\n191.0 1.0 0.0\n190.0 1.0 0.0\n";
  d.put("poly.in", out);
}
// The crowns without texture discs ("texture.in" gone) and crown 18 given a
// clumping value that spreads its sub-leaf centres so far that no fan area
// about them is finite.
void no_discs_clumped(const rundir& d, const char* value) {
  fs::remove(d.work() / "texture.in");
  d.put("leaf_clump.in", std::string("18 ") + value + "\n");
}
void no_discs_clumped_1e19(const rundir& d) { no_discs_clumped(d, "1e19"); }
void no_discs_clumped_1e30(const rundir& d) { no_discs_clumped(d, "1e30"); }
void no_discs_clumped_3_4e38(const rundir& d) { no_discs_clumped(d, "3.4e38"); }
void crown_clumped_3e38(const rundir& d) { d.put("leaf_clump.in", "18 3e38\n"); }
// "texture.in" record 4, the disc of the trunk objects: an offset or a radius
// that places trunk faces where the span of a scene is not finite
void trunk_disc_offset_1e38(const rundir& d) {
  d.put("texture.in", with_record(d.get("texture.in"), 4, "1e38 0.3 0.12"));
}
void trunk_disc_radius_1e19(const rundir& d) {
  d.put("texture.in", with_record(d.get("texture.in"), 4, "0.3 0.3 1e19"));
}
// "texture.in" record 11: the middle disc of every crown, of radius 20 m (or
// 8 m) on crowns of 3 m in a scene of 10 m.
void crown_disc_of_20(const rundir& d) {
  d.put("texture.in", with_record(d.get("texture.in"), 11, "1.5 1.5 20"));
}
void crown_disc_of_8(const rundir& d) {
  d.put("texture.in", with_record(d.get("texture.in"), 11, "1.5 1.5 8"));
}
// Crown 22 given a clumping value of 100: its clumps spread 100 times the
// radius of each disc.
void crown_22_clumped_100(const rundir& d) { d.put("leaf_clump.in", "22 100\n"); }
// Crown 18 moved to the corner of the tile (0 to 3 m in x and y, at 2 m) and
// the first disc of the crowns ("texture.in" record 7) to its corner: its
// sub-leaves reach just beyond the scene's farthest vertex from its centre.
void crown_disc_at_the_corner(const rundir& d) {
  const std::size_t header = header_record(lines_of(d.get("poly.in")), 18) + 1;
  std::string poly = d.get("poly.in");
  const char* corners[] = {"0.0 0.0 2.0", "3.0 0.0 2.0", "3.0 3.0 2.0", "0.0 3.0 2.0"};
  for (std::size_t v = 0; v < 4; ++v) poly = with_record(poly, header + 1 + v, corners[v]);
  d.put("poly.in", poly);
  d.put("texture.in", with_record(d.get("texture.in"), 7, "0.25 0.25 0.35"));
}
// "texture.in" record r, a disc of the crowns, given the radius value.
void disc_radius(const rundir& d, std::size_t r, const std::string& value) {
  std::istringstream disc(lines_of(d.get("texture.in")).at(r - 1));
  std::string x, y;
  disc >> x >> y;
  d.put("texture.in", with_record(d.get("texture.in"), r, x + " " + y + " " + value));
}
// Every disc of the crowns (records 7 to 11) of the given radius; with
// radius 2.5 the crowns overlap each other.
void crown_discs_of(const rundir& d, const std::string& radius) {
  for (std::size_t r = 7; r <= 11; ++r) disc_radius(d, r, radius);
}
void crown_discs_of_2_5(const rundir& d) { crown_discs_of(d, "2.5"); }
void crown_discs_of_20(const rundir& d) { crown_discs_of(d, "20"); }
// Discs that reach beyond the pictures as crown 24 spreads its clumps.
void crown_discs_of_2_clumped_4(const rundir& d) {
  crown_discs_of(d, "2");
  d.put("leaf_clump.in", "24 4\n");
}
// "texture.in" record 10, the fourth disc of the crowns, of radius 10 m,
// and crown 24 clumped by 2.
void crown_disc_of_10_clumped_2(const rundir& d) {
  disc_radius(d, 10, "10");
  d.put("leaf_clump.in", "24 2\n");
}

// Crowns drawn at a pixel scale of 30 per metre ("ref.in" record 7): the
// pictures of -size 150, even grown to 300 pixels, hold 4.93 m about the
// scene centre, and the crowns' sub-leaves reach beyond it wherever their
// discs gather them (their tile spans 7.28 m from its centre).
void scale_30(const rundir& d) { d.put("ref.in", with_record(d.get("ref.in"), 7, "30")); }
void scale_30_without_discs(const rundir& d) {
  scale_30(d);
  fs::remove(d.work() / "texture.in");
}
void scale_30_and_disc_of_20(const rundir& d) {
  scale_30(d);
  crown_disc_of_20(d);
}
// The scene centre placed at pixel 400 of pictures 150 wide ("ref.in"
// record 8): no pixel scale draws the sub-leaves about it.
void centre_at_400(const rundir& d) { d.put("ref.in", with_record(d.get("ref.in"), 8, "400")); }
// Every disc of the crowns of 1000 m: shrinking any one of them leaves the
// sub-leaves, which grow with the area the discs cover, wider than the
// pictures.
void crown_discs_of_1000(const rundir& d) { crown_discs_of(d, "1000"); }

// What a stop of sub-leaves beyond the pictures advises, done in d: the
// radius it names for the disc of its record of "texture.in" (or for each
// disc of the records it names), the clumping value it names for the
// polygon in "leaf_clump.in", the pixel scale it names for "ref.in" record
// 7 and the value 0 for records 8 and 9. False when it names no value.
bool follow_advice(const rundir& d, const std::string& err) {
  const auto value_after = [&](const std::string& words) {
    const std::size_t at = err.find(words);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + words.size();
    return err.substr(from, err.find_first_of(" :,\n", from) - from);
  };
  const std::string radius = value_after("the disc a radius of at most ");
  const std::string radii = value_after("the discs of these records a radius of at most ");
  const std::string polygon = value_after("give polygon ");
  const std::string clump = err.find("a clumping value of 1 or less") != std::string::npos
                                ? "1"
                                : value_after("a clumping value of at most ");
  const std::string scale = value_after("a pixel scale of at most ");
  const bool centre = err.find("give both records the value 0") != std::string::npos;
  if (!radius.empty()) disc_radius(d, std::stoul(value_after("texture.in record ")), radius);
  if (!radii.empty()) {
    std::istringstream records(err.substr(0, err.find(':')).substr(std::string("texture.in records").size()));
    for (std::string r; records >> r;)
      if (r != "and") disc_radius(d, std::stoul(r), radii);
  }
  if (!clump.empty()) d.put("leaf_clump.in", polygon + " " + clump + "\n");
  if (!scale.empty()) d.put("ref.in", with_record(d.get("ref.in"), 7, scale));
  if (centre) d.put("ref.in", with_record(with_record(d.get("ref.in"), 8, "0"), 9, "0"));
  return !radius.empty() || !radii.empty() || !clump.empty() || !scale.empty() || centre;
}
void trunk_beyond_any_crown(const rundir& d) { set_header_value(d, 17, lai_value, "3e38"); }
void stem_layer(const rundir& d) { set_header_value(d, 17, lai_value, "0.5"); }
void crown_beyond_any_layer(const rundir& d) {
  set_header_value(d, 18, lai_value, "3e38");
  set_header_value(d, 18, shape_value, "0");
}

// The scene moved 100 km east and north, its crowns without texture discs:
// the places of sub-leaves and points are drawn over a box reaching from
// x = y = 10000 m to each crown, so none falls on it.
void far_crowns_without_discs(const rundir& d) {
  fs::remove(d.work() / "texture.in");
  std::vector<std::string> recs = lines_of(d.get("poly.in"));
  std::string out = recs.at(0) + "\n" + recs.at(1) + "\n" + recs.at(2) + "\n";
  for (std::size_t r = 3; r < recs.size();) {
    const int nl = std::stoi(recs.at(r));
    out += recs.at(r++) + "\n";
    for (int l = 0; l < nl; ++l, ++r) {
      std::istringstream in(recs.at(r));
      double x = 0.0, y = 0.0, z = 0.0;
      in >> x >> y >> z;
      std::ostringstream v;
      v.precision(10);
      v << x + 1e5 << " " << y + 1e5 << " " << z << "\n";
      out += v.str();
    }
  }
  d.put("poly.in", out);
}

// Every file of d but those that a run brings up to date before its checks,
// "cat.rt", "pnorm.dat" and "pcenter.dat".
files products(const rundir& d) {
  files f = snapshot(d);
  for (const char* derived : {"cat.rt", "pnorm.dat", "pcenter.dat"}) f.erase(derived);
  return f;
}

// scanopy with words in d stops with status 1 and the message err, and
// leaves the files that kept takes of d as they were.
void expect_stop_leaving(const rundir& d, const std::string& words, const std::string& err,
                         files (*kept)(const rundir&)) {
  const files before = kept(d);
  const run_result r = d.scanopy(words);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(kept(d), before);
}

// The stop of a crown whose first sub-leaf finds no place, and why.
const std::string no_place = "list_porous_leaf: no place found for sub-leaf 1 of polygon ";
const std::string clump_too_small =
    no_place +
    "18 after 100000000 attempts: its clumping value 0.001 (leaf_clump.in record 1) leaves its sub-leaves no "
    "place in the crown: give the polygon a larger value there, or remove the record (a value of 1)\n";
// The stop of crown 18 whose clumping value, in the given record of
// "leaf_clump.in", spreads the places of its sub-leaves beyond it.
std::string clump_too_large_in(const std::string& value, int record) {
  return no_place + "18 after 100000000 attempts: its clumping value " + value + " (leaf_clump.in record " +
         std::to_string(record) +
         ") is too large to place a sub-leaf in the crown: give the polygon a value of 1 or less there, or "
         "remove the record\n";
}
const std::string clump_too_large = clump_too_large_in("1e+30", 2);
const std::string trunk_leaves_too_wide =
    no_place +
    "17 after 100000000 attempts: its sub-leaves, of side 2.38e+17 m from the leaf area index 3e+38 and leaf "
    "size 200 cm of its header in poly.in, are wider than the crown: give it a leaf area index of 0.9 or "
    "less\n";
const std::string layer_leaves_too_wide =
    no_place +
    "18 after 100000000 attempts: its sub-leaves, of side 4.85e+17 m from the leaf area index 3e+38 and leaf "
    "size 10 cm of its header in poly.in, are wider than the crown: give it a leaf area index of 0.9 or "
    "less\n";

// A view-factor or solar-direct run lists the sub-leaves of every crown once
// before it removes the products of an earlier run: a crown whose sub-leaves
// find no place (a clumping value too small for its texture discs, or so
// large that it spreads them beyond the crown, with discs or without, where
// no fan area about a place is finite, a leaf area index that makes a
// sub-leaf wider than the crown, here of a trunk object, which the
// view-factor run draws as a crown) stops it with every file of the
// finished chain as it was, naming the clumping value and its record of
// "leaf_clump.in", or the header values, and what to change. Finite and
// endless, all directions and one, view factors ("hom" without "texture.in"
// is one) and direct sun.
TEST(ElementListing, ViewFactorAndSolarDirectRunsStopBeforeTheyRemove) {
  const struct {
    void (*change)(const rundir&);
    const char* words;
    std::string err;
  } cases[] = {
      {clump_without_place, "-size 100", clump_too_small},
      {clump_without_place, "inf -size 100", clump_too_small},
      {clump_without_place, "-para 4 -size 100", clump_too_small},
      {clump_without_place, "spec -size 100", clump_too_small},
      {clump_without_place, "inf spec -size 100", clump_too_small},
      {clump_beyond_the_crown, "-size 100", clump_too_large},
      {clump_beyond_the_crown, "spec -size 100", clump_too_large},
      {no_discs_clumped_1e30, "-size 100", clump_too_large_in("1e+30", 1)},
      {no_discs_clumped_1e19, "spec -size 100", clump_too_large_in("1e+19", 1)},
      {no_discs_clumped_3_4e38, "hom -size 100", clump_too_large_in("3.4e+38", 1)},
      {trunk_beyond_any_crown, "-size 100", trunk_leaves_too_wide},
  };
  rundir d;
  put_example(d, "crowns");
  set_directions(d, 4);
  ASSERT_EQ(
      run_steps(d,
                {{"scanopy", "-size 100"}, {"scanopy", "spec -size 100"}, {"tabjoin", ""}, {"fluxeq", ""}}),
      "");
  const files chain = snapshot(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    restore(d, chain);
    c.change(d);
    expect_stop_leaving(d, c.words, c.err, snapshot);
  }
}

// A texture disc far larger than its crown, or a clumping value that spreads
// a crown's clumps far beyond it, gathers sub-leaves where the pictures of a
// view-factor run cannot hold them even grown to twice the resolution: the
// run stops before it removes or writes a file, naming the disc's record of
// "texture.in" and a radius that keeps them within (or the clumping value of
// "leaf_clump.in"; or, where no one disc does, the discs to cut and the
// radius to give each), and every file of the finished chain stays as it
// was. Where no disc or clumping value can keep them within, as a pixel
// scale of "ref.in" record 7 puts the crowns themselves beyond the pictures
// (or the scene centre that records 8 and 9 place leaves them no room), the
// stop names the scale (or those records) and a value that holds them.
// Before, the scan refused such a sub-leaf as outside the picture and the
// run went on: with a 20 m disc it stopped only after its directions, on a
// sky fraction of 4.45, with the dumps of an earlier run gone, and crown 22
// clumped by 100 kept a sky fraction of 0.0064 with status 0; discs of
// 1000 m were named one after another without a radius to give them, and a
// scale of 30 led from disc to disc and then to the same stop. With each
// value named, one stop after another, the run passes.
TEST(ElementListing, SubLeavesThePicturesCannotHoldStopTheViewFactorsBeforeTheyRemove) {
  const std::string beyond =
      " m from the centre of the scene, beyond the 14.6 m that the pictures of the view "
      "factors can hold: ";
  const std::string disc_of_20 =
      "texture.in record 11: the disc of radius 20 spreads the sub-leaves of polygon 18 "
      "to 24.8" +
      beyond + "give the disc a radius of at most 9.444 in that record\n";
  const std::string beyond_at_30 =
      " m from the centre of the scene, beyond the 4.93 m that the pictures of the view factors can hold";
  const std::string scale_30_named =
      "ref.in record 7: the sub-leaves of polygon 22 reach 5.64" + beyond_at_30 +
      " at the pixel scale 30, and no texture disc or clumping value keeps them within (the centres of its "
      "discs lie 5.1 m from it): give the record a pixel scale of at most 28.2\n";
  const struct {
    const char* what;
    void (*change)(const rundir&);
    const char* words;
    const char* fd;  // the fd file of a run that passes
    std::string err;
  } cases[] = {
      {"20 m disc", crown_disc_of_20, "-size 150", "fd.dat", disc_of_20},
      {"20 m disc, endless", crown_disc_of_20, "inf -size 150", "fd.dat", disc_of_20},
      {"20 m disc, one direction", crown_disc_of_20, "-para 3 -size 150", "fd 3.dat", disc_of_20},
      {"crown 22 clumped by 100", crown_22_clumped_100, "-size 150", "fd.dat",
       "texture.in record 9: the disc of radius 0.6 (times the clumping value 100 of polygon 22, "
       "leaf_clump.in "
       "record 1) spreads the sub-leaves of polygon 22 to 59.1" +
           beyond + "give polygon 22 a clumping value of at most 15.9 in leaf_clump.in record 1\n"},
      {"disc of 10 m, crown 24 clumped by 2", crown_disc_of_10_clumped_2, "-size 150", "fd.dat",
       "texture.in record 10: the disc of radius 10 (times the clumping value 2 of polygon 24, leaf_clump.in "
       "record 1) spreads the sub-leaves of polygon 24 to 22.3" +
           beyond +
           "give polygon 24 a clumping value of 1 or less in leaf_clump.in record 1, and the disc a radius "
           "of at "
           "most 9.598 in that record of texture.in\n"},
      {"20 m discs", crown_discs_of_20, "-size 150", "fd.dat",
       "texture.in record 7: the disc of radius 20 spreads the sub-leaves of polygon 18 to 29.7" + beyond +
           "give the disc a radius of at most 4.612 in that record\n"},
      {"1000 m discs", crown_discs_of_1000, "-size 150", "fd.dat",
       "texture.in records 7, 8, 9, 10 and 11: the texture discs of category 3 cover 1.75e+06 times the area "
       "of polygon 22, which makes its sub-leaves 392 m wide, and they reach 1.28e+03" +
           beyond + "give the discs of these records a radius of at most 7.564\n"},
      {"scale of 30", scale_30, "-size 150", "fd.dat", scale_30_named},
      {"scale of 30, endless", scale_30, "inf -size 150", "fd.dat", scale_30_named},
      {"scale of 30, one direction", scale_30, "-para 3 -size 150", "fd 3.dat", scale_30_named},
      {"scale of 30 without discs", scale_30_without_discs, "-size 150", "fd.dat",
       "ref.in record 7: the sub-leaves of polygon 22 reach 6.03" + beyond_at_30 +
           " at the pixel scale 30: give the record a pixel scale of at most 26.2\n"},
      {"scale of 30, 20 m disc", scale_30_and_disc_of_20, "-size 150", "fd.dat",
       "texture.in record 11: the disc of radius 20 spreads the sub-leaves of polygon 24 to 23.6" +
           beyond_at_30 + ": give the disc a radius of at most 0.702 in that record\n"},
      {"centre at pixel 400", centre_at_400, "-size 150", "fd.dat",
       "ref.in records 8 and 9: they place the centre of the scene at pixel (400, 75), where the pictures "
       "of the view factors, even grown to 300 x 300, hold nothing about it, and the sub-leaves of polygon "
       "18 reach 5.68 m from it: give both records the value 0\n"},
  };
  rundir d;
  put_example(d, "crowns");
  set_directions(d, 8);
  ASSERT_EQ(
      run_steps(d,
                {{"scanopy", "-size 150"}, {"scanopy", "spec -size 150"}, {"tabjoin", ""}, {"fluxeq", ""}}),
      "");
  const files chain = snapshot(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restore(d, chain);
    c.change(d);
    expect_stop_leaving(d, c.words, c.err, snapshot);
    // each stop names a value; followed, the run passes (the 20 m discs
    // are named one record after another)
    run_result r{1, {}, c.err};
    for (int stops = 0; stops < 5 && r.status == 1; ++stops) {
      ASSERT_TRUE(follow_advice(d, r.err)) << r.err;
      r = d.scanopy(c.words);
    }
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& facet : rows(d.get(c.fd))) EXPECT_LE(facet.at(1), 1.0) << "facet " << facet.at(0);
  }
}

// "ref.in" records 7 to 9: a pixel scale of 10 per metre, the scene centre
// at pixel (centre, centre); pictures of -size 2 centre hold the crowns'
// tile (7.28 m from its centre to its farthest vertex) with 2 pixels to spare.
void scale_10_centred_at(const rundir& d, int centre) {
  std::string ref = with_record(d.get("ref.in"), 7, "10.0");
  ref = with_record(ref, 8, std::to_string(centre) + ".0");
  d.put("ref.in", with_record(ref, 9, std::to_string(centre) + ".0"));
}

// The pixels that a view-factor run grows its pictures by, as its console
// names them ("   >>the pictures grow by N pixels on every side, ..."); 0
// where it names none.
int growth_named(const run_result& r) {
  const std::string lead = "   >>the pictures grow by ";
  for (const std::string& l : lines_of(r.out))
    if (l.rfind(lead, 0) == 0) return std::stoi(l.substr(lead.size()));
  return 0;
}

// Sub-leaves that texture discs spread a little beyond the pictures (a disc
// of 8 m on the crowns, discs of 2.5 m, discs of 2 m that crown 24 clumps by
// 4): the scan refused those a picture cut off, and their crowns' values
// rested on the others, with the pixel count of the crown's area where one
// was the last drawn (a disc of 8 m gave polygon 24 a view-factor sum of
// 2.48, and fluxeq failed). The run grows its pictures on every side, at the
// same pixel scale, until the scan draws every sub-leaf in every direction,
// and names the growth: its view-factor outputs are byte for byte those of
// a run whose "ref.in" gives its pictures that width at that scale, which
// cuts nothing off, finite and endless. Sub-leaves the pictures hold (a
// disc at the tile's corner) grow nothing. With a disc of 8 m and the
// pixel mapping fitted to the scene, the chain runs through fluxeq.
TEST(ElementListing, PicturesGrowToHoldEverySubLeafAtTheSameScale) {
  const struct {
    const char* what;
    void (*change)(const rundir&);
    const char* words;  // before "-size"
    bool grows;
  } cases[] = {
      {"disc of 8 m", crown_disc_of_8, "", true},
      {"disc of 8 m, endless", crown_disc_of_8, "inf ", true},
      {"discs of 2.5 m", crown_discs_of_2_5, "", true},
      {"discs of 2.5 m, endless", crown_discs_of_2_5, "inf ", true},
      {"discs of 2 m, clumped", crown_discs_of_2_clumped_4, "", true},
      {"disc at the corner", crown_disc_at_the_corner, "", false},
      {"disc at the corner, endless", crown_disc_at_the_corner, "inf ", false},
  };
  rundir d;
  put_example(d, "crowns");
  set_directions(d, 8);
  const files scene = snapshot(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restore(d, scene);
    c.change(d);
    scale_10_centred_at(d, 75);
    const run_result r = d.scanopy(std::string(c.words) + "-size 150");
    ASSERT_EQ(r.status, 0) << r.err;
    const int grow = growth_named(r);
    EXPECT_EQ(grow > 0, c.grows) << grow;
    const auto facets = rows(d.get("fd.dat"));
    ASSERT_EQ(facets.size(), 48u);
    for (const auto& facet : facets) EXPECT_LE(facet.at(1), 1.0) << "facet " << facet.at(0);
    if (grow == 0) continue;
    files held;
    for (const char* name : {"fd.dat", "pint.dat", "vfsc.dat"}) held[name] = d.get(name);
    scale_10_centred_at(d, 75 + grow);
    const run_result wide = d.scanopy(std::string(c.words) + "-size " + std::to_string(150 + 2 * grow));
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(growth_named(wide), 0);
    for (const auto& [name, bytes] : held) EXPECT_EQ(d.get(name), bytes) << name;
  }
  restore(d, scene);
  crown_disc_of_8(d);
  EXPECT_EQ(
      run_steps(d,
                {{"scanopy", "-size 150"}, {"scanopy", "spec -size 150"}, {"tabjoin", ""}, {"fluxeq", ""}}),
      "");
}

// The reflectance and base runs list their crowns' sub-leaves, and a run
// with "gapall" its crowns' first points, before they remove or write a
// file: a reflectance run without "gapall" after a chain drawn with it
// (whose points never placed the sub-leaves of a clumping value too small),
// on the whole scene and in squares,
// a base run whose second layer finds no place for its sub-leaves (the
// first layer's table and the sun picture stay those of the earlier run),
// a base run on a clumping value that leaves the crown no place as the
// reflectance run draws it, with its texture discs (the base run draws
// each layer alone, without them) or without discs, with the stop of the
// other runs, and the points and the sub-leaves of a crown far from the
// origin. The files that a run brings up to date before its checks (made
// again from the moved scene) aside.
TEST(ElementListing, ReflectanceBaseAndPointRunsStopBeforeTheyChangeAFile) {
  // the whole chain with "gapall", whose points place no sub-leaf
  const std::vector<std::pair<std::string, std::string>> gapall_chain = {
      {"scanopy", "gapall -size 100"},
      {"scanopy", "gapall spec -size 100"},
      {"tabjoin", ""},
      {"fluxeq", ""},
      {"scanopy", "gapall bidir -size 100"}};
  const std::vector<std::pair<std::string, std::string>> base_chain = {{"scanopy", "base -size 100"}};
  const struct {
    const char* what;
    void (*start)(const rundir&);  // inputs of the chain, or null
    std::vector<std::pair<std::string, std::string>> chain;
    void (*change)(const rundir&);  // after the chain, or null
    const char* words;
    std::string err;
  } cases[] = {
      {"reflectance", clump_without_place, gapall_chain, nullptr, "bidir -size 100", clump_too_small},
      {"tiled reflectance", clump_without_place_wide, gapall_chain, nullptr, "bidir -size 100",
       clump_too_small},
      {"base",
       stem_layer,
       {{"scanopy", "-size 100"},
        {"scanopy", "spec -size 100"},
        {"tabjoin", ""},
        {"fluxeq", ""},
        {"scanopy", "base -size 100"}},
       crown_beyond_any_layer,
       "base -size 100",
       layer_leaves_too_wide},
      {"base, clumping too small", nullptr, base_chain, clump_without_place, "base -size 100",
       clump_too_small},
      {"base, clumping too large", nullptr, base_chain, crown_clumped_3e38, "base -size 100",
       clump_too_large_in("3e+38", 1)},
      {"base, without discs", nullptr, base_chain, no_discs_clumped_1e30, "base -size 100",
       clump_too_large_in("1e+30", 1)},
      {"points",
       nullptr,
       {{"scanopy", "gapall -size 100"}},
       far_crowns_without_discs,
       "gapall -size 100",
       "plotgapobj: no point falls inside polygon 18\n"},
      {"sub-leaves far off",
       nullptr,
       {{"scanopy", "-size 100"}},
       far_crowns_without_discs,
       "-size 100",
       no_place +
           "18 after 100000000 attempts: the crown lies beyond 10000 m from the origin in x or y, and its "
           "sub-leaves are placed over a box that reaches from there to the crown: move the scene in poly.in "
           "nearer the origin\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    put_example(d, "crowns");
    set_directions(d, 4);
    if (c.start) c.start(d);
    ASSERT_EQ(run_steps(d, c.chain), "");
    if (c.change) c.change(d);
    expect_stop_leaving(d, c.words, c.err, products);
  }
}

// Every file of the working directory: name, bytes and time.
using dated_files = std::map<std::string, std::pair<std::string, fs::file_time_type>>;

dated_files dated_snapshot(const rundir& d) {
  dated_files f;
  for (const auto& e : fs::directory_iterator(d.work()))
    f[e.path().filename().string()] = {slurp(e.path()), fs::last_write_time(e.path())};
  return f;
}

// The names of the files that a run changed (bytes or time), added or removed.
std::vector<std::string> changed_files(const dated_files& before, const dated_files& after) {
  std::vector<std::string> names;
  for (const auto& [name, was] : before) {
    const auto now = after.find(name);
    if (now == after.end() || now->second != was) names.push_back(name);
  }
  for (const auto& [name, is] : after)
    if (!before.contains(name)) names.push_back(name);
  return names;
}

// "poly.in" polygon 18: the crown's leaf size 10 cm made 1000.
void crown_leaf_size_1000(const rundir& d) { set_header_value(d, 18, 13, "1000.0"); }
// "texture.in" record 7: the first disc of the crowns, of radius 150 m.
void crown_disc_of_150(const rundir& d) {
  d.put("texture.in", with_record(d.get("texture.in"), 7, "0.8 0.8 150"));
}
// "poly.in" polygon 1, a soil quad that leafs copies: visibility 100.
void soil_visibility_100(const rundir& d) { set_header_value(d, 1, 2, "100"); }
void views_1001(const rundir& d) { d.put("viewbidir.dat", with_record(d.get("viewbidir.dat"), 2, " 1001")); }

// The derived-scene and base runs make every check on their inputs before
// they write a file: after the chain with its derived scenes and base
// tables, a value that a field of the derived scene cannot hold (stopping
// hom, naming the record of "poly.in", "texture.in" or "leaf_clump.in" that
// gives it and what to write there), a copied polygon's visibility (leafs),
// sub-leaves that find no place (leafs) and a view file of too many
// directions (base) stop the run with every file of the directory as it
// was, bytes and time. The edited inputs keep the chain's times, so that no
// file of the chain counts as older than they are.
TEST(DerivedSceneRuns, StopBeforeTheyChangeAFile) {
  const std::string hom_stop = "poly_HOM.in not written: ";
  const std::string read_back =
      "which a scene reader does not take back (the span of the scene, squared, and its centre must be "
      "finite "
      "in single precision): ";
  const std::string trunk_disc =
      "correct the offsets and radii of the texture discs of category 2 (texture.in record 4), or the values "
      "of its header in poly.in\n";
  const struct {
    void (*change)(const rundir&);
    const char* words;
    std::string err;
  } cases[] = {
      {crown_leaf_size_1000, "hom -size 100",
       hom_stop + "poly.in record 89, the header of polygon 18: field plsize (F7.4) cannot hold 1000: "
                  "write a plsize of -9.9999 to 99.9999 in that record\n"},
      {crown_clumped_3e38, "hom -size 100",
       hom_stop + "leaf_clump.in record 1, the clumping value 3e+38 of polygon 18, times the radius 0.6 of "
                  "texture.in record 7: field pr (F7.4) cannot hold 1.8000002e+38: give polygon 18 a "
                  "clumping value of at most 166.6 in leaf_clump.in\n"},
      {crown_disc_of_150, "hom -size 100",
       hom_stop + "texture.in record 7, the radius 150 of a disc inside polygon 18: field pr (F7.4) "
                  "cannot hold 150: write a radius of at most 99.9999 in that record\n"},
      {soil_visibility_100, "leafs -size 100",
       "poly_real.in not written: poly.in record 4, the header of polygon 1: field visibility (i2) cannot "
       "hold 100: write a visibility of -9 to 99 in that record\n"},
      {clump_without_place, "leafs -size 100", clump_too_small},
      {no_discs_clumped_3_4e38, "leafs -size 100", clump_too_large_in("3.4e+38", 1)},
      {trunk_disc_offset_1e38, "hom -size 100",
       hom_stop + "the polygons made from polygon 17 (poly.in record 84) have a vertex coordinate 1e+38, " +
           read_back + trunk_disc},
      {trunk_disc_radius_1e19, "leafs -size 100",
       "poly_real.in not written: the polygons made from polygon 17 (poly.in record 84) have a vertex "
       "coordinate -8.6602533e+18, " +
           read_back + trunk_disc},
      {views_1001, "base -size 100", "viewbidir.dat: 1001 view directions, the base mode takes 0 to 1000\n"},
  };
  rundir chain;
  put_example(chain, "crowns");
  set_directions(chain, 4);
  ASSERT_EQ(run_steps(chain, {{"scanopy", "-size 100"},
                              {"scanopy", "leafs -size 100"},
                              {"scanopy", "hom -size 100"},
                              {"scanopy", "base -size 100"}}),
            "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words + std::string(": ") + c.err);
    rundir d;
    copy_work(chain, d);
    const dated_files ran = dated_snapshot(d);
    c.change(d);
    // the changed inputs, and one the change adds, at the times of the chain's files
    for (const auto& e : fs::directory_iterator(d.work())) {
      const auto was = ran.find(e.path().filename().string());
      fs::last_write_time(e.path(), was != ran.end() ? was->second.second : ran.at("poly.in").second);
    }
    const dated_files before = dated_snapshot(d);
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(changed_files(before, dated_snapshot(d)), std::vector<std::string>{});
  }
}

// A solar-direct run for another sun, killed after any of its file
// operations, never leaves the earlier sun's "darea.dat" beside a product of
// its own: while it prepares the scene (rewriting "pnorm.dat" and
// "pcenter.dat") both earlier products stand; once every check has passed
// it removes them, and from then on "darea.dat" is absent or its own,
// complete, with its own "subdarea.dat".
TEST(StoppedSolarDirectRun, LeavesNoProductOfTheEarlierSun) {
  const std::vector<std::string> words = {"spec", "-size", "100"};
  rundir clean;
  put_example(clean, "crowns");
  clean.put("ref.in", with_record(clean.get("ref.in"), 1, "50 200"));
  ASSERT_EQ(clean.scanopy("spec -size 100").status, 0);
  const std::string darea = clean.get("darea.dat");
  const std::string subdarea = clean.get("subdarea.dat");

  rundir d;
  put_example(d, "crowns");
  ASSERT_EQ(d.scanopy("spec -size 100").status, 0);
  const std::string old_darea = d.get("darea.dat");
  const std::string old_subdarea = d.get("subdarea.dat");
  ASSERT_NE(old_darea, darea);
  ASSERT_NE(old_subdarea, subdarea);
  d.put("ref.in", with_record(d.get("ref.in"), 1, "50 200"));
  const files before = snapshot(d);

  restore(d, before);
  const child_end whole = run_scanopy_killed(d, words, 0);
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(d.get("darea.dat"), darea);
  ASSERT_GE(whole.operations, 4);
  bool removed = false;  // a kill before this one found the earlier products gone
  for (int k = 1; k <= whole.operations; ++k) {
    SCOPED_TRACE(testing::Message() << "killed after file operation " << k);
    restore(d, before);
    ASSERT_TRUE(run_scanopy_killed(d, words, k).killed);
    const std::string a = d.get("darea.dat");
    const std::string b = d.get("subdarea.dat");
    if (a == old_darea) {
      EXPECT_FALSE(removed);
      EXPECT_EQ(b, old_subdarea);
      continue;
    }
    removed = true;
    if (!a.empty()) {
      EXPECT_EQ(a, darea);
      EXPECT_EQ(b, subdarea);
    }
  }
  EXPECT_TRUE(removed);
}

// A solar-direct run on the endless scene in a directory of the finite one,
// killed after any of its file operations: whatever "darea.dat" it leaves,
// the record of "runwords.dat" names the kind of scene of that file, so that
// fluxeq never takes it for the other kind.
TEST(StoppedSolarDirectRun, RecordNamesTheKindOfTheDirectSunLeft) {
  const std::vector<std::string> words = {"inf", "spec", "-size", "100"};
  rundir d;
  put_example(d, "simple");
  ASSERT_EQ(d.scanopy("spec -size 100").status, 0);
  const std::string finite = d.get("darea.dat");
  const files before = snapshot(d);
  const child_end whole = run_scanopy_killed(d, words, 0);
  ASSERT_EQ(whole.status, 0);
  const std::string endless = d.get("darea.dat");
  ASSERT_NE(endless, finite);
  for (int k = 1; k <= whole.operations; ++k) {
    SCOPED_TRACE(testing::Message() << "killed after file operation " << k);
    restore(d, before);
    ASSERT_TRUE(run_scanopy_killed(d, words, k).killed);
    if (!d.has("darea.dat")) continue;
    const std::string darea = d.get("darea.dat");
    ASSERT_TRUE(darea == finite || darea == endless);
    const std::string record = d.get("runwords.dat");
    EXPECT_NE(
        record.find(darea == endless ? " solar-direct endless [leaf_lad.in] scanopy inf spec -size 100\r\n"
                                     : " solar-direct finite [leaf_lad.in] scanopy spec -size 100\r\n"),
        std::string::npos)
        << record;
  }
}

// The kind of scene that the view-factor record of "runwords.dat" names.
std::string recorded_view_factor_kind(const rundir& d) {
  for (const std::string& line : lines_of(d.get("runwords.dat"))) {
    std::istringstream words(line);
    std::string product, kind;
    if (words >> product >> kind && product == "view-factors") return kind;
  }
  return "";
}

// A view-factor run on the endless scene in a directory of the finite one,
// killed after any of its file operations: whatever view-factor files it
// leaves (those of the earlier run, or its own), the record of
// "runwords.dat" names their kind of scene, so that fluxeq never takes them
// for the other kind.
TEST(StoppedViewFactorRun, RecordNamesTheKindOfTheViewFactorsLeft) {
  // one thread: its file operations come in one order
  const support::scoped_env one_thread("CANOPY_THREADS", "1");
  const std::vector<std::string> words = {"inf", "-size", "100"};
  rundir d;
  put_example(d, "simple");
  set_directions(d, 4);
  ASSERT_EQ(d.scanopy("-size 100").status, 0);
  const files finite = snapshot(d);
  const child_end whole = run_scanopy_killed(d, words, 0);
  ASSERT_EQ(whole.status, 0);
  const files endless = snapshot(d);
  ASSERT_EQ(recorded_view_factor_kind(d), "endless");
  const std::vector<std::string> products = {"fd.dat",     "pint.dat",   "vfsc.dat",  "fileno.dat",
                                             "table1.001", "table2.001", "table3.001"};
  ASSERT_NE(finite.at("fd.dat"), endless.at("fd.dat"));
  int left = 0;  // kills that left view-factor files of either run
  for (int k = 1; k <= whole.operations; ++k) {
    SCOPED_TRACE(testing::Message() << "killed after file operation " << k);
    restore(d, finite);
    ASSERT_TRUE(run_scanopy_killed(d, words, k).killed);
    const files after = snapshot(d);
    std::string kind;  // of the files left that tell the runs apart
    for (const std::string& name : products) {
      const auto got = after.find(name);
      if (got == after.end()) continue;
      const bool earlier = finite.count(name) && finite.at(name) == got->second;
      const bool own = endless.count(name) && endless.at(name) == got->second;
      ASSERT_TRUE(earlier || own) << name << " is of neither run";
      if (earlier == own) continue;  // alike in both runs
      const std::string of = earlier ? "finite" : "endless";
      EXPECT_TRUE(kind.empty() || kind == of) << name << " beside files of the other run";
      kind = of;
    }
    if (kind.empty()) continue;
    ++left;
    EXPECT_EQ(recorded_view_factor_kind(d), kind);
  }
  EXPECT_GT(left, 0);
}

// An emission run keeps the earlier "emis.dat" until the new one replaces it
// whole: killed after writing its working file, the earlier one stands;
// killed later (while it records its words), the new one is whole.
TEST(StoppedEmissionRun, KeepsTheEarlierFileUntilReplaced) {
  rundir d;
  put_example(d, "crowns");
  d.put("tc.in", "3 2 1.0\ntemperatures\nstem\n25 20\n20 18\ncrown\n30 28\n25 22\nsoil\n35 30\n22 20\n");
  ASSERT_EQ(d.scanopy("spec -size 100").status, 0);
  d.put("emis.dat", "earlier run\r\n");
  const files before = snapshot(d);
  const child_end whole = run_scanopy_killed(d, {"emis"}, 0);
  ASSERT_EQ(whole.status, 0);
  const std::string made = d.get("emis.dat");
  ASSERT_NE(made, "earlier run\r\n");
  ASSERT_GE(whole.operations, 1);  // the working file
  bool replaced = false;
  for (int k = 1; k <= whole.operations; ++k) {
    restore(d, before);
    ASSERT_TRUE(run_scanopy_killed(d, {"emis"}, k).killed) << k;
    const std::string now = d.get("emis.dat");
    if (now != "earlier run\r\n") replaced = true;
    EXPECT_EQ(now, replaced ? made : "earlier run\r\n") << k;
  }
  restore(d, before);
  ASSERT_TRUE(run_scanopy_killed(d, {"emis"}, 1).killed);
  EXPECT_EQ(d.get("emis.dat"), "earlier run\r\n");
}

// ---------------------------------------------------------------- the reflectance run

// A reflectance run killed after any of its file operations from the last
// removal on leaves no product of the earlier run: it removes them all, one
// operation each, before it computes, so each product there afterwards is
// the new run's, or there is none.
TEST(StoppedReflectanceRun, KilledRunLeavesNoEarlierProduct) {
  // one thread: its file operations come in one order
  const support::scoped_env one_thread("CANOPY_THREADS", "1");
  rundir d;
  put_example(d, "canopy");
  set_directions(d, 12);
  for (const char* words : {"-size 60", "spec -size 60"}) {
    const run_result r = d.scanopy(words);
    ASSERT_EQ(r.status, 0) << words << "\n" << r.err;
  }
  ASSERT_EQ(d.run("tabjoin", "").status, 0);
  ASSERT_EQ(d.run("fluxeq", "").status, 0);
  const std::vector<std::string> words = {"bidir", "-size", "60"};
  const std::string view = d.get("viewbidir.dat");
  // the earlier run: other directions, so that each of its products differs
  d.put("viewbidir.dat", " 0.5 0.0 c\r\n 2\r\n 20.0 0.0\r\n 50.0 90.0\r\n");
  ASSERT_EQ(run_scanopy_killed(d, words, 0).status, 0);
  const files earlier = snapshot(d);
  d.put("viewbidir.dat", view);
  const files before = snapshot(d);

  // the run not killed: the products it writes
  const child_end whole = run_scanopy_killed(d, words, 0);
  ASSERT_EQ(whole.status, 0);
  files products;
  for (const auto& [name, bytes] : snapshot(d))
    if (!before.count(name) || before.at(name) != bytes) products[name] = bytes;
  for (const char* name : {"BRF.dat", "brf01.dat", "fari03.dat", "ireavoran.txt", "s1.raw"})
    ASSERT_TRUE(products.count(name)) << name;

  // its first operations remove the earlier products, all of which it writes again
  int removals = 0;
  for (const auto& [name, bytes] : products)
    if (before.count(name)) {
      ++removals;
      ASSERT_NE(bytes, earlier.at(name)) << name;
    }
  ASSERT_EQ(removals, 15);  // BRF.dat, four files of each of three categories, ireavoran.txt, s1.raw
  for (int k = removals; k <= whole.operations; ++k) {
    SCOPED_TRACE(testing::Message() << "killed after file operation " << k);
    restore(d, before);
    ASSERT_TRUE(run_scanopy_killed(d, words, k).killed);
    const files after = snapshot(d);
    for (const auto& [name, bytes] : earlier) {
      const auto got = after.find(name);
      if (products.count(name) && got != after.end()) {
        EXPECT_FALSE(got->second == bytes) << name << " is the earlier run's";
      }
    }
  }
}

// ---------------------------------------------------------------- one polygon

// A bare soil plot, a scene of one polygon: the view-factor run dumps the
// placeholder entry of its empty pair table, tabjoin reads it as an empty
// dump and writes the placeholder of an empty merged table, and fluxeq and
// the reflectance run go on. The plot sees nothing: its radiosity is its
// reflectance times the irradiance, all of it absorbed but that.
TEST(OnePolygonScene, RunsTheWholeChain) {
  rundir d;
  put_example(d, "simple");
  d.put("optics.in", "1 2 1.0\nwavelengths 660 860\nsoil\n0.10 0.25\n0.00 0.00\n");
  d.put("optics.cat", "1 2 1.0\nreference_optics\nsoil\n0.10 0.25\n0.00 0.00\n");
  d.put("leaf_lad.in", "1 18 1.0\nleaf_angle_distributions\nsoil\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
  d.put("poly.in",
        "10\n10\n1\n4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n");
  set_directions(d, 12);
  for (const char* words : {"-size 100", "spec -size 100"}) {
    const run_result r = d.scanopy(words);
    ASSERT_EQ(r.status, 0) << words << r.err;
  }
  ASSERT_EQ(d.get("fileno.dat"), "   1\r\n");
  const run_result tj = d.run("tabjoin", "");
  ASSERT_EQ(tj.status, 0) << tj.err;
  EXPECT_NE(tj.out.find("empty table: its placeholder entry (1, 2, 1) is no pair"), std::string::npos)
      << tj.out;
  // the placeholder of an empty merged table: seen facet 2, count 0, no group
  EXPECT_EQ(d.get("table1.000"), std::string("\2\0\0\0", 4));
  EXPECT_EQ(d.get("table2.000"), std::string(4, '\0'));
  EXPECT_EQ(d.get("vfnum.dat"),
            "         1      0   1         1\r\n         2      0   2         1\r\n \r\n");

  const run_result fx = d.run("fluxeq", "");
  ASSERT_EQ(fx.status, 0) << fx.err;
  // lit: the total irradiance of "ref.in" (1000, 800); shaded: its sky part (0.2, 0.3)
  const double rho[2] = {0.10, 0.25}, lit[2] = {1000.0, 800.0}, sky[2] = {200.0, 240.0};
  const auto rad = rows(d.get("radflux.dat"));      // facet, lit bands 1-2, shaded bands 1-2
  const auto absorbed = rows(d.get("absorb.dat"));  // polygon, per band lit and shaded
  ASSERT_EQ(rad.size(), 2u);
  ASSERT_EQ(absorbed.size(), 1u);
  ASSERT_EQ(absorbed[0].size(), 5u);
  for (int b = 0; b < 2; ++b) {
    EXPECT_NEAR(rad[0][1 + b], rho[b] * lit[b], 1e-3 * lit[b]) << b;
    EXPECT_NEAR(rad[0][3 + b], rho[b] * sky[b], 1e-3 * lit[b]) << b;
    EXPECT_NEAR(absorbed[0][1 + 2 * b], (1.0 - rho[b]) * lit[b], 1e-3 * lit[b]) << b;
    EXPECT_NEAR(absorbed[0][2 + 2 * b], (1.0 - rho[b]) * sky[b], 1e-3 * lit[b]) << b;
  }

  d.put("viewbidir.dat", " 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
  const run_result r = d.scanopy("bidir -size 100");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).back(), "   >>BRF part done.");
  const auto brf = rows(d.get("BRF.dat"));
  ASSERT_EQ(brf.size(), 1u);
  for (double v : brf[0]) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
