/*
 * Checks the shared program record: what a fresh instance holds, and what set_start_values writes
 * over it. Also covered are the index helpers that turn pixel, padded-cell and table positions
 * into flat offsets, the porosity classes of isporous, the small readers and setters, the one-time
 * sub-leaf table, the z-buffer clear and the run-time line. Each test builds its own heap instance
 * through fresh or started, so no test sees values left by another.
 */
#include "state/shared_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The record is large (fixed tables): keep test instances on the heap.
std::unique_ptr<state::sharedef> fresh() { return std::make_unique<state::sharedef>(); }

// A record as it stands after start-up; tests that read or change ordinary fields begin from here.
std::unique_ptr<state::sharedef> started() {
  auto s = fresh();
  state::set_start_values(*s);
  return s;
}

}  // namespace

TEST(SharedState, ZeroAtProgramStartThenStartValues) {
  auto s = fresh();
  EXPECT_EQ(s->mxpic, 0);
  EXPECT_EQ(s->iseed, 0);
  EXPECT_FALSE(s->draw_picsub);
  EXPECT_EQ(s->viewfile, std::string(40, ' '));
  EXPECT_TRUE(s->pic.empty());
  EXPECT_FALSE(s->crsubleaf.allocated);

  // Fields are set away from their start values first, so each expectation below proves that
  // set_start_values overwrote them; run_time[0] is set but not checked afterwards.
  s->run_time = {9.0f, 1.0f, 2.0f, 3.0f};
  s->dospec = s->busemid = s->do_far = s->usegap = s->mustgap = s->mustsolid = true;
  s->reverse_project = true;
  s->ndir = 4;
  s->isbrf = s->ishole = 1;
  s->polyidtodraw = 3;
  state::set_start_values(*s);

  EXPECT_EQ(s->mxpic, 5000);
  EXPECT_EQ(s->mypic, 5000);
  EXPECT_EQ(s->nmaxnumleaf, 50);
  EXPECT_EQ(s->iseed, 7531012);
  EXPECT_EQ(s->max_dis, 100.0f);
  EXPECT_TRUE(s->draw_picsub);
  EXPECT_EQ(s->run_time[1], 0.0f);
  EXPECT_EQ(s->run_time[2], 0.0f);
  EXPECT_EQ(s->run_time[3], 0.0f);
  for (bool sw : {s->dospec, s->busemid, s->do_far, s->usegap, s->mustgap, s->mustsolid, s->reverse_project})
    EXPECT_FALSE(sw);
  EXPECT_EQ(s->ndir, 0);
  EXPECT_EQ(s->isbrf, 0);
  EXPECT_EQ(s->ishole, 0);
  EXPECT_EQ(s->polyidtodraw, 0);
  // The view file name is blank-padded to a fixed 40 characters: 13 of name, then 27 blanks.
  EXPECT_EQ(s->viewfile, "viewbidir.dat" + std::string(27, ' '));
  EXPECT_EQ(s->viewfile.size(), 40u);
}

TEST(SharedState, IndexHelpers) {
  // columns fastest; a non-square image catches swapped axes
  EXPECT_EQ(state::pixel(4, 0, 0), 0u);
  // Pixel (i, j) sits at j * (width + 1) + i, so a row holds width + 1 entries: (3, 2) on width 4
  // gives 2 * 5 + 3 = 13.
  EXPECT_EQ(state::pixel(4, 3, 2), 13u);
  EXPECT_EQ(state::pixel(4, 4, 3), 19u);
  // image_size counts (width + 1) * (height + 1) entries, for indices 0..width and 0..height: 5 *
  // 4 = 20, and 5001 squared for 5000.
  EXPECT_EQ(state::image_size(4, 3), 20u);
  EXPECT_EQ(state::image_size(5000, 5000), 25010001u);
  // pad_cell is 1-based, (i - 1) + (j - 1) * n, so (5, 5) on n = 5 is the last of 25 cells, offset
  // 24.
  EXPECT_EQ(state::pad_cell(5, 1, 1), 0u);
  EXPECT_EQ(state::pad_cell(5, 2, 1), 1u);
  EXPECT_EQ(state::pad_cell(5, 1, 2), 5u);
  EXPECT_EQ(state::pad_cell(5, 5, 5), 24u);

  state::real_table t;
  t.allocate(3, 2);
  ASSERT_EQ(t.v.size(), 6u);
  // real_table indices are 1-based with the first index fastest: (2, 1) is offset 1, and (3, 2) is
  // 2 + 1 * 3 = 5.
  t(2, 1) = 1.0f;
  t(3, 2) = 2.0f;
  EXPECT_EQ(t.v[1], 1.0f);  // rows fastest
  EXPECT_EQ(t.v[5], 2.0f);
}

TEST(SharedState, IsporousThresholds) {
  struct row {
    float lai;
    std::int32_t kind;
  };
  // The kind is 1 for lai in (0, 0.9), 0 for lai at or below 0 and for [0.9, 0.99], and 2 above
  // 0.99; nextafter probes each boundary from its other side.
  const row cases[] = {
      {0.0f, 0},   {0.05f, 1}, {0.5f, 1},  {std::nextafter(0.9f, 0.0f), 1},
      {0.9f, 0},   {0.95f, 0}, {0.99f, 0}, {std::nextafter(0.99f, 1.0f), 2},
      {0.991f, 2}, {3.0f, 2},  {-0.3f, 0}, {1e-30f, 1},
  };
  auto s = started();
  s->plai.assign(std::size(cases) + 1, 0.0f);  // polygons 1..n
  for (std::size_t k = 0; k < std::size(cases); ++k) s->plai[k + 1] = cases[k].lai;
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(state::isporous(*s, static_cast<std::int32_t>(k + 1)), cases[k].kind) << "plai = " << cases[k].lai;
}

