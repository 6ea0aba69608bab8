#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chain/program_end.hpp"
#include "foundation/geometry.hpp"
#include "porous/base_tables.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using porous::basescene_row;
using porous::basescene_table;
using support::outcome;
using support::run;

void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string text_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BaseSceneTables : public support::scratch_dir_test {};

// A read that went through (err empty) or stopped with status 1 and err.
void expect_read(const outcome& o, const std::string& err) {
  if (err.empty()) {
    EXPECT_FALSE(o.end) << o.end->message;
    return;
  }
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(o.end->message, err);
}

// The view directions of a run, given in degrees, held in radians from index 1.
struct run_views {
  std::vector<float> zen{0.0f}, azim{0.0f};
  explicit run_views(const std::vector<std::pair<float, float>>& degrees) {
    for (const auto& [z, a] : degrees) {
      zen.push_back(math::rad(z));
      azim.push_back(math::rad(a));
    }
  }
  porous::view_directions views() const { return {"viewbidir.dat", zen, azim}; }
};

// Values with at most four significant digits come back exactly through E13.4.
const std::vector<basescene_row> three_rows = {
    {0.0f, 0.0f, {0.5f, 0.25f, 0.25f, 0.75f, 0.125f}},
    {30.0f, 90.0f, {0.375f, 0.125f, 0.5f, 0.625f, 0.0f}},
    {60.0f, -180.0f, {0.0625f, 0.0f, 0.9375f, 0.0f, 0.3125f}},
};

}  // namespace

TEST(BaseSceneNames, TwoDigitCategoryNumbers) {
  const struct {
    std::int32_t g;
    const char* name;
  } cases[] = {
      {1, "leaf_view01.dat"}, {7, "leaf_view07.dat"}, {12, "leaf_view12.dat"}, {99, "leaf_view99.dat"}};
  for (const auto& c : cases) EXPECT_EQ(porous::table_name(c.g), c.name);
  for (const std::int32_t g : {0, 100, -3}) {
    const outcome o = run([&] { porous::table_name(g); });
    ASSERT_TRUE(o.end) << g;
    EXPECT_EQ(o.end->status, 1);
  }
}

TEST_F(BaseSceneTables, WrittenLayoutByteForByte) {
  porous::write_basescene(7, three_rows);
  EXPECT_EQ(text_of("leaf_view07.dat"),
            "   3 directions\r\n"
            " zen  azim (frac up,down,shd) delta_sun(up,down)\r\n"
            "  0.00    0.00   0.5000E+00   0.2500E+00   0.2500E+00   0.7500E+00   0.1250E+00\r\n"
            " 30.00   90.00   0.3750E+00   0.1250E+00   0.5000E+00   0.6250E+00   0.0000E+00\r\n"
            " 60.00  ******   0.6250E-01   0.0000E+00   0.9375E+00   0.0000E+00   0.3125E+00\r\n");
  // only the table itself is left, no scratch copy
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"leaf_view07.dat"});

  // a base run of a view file without directions: the two header records
  porous::write_basescene(12, {});
  EXPECT_EQ(text_of("leaf_view12.dat"),
            "   0 directions\r\n zen  azim (frac up,down,shd) delta_sun(up,down)\r\n");
}

TEST_F(BaseSceneTables, WrittenTablesReadBackByCategoryAndPosition) {
  porous::write_basescene(7, three_rows);
  std::vector<basescene_row> other = three_rows;
  for (auto& r : other) r.v[4] = 0.5f;
  porous::write_basescene(12, other);

  const run_views views({{0, 0}, {30, 90}, {60, -180}});
  for (const std::int32_t nnview : {3, 2}) {  // all rows, then only the first rows by position
    SCOPED_TRACE(nnview);
    basescene_table t;
    const outcome o = run([&] { porous::read_basescenes(t, nnview, 13, views.views()); });
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_EQ(o.out, "");
    ASSERT_EQ(t.v.size(), static_cast<std::size_t>(5 * 13 * nnview));
    for (std::int32_t d = 1; d <= nnview; ++d) {
      const auto& row = three_rows[static_cast<std::size_t>(d - 1)];
      for (std::int32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(t(i, 7, d), row.v[static_cast<std::size_t>(i - 1)]) << i << " " << d;
        EXPECT_EQ(t(i, 12, d), i == 5 ? 0.5f : row.v[static_cast<std::size_t>(i - 1)]) << i << " " << d;
      }
      // every category without a table: a layer seen wholly sunlit on side 1
      for (const std::int32_t g : {1, 6, 8, 11, 13})
        for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(t(i, g, d), i == 1 ? 1.0f : 0.0f) << g;
    }
  }
}

