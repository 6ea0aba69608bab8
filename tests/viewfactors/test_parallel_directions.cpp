// The view-factor direction loops on several workers against one thread:
// the sums the driver writes (pint, fd, isc) byte for byte, the pairs of all
// dumps summed per pair as the merger sums them, and the console lines of
// the directions in direction order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scene_state.hpp"
#include "support/dumps.hpp"
#include "support/env.hpp"
#include "support/scratch.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/infinite_scene.hpp"
#include "viewfactors/parallel_directions.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;
using testscene::polygon;
using testscene::square;

// A tilted quadrilateral through (x, y, z): side h, leaning by t in x.
polygon tilted(float x, float y, float z, float h, float t) {
  polygon p;
  p.corners = {{x - h, y - h, z - t}, {x + h, y - h, z + t}, {x + h, y + h, z + t}, {x - h, y + h, z - t}};
  return p;
}

// A stack of overlapping squares and tilted plates over a ground square:
// many pairs in every direction.
std::vector<polygon> crowded() {
  std::vector<polygon> v{square(0, 0, 0, 1)};
  for (int i = 0; i < 10; ++i) {
    const float f = static_cast<float>(i);
    v.push_back(i % 2 == 0 ? square(0.08f * f - 0.4f, 0.05f * f - 0.25f, 0.15f + 0.1f * f, 0.45f, i % 4 == 0)
                           : tilted(0.3f - 0.07f * f, 0.2f - 0.05f * f, 0.2f + 0.1f * f, 0.4f, 0.2f));
  }
  return v;
}

// What a loop leaves: the sums, the pairs of all dumps, the lines.
struct loop_result {
  bool stopped = false;
  std::string message;
  std::vector<float> pint, fd;
  std::vector<std::int32_t> isc;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> pairs;  // summed over the dumps
  std::int32_t files = 0;                                               // the count for "fileno.dat"
  std::int32_t placeholders = 0;   // dumps holding only the placeholder pair
  std::vector<std::string> lines;  // console lines other than the table's own
};

// Lines about the pair table, which depend on how the dumps are cut.
bool table_line(const std::string& l) {
  for (const char* t : {"Compressing...", "number of view factors found", "Correcting 0 view factors",
                        "dumping", "table has", "table file(s) generated", "addq="})
    if (l.find(t) != std::string::npos) return true;
  // the progress line of each 10,000 polygons ends with the longest probe
  return l.find(':') != std::string::npos && l.find("direction") == std::string::npos;
}

class Parallel : public testscene::work_dir_test {
 protected:
  // Runs the finite (or infinite) loop over nn directions on `threads`
  // threads in a fresh directory of its own.
  loop_result loop(const std::vector<polygon>& polys, std::int64_t maxhash, std::int32_t nn, int threads,
                   bool infinite) {
    const fs::path here = fs::current_path() / ("t" + std::to_string(++runs_));
    fs::create_directory(here);
    fs::current_path(here);
    const support::scoped_env env("CANOPY_THREADS", std::to_string(threads).c_str());
    sharedef s = testscene::build(polys, 120, 40.0f, maxhash);
    s.soilhigh.assign(polys.size() + 1, 0);
    s.soilhigh[1] = 1;  // the first polygon is the ground
    viewfactors::alldir_args a;
    a.nn = nn;
    a.maxhash = maxhash;
    a.map.pix = testscene::mapping(s);
    a.jjc = static_cast<std::int32_t>(polys.size());
    a.map.smin = {-1, -1, 0, 0};
    a.map.smax = {1, 1, 1, 0};
    a.map.dx = a.map.dy = 2.5f;
    a.map.delx = a.map.dely = 6.0f;
    a.infsize = 3;
    std::int64_t hashstart = 0;
    std::optional<std::int32_t> files;
    const support::outcome o = support::run([&] {
      files = infinite ? infscene::infproject(s, a, hashstart) : viewfactors::alldir(s, a, hashstart);
    });
    loop_result r;
    if (o.end) {
      r.stopped = true;
      r.message = o.end->message;
    }
    r.pint = s.pint;
    r.fd = s.fd;
    r.isc = s.isc;
    r.files = files.value_or(0);
    for (int d = 1; fs::exists("table1." +
                               std::string(d < 10    ? "00"
                                           : d < 100 ? "0"
                                                     : "") +
                               std::to_string(d));
         ++d) {
      const auto entries = support::read_dump(d);
      if (entries == std::vector<support::pair_entry>{{1, 2, 1}}) ++r.placeholders;
      for (const auto& e : entries) r.pairs[{e.i, e.j}] += e.count;
      EXPECT_LE(d, r.files) << "a dump beyond the count for fileno.dat";
    }
    std::istringstream in(o.out);
    for (std::string l; std::getline(in, l);)
      if (!table_line(l)) r.lines.push_back(l);
    fs::current_path(here.parent_path());
    return r;
  }

