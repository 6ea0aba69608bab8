#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/textio.hpp"
#include "scene_state.hpp"
#include "support/dumps.hpp"
#include "support/env.hpp"
#include "support/scratch.hpp"
#include "viewfactors/direction_loop.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;
using support::outcome;
using support::run;
using testscene::square;

using support::pair_entry;

// The pairs of dump set `index` in the working directory.
std::vector<pair_entry> dump(int index) { return support::read_dump(index); }

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The loop of one thread, the reference that several workers reproduce
// (their dumps are cut differently; see test_parallel_directions.cpp).
class Loop : public testscene::work_dir_test {
 protected:
  support::scoped_env one_thread{"CANOPY_THREADS", "1"};
  static viewfactors::alldir_args args_for(const sharedef& s, std::int32_t nn) {
    viewfactors::alldir_args a;
    a.nn = nn;
    a.maxhash = static_cast<std::int64_t>(s.pairs.entries.size()) - 1;
    a.map.pix = testscene::mapping(s);
    a.jjc = static_cast<std::int32_t>(s.plai.size()) - 1;
    a.map.smin = {-1, -1, 0, 0};
    a.map.smax = {1, 1, 1, 0};
    return a;
  }
  // Runs the loop; files_ receives the count it hands back for "fileno.dat".
  outcome loop(sharedef& s, std::int32_t nn) {
    std::int64_t hashstart = 0;
    files_.reset();
    return run([&] { files_ = viewfactors::alldir(s, args_for(s, nn), hashstart); });
  }
  // The count for "fileno.dat"; 0 when the run has none to write.
  std::int32_t fileno() const { return files_.value_or(0); }
  std::optional<std::int32_t> files_;
};

// A 2 m square on the ground under a 1 m square 1 m above it.
sharedef two_layers(std::int64_t maxhash = 20000) {
  return testscene::build({square(0, 0, 0, 1), square(0, 0, 1, 0.5f)}, 200, 40.0f, maxhash);
}

TEST_F(Loop, OneDirectionOneDump) {
  sharedef s = two_layers();
  const outcome o = loop(s, 1);
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(o.out.find(" within limite scene projection"), 0u) << o.out;
  EXPECT_EQ(count_of(o.out, "    >>doing direction #"), 1u);
  EXPECT_NE(o.out.find(" table file(s) generated."), std::string::npos);
  EXPECT_EQ(fileno(), 1);
  // the caller writes "fileno.dat" after its own outputs
  EXPECT_FALSE(fs::exists("fileno.dat"));
  EXPECT_FALSE(fs::exists("table1.002"));
  // the upper square over the ground, seen from the zenith: the ground keeps +1
  const auto pairs = dump(1);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].i, 1);
  EXPECT_EQ(pairs[0].j, -2);
  EXPECT_GT(pairs[0].count, 1000);
  // the check file is there and empty; the sun element image is released
  EXPECT_TRUE(fs::exists("ireavoran.txt"));
  EXPECT_EQ(fs::file_size("ireavoran.txt"), 0u);
  EXPECT_TRUE(s.pic_sub_sun.empty());
  // sky: the whole upper square and the uncovered ground, on side 1
  EXPECT_EQ(s.fd[2], s.pint[2] - static_cast<float>(s.isc[2]));
  EXPECT_EQ(s.fd[1], s.pint[1] - static_cast<float>(pairs[0].count + s.isc[1]));
  EXPECT_EQ(s.fd[3], 0.0f);
  EXPECT_EQ(s.fd[4], 0.0f);
}

TEST_F(Loop, PairPixelsPlusSkyPixelsMakeThePixelTotals) {
  // over ten directions every projected pixel of a facet is seen from the
  // sky, hidden by the polygon in front of it, or covered by itself
  sharedef s = testscene::build(
      {square(0, 0, 0, 1), square(0.2f, 0, 0.6f, 0.5f), square(-0.1f, 0.1f, 1.2f, 0.3f)}, 200, 40.0f);
  const outcome o = loop(s, 10);
  ASSERT_FALSE(o.end) << o.end->message;
  std::vector<double> hidden(4, 0.0);
  for (const pair_entry& e : dump(1)) {
    // horizontal squares all face the sky: the farther one keeps its + sign
    ASSERT_TRUE((e.i > 0) != (e.j > 0)) << e.i << " " << e.j;
    hidden[static_cast<std::size_t>(e.i > 0 ? e.i : e.j)] += e.count;
  }
  for (std::int32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(s.pint[k], 0.0f);
    EXPECT_EQ(s.pint[k], s.pint[3 + k]);
    EXPECT_DOUBLE_EQ(s.fd[k] + s.fd[3 + k] + hidden[k] + s.isc[k], s.pint[k]);
  }
  EXPECT_EQ(hidden[3], 0.0);  // the top square is never hidden
}

