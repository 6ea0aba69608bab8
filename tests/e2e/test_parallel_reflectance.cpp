// Reflectance runs of the whole-scene driver on several threads against one
// thread: the directional products, the check file "ireavoran.txt", the
// picture of direction 1 and the console, byte for byte. The chain before
// them runs as processes on an example; the reflectance loop runs in process
// with the clock that seeds the field-of-view samples pinned, so fields of
// view of a degree and more (several samples per direction) compare too.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reflectance/reflectance_loop.hpp"
#include "reflectance_state.hpp"
#include "support/env.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace reflectance_e2e;

const fs::path examples = fs::path(CANOPY_TEST_DATA).parent_path().parent_path() / "examples";

std::int64_t pinned_clock() { return 1765432101; }

// The example's files in the current directory, "ref.in" with nn sky directions.
void put_example(const std::string& name, int nn) {
  for (const auto& e : fs::directory_iterator(examples / name))
    put(e.path().filename().string(), slurp(e.path().string()));
  std::string ref = slurp("ref.in");
  const std::size_t first = ref.find('\n') + 1;
  ref = ref.substr(0, first) + std::to_string(nn) + ref.substr(ref.find('\n', first));
  put("ref.in", ref);
}

// The regular files of the current directory, name to content.
std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator("."))
    if (e.is_regular_file()) m[e.path().filename().string()] = slurp(e.path().string());
  return m;
}

// The files that body wrote (new or changed), the directory put back as it
// was before it.
std::map<std::string, std::string> written_by(const std::function<void()>& body) {
  const std::map<std::string, std::string> before = files_here();
  body();
  std::map<std::string, std::string> written;
  for (const auto& [name, bytes] : files_here()) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != bytes) written[name] = bytes;
  }
  for (const auto& [name, bytes] : written) {
    const auto was = before.find(name);
    if (was == before.end())
      fs::remove(name);
    else
      put(name, was->second);
  }
  return written;
}

// What one reflectance loop printed, how it ended and the files it wrote.
struct loop_run {
  support::outcome o;
  std::map<std::string, std::string> written;
};

// The reflectance loop of "scanopy <words>" on a freshly prepared state with
// CANOPY_THREADS = threads and the clock pinned; the files it wrote are taken
// and the directory put back as it was before the loop.
loop_run reflect(const std::vector<std::string>& words, const char* threads) {
  reflectance_state st(words);
  loop_run r;
  r.written = written_by([&] {
    const support::scoped_env env("CANOPY_THREADS", threads);
    reflectance::bidir_hooks hooks;
    hooks.seconds = &pinned_clock;
    r.o = support::run([&] { reflectance::alldir(st.s, st.args, hooks); });
  });
  return r;
}

// One reflectance run of a table: its words, its view file and "soil.brf"
// (kept as the example has it when empty), and the threads to compare.
struct refl_case {
  const char* what;
  std::vector<std::string> words;
  std::string view;
  const char* threads;
  std::string soil;
};

// Runs every case on one thread and on c.threads and compares.
void compare_threads(const std::vector<refl_case>& cases) {
  const std::string original_soil = slurp("soil.brf");
  for (const refl_case& c : cases) {
    SCOPED_TRACE(c.what);
    put("viewbidir.dat", c.view);
    put("soil.brf", c.soil.empty() ? original_soil : c.soil);
    const loop_run one = reflect(c.words, "1");
    if (one.o.end) ADD_FAILURE() << "one thread stopped: " << one.o.end->message;
    // the products ("fari" files of either kind), the check file and picture of direction 1
    EXPECT_NE(one.written.lower_bound("fari"), one.written.lower_bound("farj")) << one.o.out;
    EXPECT_TRUE(one.written.count("ireavoran.txt"));
    EXPECT_TRUE(one.written.count("s1.raw"));
    const loop_run many = reflect(c.words, c.threads);
    if (many.o.end) ADD_FAILURE() << c.threads << " threads stopped: " << many.o.end->message;
    EXPECT_TRUE(many.o.out == one.o.out) << "one thread:\n" << one.o.out << "\nseveral:\n" << many.o.out;
    ASSERT_EQ(many.written.size(), one.written.size());
    for (const auto& [name, bytes] : one.written) {
      const auto got = many.written.find(name);
      ASSERT_NE(got, many.written.end()) << name;
      EXPECT_TRUE(got->second == bytes) << name;
    }
  }
}