TEST(SharedState, ReadersAndSetters) {
  auto s = started();
  s->plai = {0.0f, 0.1f, 0.7f};
  s->ph = {0.0f, 2.0f, 3.5f};
  s->plsize = {0.0f, 4.0f, 6.0f};
  s->fsign = {0, -3, 127};
  EXPECT_EQ(state::getlai(*s, 2), 0.7f);
  EXPECT_EQ(state::getht(*s, 1), 2.0f);
  EXPECT_EQ(state::getleafsize(*s, 2), 6.0f);
  EXPECT_EQ(state::get_fsign(*s, 1), -3);  // sign-extended
  EXPECT_EQ(state::get_fsign(*s, 2), 127);

  s->ntexture = -2;
  EXPECT_EQ(state::ishet(*s), -2);
  s->ntexture = 3;
  EXPECT_EQ(state::ishet(*s), 3);

  s->polyidtodraw = 17;
  // The polygon id comes back as a float.
  EXPECT_EQ(state::getdrawpolygon(*s), 17.0f);
  s->nmaxnumleaf = 2000;
  EXPECT_EQ(state::get_maxnumleaf(*s), 2000);

  s->usegap = true;
  s->mustgap = false;
  bool dogap = false, dogapall = true;
  // dogap follows usegap and dogapall follows mustgap, each overwriting the value the caller
  // passed in.
  state::get_gapoption(*s, dogap, dogapall);
  EXPECT_TRUE(dogap);
  EXPECT_FALSE(dogapall);

  state::set_picsub(*s, false);
  EXPECT_FALSE(s->draw_picsub);
  EXPECT_FALSE(state::get_drawsub(*s));
  state::set_picsub(*s, true);
  EXPECT_TRUE(state::get_drawsub(*s));

  state::set_reverse_project(*s, true);
  EXPECT_TRUE(s->reverse_project);
  state::set_reverse_project(*s, false);
  EXPECT_FALSE(s->reverse_project);
}

TEST(SharedState, AllocateSubleafOnceAndZeroFilled) {
  auto s = started();
  state::allocate_subleaf(*s, 50, 10);
  ASSERT_TRUE(s->crsubleaf.allocated);
  EXPECT_EQ(s->crsubleaf.rows, 50);
  EXPECT_EQ(s->crsubleaf.cols, 10);
  ASSERT_EQ(s->crsubleaf.v.size(), 500u);
  for (float x : s->crsubleaf.v) ASSERT_EQ(x, 0.0f);

  s->crsubleaf(7, 3) = 4.5f;
  EXPECT_EQ(state::get_subleaf(*s, 7, 3), 4.5f);
  // Column-major and 1-based: (7, 3) lands at 6 + 50 * 2.
  EXPECT_EQ(s->crsubleaf.v[6 + 50 * 2], 4.5f);

  // a second call changes nothing, whatever its bounds
  state::allocate_subleaf(*s, 2000, 10);
  EXPECT_EQ(s->crsubleaf.rows, 50);
  EXPECT_EQ(s->crsubleaf.v.size(), 500u);
  EXPECT_EQ(state::get_subleaf(*s, 7, 3), 4.5f);

  // after a release the next call allocates afresh
  s->crsubleaf.release();
  EXPECT_FALSE(s->crsubleaf.allocated);
  EXPECT_TRUE(s->crsubleaf.v.empty());
  state::allocate_subleaf(*s, 20, 4);
  EXPECT_EQ(s->crsubleaf.rows, 20);
  EXPECT_EQ(s->crsubleaf.cols, 4);
  // The fresh table is zero-filled, so the earlier 4.5 is gone.
  EXPECT_EQ(state::get_subleaf(*s, 7, 3), 0.0f);
}

TEST(SharedState, ClearZbufferLeavesRowAndColumnZero) {
  auto s = started();
  s->mxpic = 4;
  s->mypic = 3;
  // Every entry, row 0 and column 0 included, starts at 7 so that cells the clear leaves alone
  // stay visible.
  state::assign(s->zbuffer, state::image_size(4, 3), 7.0f);
  for (float z0 : {-9999.0f, 9999.0f}) {
    // Two clears with different values: the second must overwrite the first, and the border must
    // still hold 7.
    state::clear_zbuffer(*s, z0);
    for (std::int32_t j = 0; j <= 3; ++j)
      for (std::int32_t i = 0; i <= 4; ++i) {
        // Only pixels with both i and j from 1 upward are cleared; row 0 and column 0 keep their
        // earlier value.
        const float want = (i == 0 || j == 0) ? 7.0f : z0;
        EXPECT_EQ(state::get_zbuffer(*s, i, j), want) << "pixel " << i << "," << j;
        EXPECT_EQ(s->zbuffer[state::pixel(4, i, j)], want);
      }
  }
}

TEST(SharedState, PrinttimeOneFreeFormatLine) {
  auto s = started();
  s->run_time = {0.0f, 1.5f, 2.25f, 0.125f};
  testing::internal::CaptureStdout();
  state::printtime(*s);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // run_time entries 1 to 3 are printed in free format, and run_time[0] not at all.
  EXPECT_EQ(out, " addq= 1.5 list= 2.25 0.125\n");
}