TEST_F(Loop, TableFilledTwoPercentIsDumpedBeforeTheNextDirection) {
  // a table of 100 entries: the pairs of one direction pass 2 %
  sharedef s = testscene::build({square(0, 0, 0, 1), square(0, 0, 0.6f, 0.6f), square(0, 0, 1.2f, 0.3f)}, 200,
                                40.0f, 100);
  const outcome o = loop(s, 2);
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(count_of(o.out, "dumping tables..."), 1u);
  EXPECT_LT(o.out.find("dumping tables..."), o.out.find("doing direction #  2")) << o.out;
  EXPECT_EQ(fileno(), 2);
  EXPECT_FALSE(dump(1).empty());
  EXPECT_FALSE(dump(2).empty());
  EXPECT_FALSE(fs::exists("table1.003"));
}

TEST_F(Loop, SinglePolygonDumpsTheTokenPair) {
  sharedef s = testscene::build({square(0, 0, 0, 1)}, 200, 40.0f);
  ASSERT_FALSE(loop(s, 3).end);
  EXPECT_EQ(dump(1), (std::vector<pair_entry>{{1, 2, 1}}));
  EXPECT_EQ(fileno(), 1);
  // a single horizontal polygon facing up sees the sky with all its pixels, on side 1
  EXPECT_EQ(s.fd[1], s.pint[1] - static_cast<float>(s.isc[1]));
  EXPECT_EQ(s.fd[2], 0.0f);
}

TEST_F(Loop, DirectionSelector) {
  struct {
    std::int32_t ndir, nn;
    bool fileno_written;
    std::int32_t fileno_value;
  } cases[] = {{3, 10, false, 0}, {10, 10, true, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ndir);
    fs::remove("fileno.dat");
    fs::remove("table1.001");
    sharedef s = two_layers();
    s.ndir = c.ndir;
    const outcome o = loop(s, c.nn);
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_EQ(count_of(o.out, "    >>doing direction #"), 1u);
    EXPECT_NE(o.out.find("doing direction #  " + std::to_string(c.ndir) + " "), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists("table1.001"));
    EXPECT_FALSE(fs::exists("table1.002"));
    EXPECT_EQ(files_.has_value(), c.fileno_written);
    if (c.fileno_written) {
      EXPECT_EQ(fileno(), c.fileno_value);
    }
  }
  // a selector beyond the list or below 1 names no direction: no direction runs
  for (const std::int32_t ndir : {11, -1}) {
    SCOPED_TRACE(ndir);
    sharedef s = two_layers();
    s.ndir = ndir;
    const outcome o = loop(s, 10);
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_EQ(o.end->message.rfind("-para " + std::to_string(ndir) + ": ", 0), 0u) << o.end->message;
    EXPECT_EQ(o.out.find("doing direction"), std::string::npos);
  }
}

TEST_F(Loop, ExistingCheckFileKeepsItsContents) {
  std::ofstream("ireavoran.txt", std::ios::binary) << "kept\r\n";
  sharedef s = two_layers();
  ASSERT_FALSE(loop(s, 1).end);
  EXPECT_EQ(text_of("ireavoran.txt"), "kept\r\n");
}

TEST_F(Loop, FarPatchesHideSkyButAddNoPairs) {
  sharedef plain = two_layers();
  ASSERT_FALSE(loop(plain, 1).end);
  const auto pairs = dump(1);
  // the whole scene holds a roof far above the piece; the piece's bands are
  // empty (it is less than 10 m wide), so the roof is a far patch
  fs::create_directories(dir_ / "0");
  std::ofstream(dir_ / "0" / "poly.in", std::ios::binary)
      << "10\r\n10\r\n1\r\n4 1 0 0 0 0 0 0 0 0 0 0 0 0\r\n-3 -3 5\r\n3 -3 5\r\n3 3 5\r\n-3 3 5\r\n";
  sharedef s = two_layers();
  const outcome o = loop(s, 1);
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_NE(o.out.find("    >>block_far done with   1far patches"), std::string::npos) << o.out;
  EXPECT_EQ(dump(1), pairs);
  EXPECT_EQ(s.pint[1], plain.pint[1]);
  EXPECT_EQ(s.fd[1], 0.0f);
  EXPECT_EQ(s.fd[2], 0.0f);
  EXPECT_FALSE(s.do_far);
}

}  // namespace