// View files: fields of 2, 1.5 and 1 degrees (several samples a direction)
// or of half a degree (one sample), the soil letter c (spara.in) or m (soil.brf).
const std::string five_wide_c =
    " 2.0 0.0 c\r\n 5\r\n 0.0 0.0\r\n 30.0 120.0\r\n 30.0 300.0\r\n 50.0 45.0\r\n 65.0 200.0\r\n";
const std::string five_wide_m =
    " 1.5 0.0 m\r\n 5\r\n 0.0 0.0\r\n 30.0 120.0\r\n 30.0 300.0\r\n 50.0 45.0\r\n 65.0 200.0\r\n";
const std::string two_wide = " 1.0 0.0 c\r\n 2\r\n 20.0 90.0\r\n 40.0 250.0\r\n";
const std::string six_narrow =
    " 0.5 0.0 c\r\n 6\r\n 0.0 0.0\r\n 20.0 0.0\r\n 20.0 180.0\r\n 40.0 90.0\r\n 55.0 270.0\r\n 70.0 10.0\r\n";
const std::string soil_five =
    " soil\r\n 0 0.12 0.25\r\n 30 0.15 0.3\r\n 30 0.1 0.23\r\n 50 0.11 0.24\r\n 65 0.2 0.4\r\n";

class ParallelReflectance : public support::scratch_dir_test {
 protected:
  // The chain that a reflectance run reads: view factors, direct sun,
  // emission (where "tc.in" gives temperatures), merge, solve.
  void chain(const std::string& example, const std::string& words) {
    put_example(example, 8);
    for (const std::string& w : {words, words + " spec"})
      ASSERT_EQ(program("scanopy", w + " -size 100"), 0) << slurp("scanopy.err");
    if (fs::exists("tc.in")) {
      ASSERT_EQ(program("scanopy", "emis"), 0) << slurp("scanopy.err");
    }
    ASSERT_EQ(program("tabjoin", ""), 0) << slurp("tabjoin.err");
    ASSERT_EQ(program("fluxeq", ""), 0) << slurp("fluxeq.err");
  }
};

TEST_F(ParallelReflectance, FiniteCanopyGivesTheProductsOfOneThread) {
  chain("canopy", "");
  if (HasFatalFailure()) return;
  compare_threads({
      {"wide field, soil model", {"bidir", "anis", "-size", "100"}, five_wide_c, "4", ""},
      {"wide field, soil.brf", {"bidir", "anis", "-size", "100"}, five_wide_m, "3", soil_five},
      {"wide field, single scattering", {"bidir", "single", "-size", "100"}, five_wide_c, "8", ""},
      {"sums near the centre", {"bidir", "mid", "-size", "100"}, six_narrow, "4", ""},
      {"more threads than directions", {"bidir", "-size", "100"}, two_wide, "7", ""},
  });
}

TEST_F(ParallelReflectance, InfiniteCanopyGivesTheProductsOfOneThread) {
  chain("canopy", "inf");
  if (HasFatalFailure()) return;
  compare_threads({
      {"infinite, wide field", {"bidir", "inf", "-size", "100"}, five_wide_c, "4", ""},
      {"infinite, narrow field", {"bidir", "inf", "-size", "100"}, six_narrow, "5", ""},
  });
}

TEST_F(ParallelReflectance, CrownsGiveTheProductsOfOneThread) {
  chain("crowns", "");
  if (HasFatalFailure()) return;
  compare_threads({
      {"crowns of sub-leaves", {"bidir", "-size", "100"}, five_wide_c, "4", ""},
      {"crowns drawn as points", {"bidir", "gapall", "-size", "100"}, five_wide_c, "4", ""},
      {"large crowns as points", {"bidir", "gap", "-size", "100"}, six_narrow, "3", ""},
  });
}

