#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/file_ops.hpp"
#include "scanopy/diffuse_outputs.hpp"
#include "scene/workdir.hpp"
#include "support/scratch.hpp"

namespace {

using testing_scene::read_file;
using testing_scene::workdir;
using testing_scene::write_file;

// Two polygons: facet 1 half sky, facet 2 seen by no direction (with a stray
// positive sky sum), facet 3 a quarter sky, facet 4 never seen.
state::sharedef two_polygons() {
  state::sharedef s;
  s.pint = {0, 100, 0, 100, 0};
  s.fd = {0, 50, 3, 25, 0};
  s.isc = {0, 0, 12};
  return s;
}

const std::string header =
    " number of polygons is\r\n"
    "   2\r\n"
    " DIFFUSE PART (no rho/tau used, fd is normalized)\r\n"
    " facet no.       fd        pint     polygon no.\r\n";

TEST(DiffuseOutputs, FilesAreWrittenByteForByte) {
  workdir w;
  state::sharedef s = two_polygons();
  const support::outcome o = support::run([&] { scanopy::write_diffuse(s, 2, false); });
  ASSERT_FALSE(o.end);
  EXPECT_EQ(read_file("fd.dat"), header +
                                     "         1    0.50000000E+00  0.10000000E+03           1\r\n"
                                     "         2    0.00000000E+00  0.10000000E+01           2\r\n"
                                     "         3    0.25000000E+00  0.10000000E+03           1\r\n"
                                     "         4    0.00000000E+00  0.10000000E+01           2\r\n"
                                     " \r\n");
  EXPECT_EQ(read_file("pint.dat"), header +
                                       "         1    0.10000000E+03\r\n"
                                       "         2    0.10000000E+01\r\n"
                                       "         3    0.10000000E+03\r\n"
                                       "         4    0.10000000E+01\r\n");
  EXPECT_EQ(read_file("vfsc.dat"), "        0        12 \r\n \r\n");
  EXPECT_EQ(o.out, "    >>pint.dat are created\n   2 pints are zero\n   >>Diffuse part done.\n");
  // the shared state holds the fractions and no zero total
  EXPECT_EQ(s.fd[1], 0.5f);
  EXPECT_EQ(s.fd[2], 0.0f);
  EXPECT_EQ(s.pint[4], 1.0f);
}

TEST(DiffuseOutputs, RunStoppedWhileWritingLeavesNoResultThatLooksFinished) {
  // stop the run after each completed file operation in turn: the results
  // are renamed into place fd, pint, vfsc, so a new "vfsc.dat" means all
  // three are there; the earlier run's fd file is gone from the first
  // operation on, and no working file stays behind
  int completed_at = 0;
  for (int stop_after = 1; completed_at == 0; ++stop_after) {
    SCOPED_TRACE(stop_after);
    workdir w;
    write_file("fd.dat", "earlier run\r\n");
    write_file("vfsc.dat", "earlier run\r\n");
    state::sharedef s = two_polygons();
    static int left;
    left = stop_after;
    fileops::watch([](fileops::op, const std::string&) {
      if (--left == 0) throw fail::run_end{1, "stopped", fail::channel::none};
    });
    const support::outcome o = support::run([&] { scanopy::write_diffuse(s, 2, false); });
    fileops::watch(nullptr);
    if (!o.end) completed_at = stop_after;
    EXPECT_NE(read_file("fd.dat"), "earlier run\r\n");
    if (std::filesystem::exists("vfsc.dat") && read_file("vfsc.dat") != "earlier run\r\n") {
      EXPECT_TRUE(std::filesystem::exists("fd.dat"));
      EXPECT_TRUE(std::filesystem::exists("pint.dat"));
    }
    for (const char* name : {"fd.dat.tmp", "pint.dat.tmp", "vfsc.dat.tmp"})
      EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
  EXPECT_GT(completed_at, 6);  // three removals, three writes, three renames
}

TEST(DiffuseOutputs, Case0LeavesTheFdFileAlone) {
  workdir w;
  write_file("fd.dat", "earlier run\r\n");
  state::sharedef s = two_polygons();
  support::run([&] { scanopy::write_diffuse(s, 2, true); });
  EXPECT_EQ(read_file("fd.dat"), "earlier run\r\n");
  EXPECT_TRUE(std::filesystem::exists("pint.dat"));
  EXPECT_TRUE(std::filesystem::exists("vfsc.dat"));
  EXPECT_EQ(s.fd[3], 0.25f);  // normalised all the same
}

TEST(DiffuseOutputs, SelectorRunsNameTheirFdFile) {
  const struct {
    std::int32_t ndir;
    const char* name;
  } cases[] = {{0, "fd.dat"},     {7, "fd 7.dat"},  {12, "fd12.dat"},
               {123, "fd**.dat"}, {-5, "fd-5.dat"}, {-10, "fd**.dat"}};
  for (const auto& c : cases) EXPECT_EQ(scanopy::fd_file_name(c.ndir), c.name) << c.ndir;
  workdir w;
  state::sharedef s = two_polygons();
  s.ndir = 7;
  const support::outcome o = support::run([&] { scanopy::write_diffuse(s, 2, false); });
  EXPECT_TRUE(std::filesystem::exists("fd 7.dat"));
  EXPECT_FALSE(std::filesystem::exists("fd.dat"));
  // no zero totals: no count line
  state::sharedef t;
  t.pint = {0, 4, 4};
  t.fd = {0, 1, 0};
  t.isc = {0, 0};
  const support::outcome p = support::run([&] { scanopy::write_diffuse(t, 1, false); });
  EXPECT_EQ(p.out.find("pints are zero"), std::string::npos);
  EXPECT_EQ(read_file("vfsc.dat"), "        0 \r\n \r\n");
}

// A sky fraction that the fd file would hold above 1 (fluxeq refuses it)
// ends the run before any file is removed or written, naming the file, the
// facet, its side and polygon, and that no cause of it is known. The float
// just above 1 is written 0.10000001E+01 and stops as well; 1 itself passes,
// and so does any value with "case0", which writes no fd file.
TEST(DiffuseOutputs, SkyFractionAboveOneAsWrittenStopsBeforeAnyFile) {
  const std::string plain =
      " is out of range (0 to 1): the pictures counted more sky for the facet than its pixel total, which "
      "points to a fault: report it with the scene";
  const struct {
    std::int32_t ndir;
    bool case0;
    std::vector<float> pint, fd;  // facets 1..4
    std::string err;              // empty: the files are written
  } cases[] = {
      {0,
       false,
       {100, 100, 100, 100},
       {101, 0, 25, 0},
       "fd.dat not written: the sky fraction 1.01 of facet 1 (side 1 of polygon 1)" + plain},
      {7,
       false,
       {100, 8388608, 100, 8388608},
       {50, 0, 25, 8388609},
       "fd 7.dat not written: the sky fraction 1.0000001 of facet 4 (side 2 of polygon 2)" + plain},
      {0, false, {100, 8388608, 100, 100}, {50, 8388608, 25, 0}, ""},
      {0, true, {100, 100, 100, 100}, {101, 0, 25, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    workdir w;
    write_file("fd.dat", "earlier run\r\n");
    state::sharedef s = two_polygons();
    s.ndir = c.ndir;
    s.pint.assign({0.0f});
    s.pint.insert(s.pint.end(), c.pint.begin(), c.pint.end());
    s.fd.assign({0.0f});
    s.fd.insert(s.fd.end(), c.fd.begin(), c.fd.end());
    // two solid polygons
    s.plai = s.pr = s.ph = {0, 0, 0};
    const support::outcome o = support::run([&] { scanopy::write_diffuse(s, 2, c.case0); });
    if (c.err.empty()) {
      ASSERT_FALSE(o.end) << o.end->message;
      EXPECT_TRUE(std::filesystem::exists("pint.dat"));
      continue;
    }
    if (!o.end) {
      ADD_FAILURE() << "the run did not end";
      continue;
    }
    EXPECT_EQ(o.end->status, 1);
    EXPECT_EQ(o.end->message, c.err);
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"fd.dat"});
    EXPECT_EQ(read_file("fd.dat"), "earlier run\r\n");
  }
}

// What a view-factor run removes of an earlier run before it computes: with
// every direction the marks, the outputs and every table file "table1.*" to
// "table3.*" (dumps and merged table); with a direction selector the marks,
// the fd files of all directions and of its own, and the dumps alone. Files
// of other names stay.
TEST(DiffuseOutputs, EarlierRunIsClearedByTheFilesItsRunWouldReadAsItsOwn) {
  const std::vector<std::string> tables{"table1.001", "table2.001", "table3.001",  "table1.002",
                                        "table2.002", "table3.002", "table3.1000", "table1.000",
                                        "table2.000", "table3.000"};
  const std::vector<std::string> others{"fileno.dat", "vfnum.dat", "fd.dat",  "fd 7.dat",
                                        "pint.dat",   "vfsc.dat",  "poly.in", "fd.dat.tmp"};
  const std::set<std::string> merged{"table1.000", "table2.000", "table3.000", "vfnum.dat",
                                     "pint.dat",   "vfsc.dat",   "poly.in"};
  std::set<std::string> merged_fd = merged;
  merged_fd.insert("fd 7.dat");
  const struct {
    std::int32_t ndir;
    bool case0;
    std::set<std::string> kept;
  } cases[] = {
      {0, false, {"fd 7.dat", "poly.in"}},
      {0, true, {"fd.dat", "fd.dat.tmp", "fd 7.dat", "poly.in"}},
      {7, false, merged},
      {7, true, merged_fd},
  };
  ASSERT_EQ(fileops::working_name("fd.dat"), "fd.dat.tmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ndir " << c.ndir << (c.case0 ? " case0" : ""));
    workdir w;
    for (const std::vector<std::string>* names : {&tables, &others})
      for (const std::string& name : *names) write_file(name, "earlier run");
    scanopy::clear_earlier_run(c.ndir, c.case0);
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) left.insert(e.path().filename().string());
    EXPECT_EQ(left, c.kept);
  }
}

}  // namespace