  static void expect_same(const loop_result& one, const loop_result& many) {
    EXPECT_EQ(one.stopped, many.stopped);
    EXPECT_EQ(one.message, many.message);
    ASSERT_EQ(one.pint.size(), many.pint.size());
    EXPECT_EQ(0, std::memcmp(one.pint.data(), many.pint.data(), one.pint.size() * sizeof(float)));
    ASSERT_EQ(one.fd.size(), many.fd.size());
    EXPECT_EQ(0, std::memcmp(one.fd.data(), many.fd.data(), one.fd.size() * sizeof(float)));
    EXPECT_EQ(one.isc, many.isc);
    EXPECT_EQ(one.pairs, many.pairs);
    EXPECT_EQ(one.lines, many.lines);
  }

  int runs_ = 0;
};

TEST_F(Parallel, WorkersGiveTheResultsOfOneThread) {
  // tiny tables: 2 % of 600 entries is passed in nearly every direction, so
  // every worker dumps several times; 3 directions on 8 workers leave
  // workers without a direction
  struct {
    const char* what;
    std::int64_t maxhash;
    std::int32_t nn;
    bool infinite;
  } cases[] = {
      {"finite, several dumps per worker", 600, 24, false},
      {"finite, more threads than directions", 600, 3, false},
      {"finite, one dump", 20000, 12, false},
      {"infinite, several dumps per worker", 600, 16, true},
      {"infinite, more threads than directions", 20000, 2, true},
  };
  const std::vector<polygon> scene = crowded();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const loop_result one = loop(scene, c.maxhash, c.nn, 1, c.infinite);
    ASSERT_FALSE(one.stopped) << one.message;
    ASSERT_FALSE(one.pairs.empty());
    for (int threads : {2, 8}) {
      SCOPED_TRACE(threads);
      const loop_result many = loop(scene, c.maxhash, c.nn, threads, c.infinite);
      expect_same(one, many);
      // no dump of an empty table where pairs were found
      EXPECT_EQ(many.placeholders, 0);
      if (c.maxhash < 1000 && c.nn > threads) {
        EXPECT_GT(many.files, threads) << "dumps per worker";
      }
    }
  }
}

TEST_F(Parallel, RunWithoutPairsLeavesOnePlaceholderDump) {
  // side by side, the squares never meet: one dump with the placeholder pair
  const std::vector<polygon> scene{square(-0.5f, 0, 0, 0.3f), square(0.5f, 0, 0, 0.3f)};
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const loop_result r = loop(scene, 20000, 6, threads, false);
    ASSERT_FALSE(r.stopped) << r.message;
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(r.placeholders, 1);
    EXPECT_EQ(r.pairs, (std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t>{{{1, 2}, 1}}));
  }
}