// A scene of 150 m and more goes to the tiled driver, which has no
// field-of-view sampling: whole runs of scanopy compare, console included.
TEST_F(ParallelReflectance, TiledFieldGivesTheProductsOfOneThread) {
  chain("field", "");
  if (HasFatalFailure()) return;
  const std::string view =
      " 0.5 0.0 c\r\n 5\r\n 0.0 0.0\r\n 30.0 120.0\r\n 30.0 300.0\r\n 50.0 45.0\r\n 65.0 200.0\r\n";
  struct tiled_case {
    const char* words;
    const char* threads;
  } cases[] = {{"bidir -size 100", "3"}, {"bidir single -size 100", "8"}};
  put("viewbidir.dat", view);
  for (const tiled_case& c : cases) {
    SCOPED_TRACE(c.words);
    const auto run = [&](const char* threads) {
      return written_by([&] {
        const support::scoped_env env("CANOPY_THREADS", threads);
        EXPECT_EQ(program("scanopy", c.words), 0) << slurp("scanopy.err");
      });
    };
    const std::map<std::string, std::string> one = run("1");
    ASSERT_TRUE(one.count("scanopy.out"));
    EXPECT_NE(one.at("scanopy.out").find("a,b,c,d="), std::string::npos) << "not the tiled driver";
    EXPECT_NE(one.lower_bound("DBT"), one.lower_bound("DBU"));  // the sensor bands of "sensor.in"
    const std::map<std::string, std::string> many = run(c.threads);
    ASSERT_EQ(many.size(), one.size());
    for (const auto& [name, bytes] : one) {
      const auto got = many.find(name);
      ASSERT_NE(got, many.end()) << name;
      EXPECT_TRUE(got->second == bytes) << name;
    }
  }
}

// A "soil.brf" record that cannot be used stops the run at its direction:
// the same message and the lines of the directions before it, whichever
// worker reads first.
TEST_F(ParallelReflectance, BadSoilRecordStopsAsOneThreadStops) {
  chain("canopy", "");
  if (HasFatalFailure()) return;
  struct stop_case {
    const char* what;
    std::string soil;
    std::int32_t direction;  // the direction that stops
  } cases[] = {
      {"negative reflectance of direction 4",
       " soil\r\n 0 0.12 0.25\r\n 30 0.15 0.3\r\n 30 0.1 0.23\r\n 50 -0.11 0.24\r\n 65 0.2 0.4\r\n", 4},
      {"record of direction 5 missing",
       " soil\r\n 0 0.12 0.25\r\n 30 0.15 0.3\r\n 30 0.1 0.23\r\n 50 0.11 0.24\r\n", 5},
      {"bad record of direction 2", " soil\r\n 0 0.12 0.25\r\n 30 x 0.3\r\n 30 0.1 0.23\r\n 50 0.11 0.24\r\n",
       2},
  };
  put("viewbidir.dat", five_wide_m);
  const std::vector<std::string> words{"bidir", "anis", "-size", "100"};
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.what);
    put("soil.brf", c.soil);
    const loop_run one = reflect(words, "1");
    ASSERT_TRUE(one.o.end);
    // the lines of the stopping direction, none of the next
    EXPECT_NE(one.o.out.find(reflectance::sample_steps{}.direction_line + std::string(2, ' ') +
                             std::to_string(c.direction)),
              std::string::npos)
        << one.o.out;
    EXPECT_EQ(one.o.out.find(reflectance::sample_steps{}.direction_line + std::string(2, ' ') +
                             std::to_string(c.direction + 1)),
              std::string::npos);
    for (const char* threads : {"2", "5"}) {
      const loop_run many = reflect(words, threads);
      ASSERT_TRUE(many.o.end) << threads;
      EXPECT_EQ(many.o.end->message, one.o.end->message) << threads;
      EXPECT_EQ(many.o.end->status, one.o.end->status) << threads;
      EXPECT_TRUE(many.o.out == one.o.out) << threads << "\none thread:\n"
                                           << one.o.out << "\nseveral:\n"
                                           << many.o.out;
      EXPECT_EQ(many.written, one.written) << threads;
    }
  }
}

}  // namespace
