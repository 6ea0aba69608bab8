#include "scene/normals_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/textio.hpp"
#include "scanopy/prepared.hpp"
#include "support/scratch.hpp"

using state::point3;
using testing_scanopy::put;

namespace {

class NormalsFiles : public support::scratch_dir_test {};

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a normals or centres file back: the count, then that many points.
std::vector<point3> read_points(const std::string& name) {
  textio::reader rd(name);
  std::int32_t n = 0;
  rd.read() >> n;
  std::vector<point3> pts(static_cast<std::size_t>(n));
  for (auto& p : pts) rd.read() >> p[0] >> p[1] >> p[2];
  EXPECT_TRUE(rd.at_end()) << name;
  return pts;
}

}  // namespace

// The files are written when "pnorm.dat" is absent, in a solar-direct run or
// when "pcenter.dat" is absent (a line says so), otherwise left as they are;
// the "reading" line is printed every time.
TEST_F(NormalsFiles, WrittenWhenDueAndReusedOtherwise) {
  auto s = std::make_unique<state::sharedef>();
  const std::vector<point3> normals{{0, 0, 1}, {-0.19611618f, 0, 0.9805807f}, {1, 0, 0}};
  const std::vector<point3> centres{{2.5f, 5, 0}, {2.5f, 2.3333333f, 1.1f}, {-1e-7f, 123456.78f, 3}};
  s->pnorm.assign(1, {9, 9, 9});
  s->pcenter.assign(1, {9, 9, 9});
  s->pnorm.insert(s->pnorm.end(), normals.begin(), normals.end());
  s->pcenter.insert(s->pcenter.end(), centres.begin(), centres.end());

  struct due_case {
    const char* what;
    const char* pnorm;    // left by an earlier run; null: absent
    const char* pcenter;
    bool dospec;
    bool written;
    const char* line = "";  // the line after the "reading" line
  };
  const std::vector<due_case> cases = {
      {"first run", nullptr, nullptr, false, true},
      {"normals present", " 3\r\nold\r\n", " 3\r\nold centres\r\n", false, false},
      {"normals present, no centres", " 3\r\nold\r\n", nullptr, false, true,
       "     >>pcenter.dat missing, pnorm.dat,pcenter.dat written again\n"},
      {"solar-direct run", " 3\r\nold\r\n", " 3\r\nold centres\r\n", true, true},
      {"solar-direct run, no centres", " 3\r\nold\r\n", nullptr, true, true},
      {"centres alone", nullptr, " 3\r\nold centres\r\n", false, true},
  };
  for (const auto& k : cases) {
    for (const char* f : {"pnorm.dat", "pcenter.dat"}) std::filesystem::remove(f);
    if (k.pnorm) put("pnorm.dat", k.pnorm);
    if (k.pcenter) put("pcenter.dat", k.pcenter);
    const support::outcome o = support::run([&] { scene::normals_files(*s, 3, k.dospec); });
    ASSERT_FALSE(o.end) << k.what;
    EXPECT_EQ(o.out, "     >>reading pnorm.dat,pcenter.dat\n" + std::string(k.line)) << k.what;
    if (k.written) {
      EXPECT_EQ(read_points("pnorm.dat"), normals) << k.what;
      EXPECT_EQ(read_points("pcenter.dat"), centres) << k.what;
      const std::string text = slurp("pnorm.dat");
      EXPECT_EQ(text.substr(0, 4), " 3\r\n") << k.what;
      EXPECT_EQ(text.substr(4, 8), " 0 0 1\r\n") << k.what;
    } else {
      EXPECT_EQ(slurp("pnorm.dat"), k.pnorm) << k.what;
      EXPECT_EQ(std::filesystem::exists("pcenter.dat"), k.pcenter != nullptr) << k.what;
      if (k.pcenter) {
        EXPECT_EQ(slurp("pcenter.dat"), k.pcenter) << k.what;
      }
    }
    for (const char* f : {"pnorm.dat.part", "pcenter.dat.part"}) EXPECT_FALSE(std::filesystem::exists(f)) << k.what;
  }
}

// Files older than the scene belong to an earlier one: either of the two
// older than "poly.in" makes both be written again, with a line naming the
// newer scene; both at least as new are reused.
TEST_F(NormalsFiles, OlderThanTheSceneAreWrittenAgain) {
  auto s = std::make_unique<state::sharedef>();
  s->pnorm.assign(2, {0, 0, 1});
  s->pcenter.assign(2, {1, 2, 3});
  namespace fs = std::filesystem;
  const auto now = fs::file_time_type::clock::now();
  const auto earlier = now - std::chrono::seconds(10);
  const struct {
    const char* what;
    bool pnorm_older, pcenter_older;
    bool written;
  } cases[] = {
      {"both newer", false, false, false},
      {"normals older", true, false, true},
      {"centres older, normals newer", false, true, true},
      {"both older", true, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    put("poly.in", "scene\r\n");
    put("pnorm.dat", "old normals\r\n");
    put("pcenter.dat", "old centres\r\n");
    fs::last_write_time("poly.in", now);
    fs::last_write_time("pnorm.dat", k.pnorm_older ? earlier : now);
    fs::last_write_time("pcenter.dat", k.pcenter_older ? earlier : now);
    const support::outcome o = support::run([&] { scene::normals_files(*s, 1, false, "poly.in"); });
    ASSERT_FALSE(o.end);
    if (k.written) {
      EXPECT_EQ(
          o.out,
          "     >>reading pnorm.dat,pcenter.dat\n     >>pnorm.dat,pcenter.dat older than poly.in, written "
          "again\n");
      EXPECT_EQ(slurp("pnorm.dat"), " 1\r\n 0 0 1\r\n");
      EXPECT_EQ(slurp("pcenter.dat"), " 1\r\n 1 2 3\r\n");
    } else {
      EXPECT_EQ(o.out, "     >>reading pnorm.dat,pcenter.dat\n");
      EXPECT_EQ(slurp("pnorm.dat"), "old normals\r\n");
      EXPECT_EQ(slurp("pcenter.dat"), "old centres\r\n");
    }
  }
}