TEST_F(Parallel, RunStateGetsItsArraysBack) {
  // worker 0 draws into the run's own images and pair table; after the loop,
  // also one that stops in a direction, the run holds them again, and its
  // sub-element image, which no worker draws, is as it was
  for (const bool infinite : {false, true}) {
    for (const bool stops : {false, true}) {
      SCOPED_TRACE(std::string(infinite ? "infinite" : "finite") + (stops ? ", stops" : ""));
      const fs::path here = fs::current_path() / ("arrays" + std::to_string(++runs_));
      fs::create_directory(here);
      fs::current_path(here);
      const support::scoped_env env("CANOPY_THREADS", "4");
      const std::vector<polygon> polys = crowded();
      sharedef s = testscene::build(polys, 120, 40.0f, 20000);
      s.soilhigh.assign(polys.size() + 1, 0);
      for (std::int64_t i = 0; i < s.pic_sub.size(); ++i) s.pic_sub[i] = static_cast<std::int16_t>(i % 5);
      const std::vector<std::int16_t> sub(s.pic_sub.begin(), s.pic_sub.end());
      if (stops) s.polyidtodraw = 99;  // beyond the scene: every direction stops
      const std::int32_t* pic = s.pic.data();
      const std::int32_t* pic1 = s.pic1.data();
      const std::int32_t* pad = s.pad.data();
      const float* depth = s.zbuffer.data();
      const state::pair_entry* entries = s.pairs.entries.data();
      viewfactors::alldir_args a;
      a.nn = 6;
      a.maxhash = 20000;
      a.map.pix = testscene::mapping(s);
      a.jjc = static_cast<std::int32_t>(polys.size());
      a.map.dx = a.map.dy = 2.5f;
      a.map.delx = a.map.dely = 6.0f;
      a.infsize = 3;
      std::int64_t hashstart = 0;
      const support::outcome o = support::run([&] {
        if (infinite)
          infscene::infproject(s, a, hashstart);
        else
          viewfactors::alldir(s, a, hashstart);
      });
      EXPECT_EQ(o.end.has_value(), stops);
      EXPECT_EQ(s.pic.data(), pic);
      EXPECT_EQ(s.pic1.data(), pic1);
      EXPECT_EQ(s.pad.data(), pad);
      EXPECT_EQ(s.zbuffer.data(), depth);
      EXPECT_EQ(s.pairs.entries.data(), entries);
      EXPECT_EQ(s.pairs.capacity(), 20000);
      EXPECT_TRUE(std::equal(sub.begin(), sub.end(), s.pic_sub.begin(), s.pic_sub.end()));
      if (!stops) {
        // the run's edge marker went on with worker 0's passes, if it took a
        // direction (the other workers may take them all on a busy machine)
        const bool drawn = std::any_of(s.pic.begin(), s.pic.end(), [](std::int32_t v) { return v != 0; });
        EXPECT_EQ(s.pad_marker > 1, drawn) << "marker " << s.pad_marker;
      }
      fs::current_path(here.parent_path());
    }
  }
}

// Workers that dump at the same moment get numbers of their own: many
// threads taking numbers at once get every number from 0 up exactly once.
// Two workers handed one number would write one dump file over the other,
// and the pairs of the first would be lost; a fetch followed by a separate
// store of the next number is no data race that the thread sanitizer could
// see, so only the numbers themselves show it.
TEST(DumpNumbers, EachNumberIsHandedOutOnceWhateverThreadsAsk) {
  constexpr int threads = 8;
  constexpr std::int32_t per_thread = 100000;
  viewfactors::dump_numbers numbers;
  std::vector<std::vector<std::int32_t>> taken(threads);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // every thread starts taking when all are there, so that takes collide
      ++ready;
      while (ready.load() < threads) std::this_thread::yield();
      std::vector<std::int32_t>& mine = taken[static_cast<std::size_t>(t)];
      mine.reserve(per_thread);
      for (std::int32_t k = 0; k < per_thread; ++k) mine.push_back(numbers.take());
    });
  for (std::thread& t : pool) t.join();

  constexpr std::int32_t total = threads * per_thread;
  std::vector<int> times(total, 0);
  std::int64_t outside = 0;
  for (const std::vector<std::int32_t>& mine : taken)
    for (const std::int32_t k : mine) {
      if (k < 0 || k >= total)
        ++outside;
      else
        ++times[static_cast<std::size_t>(k)];
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(std::count(times.begin(), times.end(), 1), total)
      << "numbers handed out twice: "
      << std::count_if(times.begin(), times.end(), [](int n) { return n > 1; });
  EXPECT_EQ(numbers.handed(), total);
}

}  // namespace