// The reflectance run reads the tables of the categories of its porous
// crowns alone: the table of another category, even one made for another
// view file, is not read, and its category takes the row of one without a
// table.
TEST_F(BaseSceneTables, OnlyTheTablesOfTheCategoriesAskedForAreRead) {
  porous::write_basescene(7, three_rows);
  const std::vector<basescene_row> other_file{three_rows[2]};
  porous::write_basescene(3, other_file);
  const run_views views({{0, 0}, {30, 90}, {60, -180}});
  basescene_table t;
  const std::vector<std::int32_t> crowns{7};
  const outcome o = run([&] { porous::read_basescenes(t, 3, 7, views.views(), crowns); });
  ASSERT_FALSE(o.end) << o.end->message;
  for (std::int32_t d = 1; d <= 3; ++d)
    for (std::int32_t i = 1; i <= 5; ++i) {
      EXPECT_EQ(t(i, 7, d), three_rows[static_cast<std::size_t>(d - 1)].v[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(t(i, 3, d), i == 1 ? 1.0f : 0.0f) << i << " " << d;
    }
  // asked for, it stops the run
  const std::vector<std::int32_t> both{3, 7};
  const outcome all = run([&] { porous::read_basescenes(t, 3, 7, views.views(), both); });
  ASSERT_TRUE(all.end);
  EXPECT_EQ(all.end->status, 1);
}

TEST_F(BaseSceneTables, TableOfNoDirectionsIsReadAsMissingWithAWarning) {
  porous::write_basescene(2, {});
  porous::write_basescene(1, three_rows);
  basescene_table t;
  const run_views views({{0, 0}, {30, 90}});
  const outcome o = run([&] { porous::read_basescenes(t, 2, 2, views.views()); });
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_NE(o.out.find("leaf_view02.dat"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("leaf_view01.dat"), std::string::npos) << o.out;
  for (std::int32_t d = 1; d <= 2; ++d) {
    EXPECT_EQ(t(1, 2, d), 1.0f);
    for (std::int32_t i = 2; i <= 5; ++i) EXPECT_EQ(t(i, 2, d), 0.0f);
    EXPECT_EQ(t(3, 1, d), three_rows[static_cast<std::size_t>(d - 1)].v[2]);
  }
}

// A table of fewer rows than the run's directions was made for another view
// file; a record of more or fewer values than its layout is damaged; a word
// where a number belongs is unreadable. Each names the file.
TEST_F(BaseSceneTables, ShortOrUnreadableTablesFailNamingTheFile) {
  const std::string two_rows = " zen\r\n  0.00    0.00 1 0 0 0 0\r\n 10.00    0.00 1 0 0 0 0\r\n";
  const std::string short_table =
      "leaf_view03.dat holds 2 direction records, but viewbidir.dat lists 3 directions: the table was made "
      "for another view file; run scanopy base -size N -file viewbidir.dat again (N the resolution of the "
      "chain)";
  const std::string damaged =
      ": the file is damaged or belongs to another run; run scanopy base -size N again (N the resolution of "
      "the chain)";
  const struct {
    const char* what;
    std::string text;
    std::int32_t nnview;
    int status;
    std::string message;  // with status 255: a part of it
  } cases[] = {
      // two rows for a view file of three directions
      {"short", "   2 directions\r\n" + two_rows, 3, 1, short_table},
      // record 1 says three, the rows stop at two
      {"count", "   3 directions\r\n" + two_rows, 3, 1, short_table},
      {"blank records after the rows", "   2 directions\r\n" + two_rows + " \r\n\r\n", 3, 1, short_table},
      {"a blank inside a number", "   1 directions\r\n zen\r\n  0.00    0.00 1 0 0 0 0 0\r\n", 1, 1,
       "leaf_view03.dat record 3 holds more than the 7 values of its layout (\"0\" follows)" + damaged},
      {"a value missing", "   2 directions\r\n zen\r\n  0.00    0.00 1 0 0 0\r\n 10.00    0.00 1 0 0 0 0\r\n",
       1, 1, "leaf_view03.dat record 3 holds 6 of the 7 values of its layout" + damaged},
      {"text", "   1 directions\r\n zen\r\n  0.00    0.00 1 0 none 0 0\r\n", 1, 255, "leaf_view03.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("leaf_view03.dat", c.text);
    basescene_table t;
    const run_views views({{0, 0}, {10, 0}, {20, 0}});
    const outcome o = run([&] { porous::read_basescenes(t, c.nnview, 3, views.views()); }, chain::advised);
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, c.status);
    if (c.status == 1)
      EXPECT_EQ(o.end->message, c.message);
    else
      EXPECT_NE(o.end->message.find(c.message), std::string::npos) << o.end->message;
  }
}

// The three shares of a row split one pixel total: each lies in 0..1 and
// their sum differs from 1 only by the rounding of three four-digit values.
TEST_F(BaseSceneTables, SharesOfARowSumToOne) {
  const std::string again =
      ": the file is damaged; run scanopy base -size N again (N the resolution of the chain)";
  const std::string range = " in record 3 is out of range (0.99984 to 1.00016)" + again;
  const struct {
    const char* row;
    std::string err;  // empty: accepted
  } cases[] = {
      {"0.5000E+00 0.0000E+00 0.5000E+00", ""},
      // 1/3 each, and 1/6, 1/6, 2/3, as four digits print them
      {"0.3333E+00 0.3333E+00 0.3333E+00", ""},
      {"0.1667E+00 0.1667E+00 0.6667E+00", ""},
      // sums that no row of shares rounded to four digits gives
      {"0.3334E+00 0.3334E+00 0.3334E+00", "leaf_view03.dat: frac up + frac down + shd 1.0002" + range},
      {"0.6000E+01 0.3000E-01 0.3000E-01", "leaf_view03.dat: frac up 6 in record 3 is out of range (0 to 1)" + again},
      {"0.6000E-01 0.3000E-01 0.3000E-01", "leaf_view03.dat: frac up + frac down + shd 0.12" + range},
      {"0.6000E+00 0.6000E+00 0.0000E+00", "leaf_view03.dat: frac up + frac down + shd 1.2" + range},
      {"0.5000E+00 0.0000E+00 1.2000E+00", "leaf_view03.dat: shd 1.2 in record 3 is out of range (0 to 1)" + again},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    put("leaf_view03.dat", std::string("   1 directions\r\n zen\r\n  0.00    0.00 ") + c.row + " 0 0\r\n");
    basescene_table t;
    const run_views views({{0, 0}});
    const outcome o = run([&] { porous::read_basescenes(t, 1, 3, views.views()); });
    expect_read(o, c.err);
  }
}

// Rows are matched to the run's directions by position: a row whose angle
// differs from its direction's by more than 0.01 degree belongs to a table of
// another view file, and the run stops naming both files; a field that
// F6.2 could not print is not compared.
TEST_F(BaseSceneTables, RowsOfAnotherViewFileStop) {
  porous::write_basescene(7, three_rows);  // 0 0, 30 90, 60 ******
  const struct {
    const char* what;
    std::vector<std::pair<float, float>> views;
    const char* err;  // empty: accepted
  } cases[] = {
      {"the same directions", {{0, 0}, {30, 90}, {60, -180}}, ""},
      {"within 0.01 degree", {{-0.005f, 0.008f}, {30.008f, 89.992f}, {60.004f, 0}}, ""},
      {"an azimuth of asterisks is not compared", {{0, 0}, {30, 90}, {60, 45}}, ""},
      {"another zenith of the same count",
       {{0, 0}, {40, 90}, {60, -180}},
       "leaf_view07.dat record 4 holds direction 2 at zenith 30.00, azimuth 90.00, but direction 2 of "
       "viewbidir.dat is at zenith 40.00, azimuth 90.00: the table was made for another view file; run "
       "scanopy base -size N -file viewbidir.dat again (N the resolution of the chain)"},
      {"an azimuth 0.02 off",
       {{0, 0}, {30, 90.02f}, {60, -180}},
       "leaf_view07.dat record 4 holds direction 2 at zenith 30.00, azimuth 90.00, but direction 2 of "
       "viewbidir.dat is at zenith 30.00, azimuth 90.02: the table was made for another view file; run "
       "scanopy base -size N -file viewbidir.dat again (N the resolution of the chain)"},
      {"the first row",
       {{10, 0}, {30, 90}, {60, -180}},
       "leaf_view07.dat record 3 holds direction 1 at zenith 0.00, azimuth 0.00, but direction 1 of "
       "viewbidir.dat is at zenith 10.00, azimuth 0.00: the table was made for another view file; run "
       "scanopy base -size N -file viewbidir.dat again (N the resolution of the chain)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run_views views(c.views);
    basescene_table t;
    const outcome o = run([&] { porous::read_basescenes(t, 3, 7, views.views()); });
    expect_read(o, c.err);
  }
  // the base run of the record, with the view file of this run in place of its own
  put("runwords.dat", " base-tables finite scanopy base -size 300 -file other.dat -sza 40\r\n");
  {
    const run_views views({{0, 0}, {40, 90}, {60, -180}});
    basescene_table t;
    const outcome o = run([&] { porous::read_basescenes(t, 3, 7, views.views()); });
    ASSERT_TRUE(o.end);
    EXPECT_TRUE(
        o.end->message.ends_with("the table was made for another view file; run scanopy base -size 300 -sza "
                                 "40 -file viewbidir.dat again"))
        << o.end->message;
  }
  // an angle that is neither a number nor asterisks is unreadable
  put("leaf_view07.dat", "   1 directions\r\n zen\r\n  0.00    east 1 0 0 0 0\r\n");
  basescene_table t;
  const run_views one({{0, 0}});
  const outcome o = run([&] { porous::read_basescenes(t, 1, 7, one.views()); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 255);
  EXPECT_NE(o.end->message.find("leaf_view07.dat"), std::string::npos) << o.end->message;
}
