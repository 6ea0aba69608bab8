// Sunlit counts of a finished sun picture, the sunlit-fraction files and
// their reader, and the view-to-sun pixel map.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/viewing.hpp"
#include "porous/pxpy.hpp"
#include "porous/sunlit.hpp"
#include "support/scratch.hpp"

namespace {

using support::run;

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// A picture of side m with n polygons: every per-polygon and per-facet array
// sized, polygons solid, horizontal and facing up.
std::unique_ptr<state::sharedef> picture(std::int32_t n, std::int32_t m) {
  auto s = std::make_unique<state::sharedef>();
  s->mxpic = s->mypic = m;
  s->pic.assign(state::image_size(m, m), 0);
  s->pic2.assign(state::image_size(m, m), 0);
  s->pic_sub.assign(state::image_size(m, m), 0);
  const auto facets = static_cast<std::size_t>(2 * n + 1);
  const auto polys = static_cast<std::size_t>(n + 1);
  s->irea.assign(facets, 0);
  s->irea2.assign(facets, 0);
  s->pint.assign(facets, 0.0f);
  s->pnorm.assign(polys, {0.0f, 0.0f, 1.0f});
  s->plai.assign(polys, 0.0f);
  s->ph.assign(polys, 0.0f);
  s->plsize.assign(polys, 0.0f);
  s->fsign.assign(polys, 1);
  s->ind.assign(polys, 0);
  s->nlist.assign(4 * polys + 1, 1);
  for (std::int32_t k = 1; k <= n; ++k) {
    s->ind[k] = 4 * k;
    s->nlist[4 * k] = 4;
  }
  s->nmaxnumleaf = 50;
  return s;
}

void paint(state::sharedef& s, std::int32_t x, std::int32_t y, std::int32_t id, std::int16_t code = 0) {
  s.pic[state::pixel(s.mxpic, x, y)] = id;
  s.pic_sub[state::pixel(s.mxpic, x, y)] = code;
}

class SunlitCounts : public support::scratch_dir_test {};

TEST_F(SunlitCounts, SolidPolygonsCountedOnTheSideTowardTheSun) {
  const float sun[3] = {0.0f, 0.0f, 1.0f};
  auto s = picture(3, 6);
  s->pnorm[2] = {0.0f, 0.0f, -1.0f};  // polygon 2 faces away from the sun
  s->plai[3] = 0.95f;                 // counted as solid
  for (std::int32_t x = 1; x <= 4; ++x) paint(*s, x, 1, x % 2 == 0 ? 1 : -1);
  for (std::int32_t x = 1; x <= 3; ++x) paint(*s, x, 2, -2);
  paint(*s, 5, 5, 3);
  paint(*s, 6, 6, 3);
  // row 0 and column 0 are never counted; replica ids and empty pixels are ignored
  paint(*s, 0, 3, 1);
  paint(*s, 3, 0, 1);
  paint(*s, 4, 4, 4);
  paint(*s, 5, 4, -6);
  s->irea[1] = 99;  // cleared at entry

  const auto r = run([&] { porous::hist_for_irad(*s, 3, sun); });
  ASSERT_FALSE(r.end);
  EXPECT_EQ(r.out, "     >>subcos done for hist_for_irad\n");
  const std::int32_t want_irea[] = {0, 4, 0, 2, 4, 0, 2};
  const std::int32_t want_irea2[] = {0, 0, 3, 0, 0, 3, 0};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(s->irea[i], want_irea[i]) << "facet " << i;
    EXPECT_EQ(s->irea2[i], want_irea2[i]) << "facet " << i;
  }
  // no porous polygon, no record
  EXPECT_EQ(slurp("subdarea.dat"), "");
  EXPECT_FALSE(std::filesystem::exists("subdarea0.dat"));

  // a single selected polygon: only it gets its second halves, the file is subdarea0.dat
  s->polyidtodraw = 2;
  ASSERT_FALSE(run([&] { porous::hist_for_irad(*s, 3, sun); }).end);
  EXPECT_EQ(s->irea[1], 4);
  EXPECT_EQ(s->irea[4], 0);
  EXPECT_EQ(s->irea2[5], 3);
  EXPECT_EQ(slurp("subdarea0.dat"), "");
}

// ---------------------------------------------------------------- reader

class SubdareaReader : public support::scratch_dir_test {};

TEST_F(SubdareaReader, MissingFileWarnsAndLeavesZeroTables) {
  struct Case {
    std::int32_t which;
    const char* line;
  };
  const Case cases[] = {{0, " WARNING: subdarea0.dat is missing\n"},
                        {1, " WARNING: subdarea.dat is missing\n"},
                        {7, " WARNING: subdarea.dat is missing\n"}};
  put("subdarea.dat", "  1  1\r\n0.5000 0.5000 \r\n");  // which = 0 does not read it
  for (const Case& c : cases) {
    if (c.which != 0) std::filesystem::remove("subdarea.dat");
    state::real_table f;
    f.allocate(2, 2);
    f(1, 1) = 9.0f;
    std::vector<std::int16_t> nn{5, 5, 5};
    const auto r = run([&] { porous::read_subdarea(f, c.which, nn, 4, 3); });
    ASSERT_FALSE(r.end);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(f.rows, 4);
    EXPECT_EQ(f.cols, 3);
    for (const float v : f.v) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(nn, (std::vector<std::int16_t>{0, 0, 0, 0}));
  }
}

TEST_F(SubdareaReader, RecordsFiledByPolygonMeanDropped) {
  // the values of a record may run over several records; LF or CR LF ends
  put("subdarea.dat",
      "  2  3\r\n0.9000 0.1000 0.2000 \r\n0.3000 \r\n"
      "  4  0\n0.0000 \n"
      "  1  1\r\n0.4000 0.8000 \r\n");
  state::real_table f;
  std::vector<std::int16_t> nn;
  ASSERT_FALSE(run([&] { porous::read_subdarea(f, 1, nn, 5, 4); }).end);
  EXPECT_EQ(nn, (std::vector<std::int16_t>{0, 1, 3, 0, 0}));
  EXPECT_FLOAT_EQ(f(1, 2), 0.1f);
  EXPECT_FLOAT_EQ(f(2, 2), 0.2f);
  EXPECT_FLOAT_EQ(f(3, 2), 0.3f);
  EXPECT_FLOAT_EQ(f(1, 1), 0.8f);
  EXPECT_EQ(f(4, 2), 0.0f);
  EXPECT_EQ(f(1, 4), 0.0f);
}

TEST_F(SubdareaReader, RecordOutsideTheTablesStops) {
  const char* bad[] = {"  5  1\r\n0.1 0.2 \r\n",   // polygon beyond jjc
                       "  0  1\r\n0.1 0.2 \r\n",   // polygon 0
                       "  2  6\r\n0.1 0.2 0.3 0.4 0.5 0.6 0.7 \r\n",  // more values than rows
                       "  2 -1\r\n0.1 \r\n"};
  for (const char* text : bad) {
    put("subdarea0.dat", text);
    state::real_table f;
    std::vector<std::int16_t> nn;
    const auto r = run([&] { porous::read_subdarea(f, 0, nn, 5, 4); });
    ASSERT_TRUE(r.end) << text;
    EXPECT_EQ(r.end->status, 1);
    EXPECT_NE(r.end->message.find("subdarea0.dat"), std::string::npos) << r.end->message;
  }
}

// ---------------------------------------------------------------- view-to-sun pixel map

TEST(PixelMap, SameDirectionGivesTheIdentity) {
  float xh[3], yh[3], zh[3];
  viewing::view2(0.4f, 0.7f, xh, yh, zh);
  const float centre[3] = {0.2f, -0.1f, 0.3f};
  const float corner[3][3] = {{1.0f, 2.0f, 0.5f}, {3.0f, 2.0f, 0.1f}, {1.0f, 5.0f, 0.3f}};
  double pt[3][2], vec[3][3];
  for (int k = 0; k < 3; ++k) {
    float u = 0.0f, v = 0.0f;
    viewing::look(centre, corner[k], xh, yh, u, v);
    pt[k][0] = u;
    pt[k][1] = v;
  }
  porous::dvdiff(vec[0], corner[0], centre);
  porous::dvdiff(vec[1], corner[1], corner[0]);
  porous::dvdiff(vec[2], corner[2], corner[0]);
  porous::pixel_map m;
  m.allocate(2, 3);
  const float det = porous::create_pxpy(3, 2, m, pt, vec, xh, yh, 10.0f, 100.0f, 10.0f, 120.0f);
  EXPECT_GT(det, 1.0f);
  EXPECT_NEAR(m.px1(2, 3), 1.0f, 1e-4f);
  EXPECT_NEAR(m.py2(2, 3), 1.0f, 1e-4f);
  EXPECT_NEAR(m.px2(2, 3), 0.0f, 1e-4f);
  EXPECT_NEAR(m.py1(2, 3), 0.0f, 1e-4f);
  EXPECT_NEAR(m.px0(2, 3), 0.0f, 1e-2f);
  EXPECT_NEAR(m.py0(2, 3), 0.0f, 1e-2f);
  EXPECT_EQ(m.xsp[m.at(2, 3)], 1);
  EXPECT_EQ(m.ysp[m.at(2, 3)], 1);
  EXPECT_EQ(m.px1(1, 3), 0.0f);  // other entries untouched
}

TEST(PixelMap, StepsAndDegenerateCorners) {
  // corners (0,0), (1,0), (0,1) in the view plane: the sun-plane columns of
  // vec are the map's slopes, so each step is the mean of |g2| and |g3|
  const double pt[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  const float xhs[3] = {1, 0, 0}, yhs[3] = {0, 1, 0};
  struct Case {
    double slope;
    std::int8_t step;  // 7: the table keeps its earlier value
  };
  const Case cases[] = {{0.5, 1}, {0.1, 0}, {0.05, 0}, {3.7, 3}, {9.9, 9}, {10.0, 7}, {12.0, 7}};
  for (const Case& c : cases) {
    const double vec[3][3] = {{0, 0, 0}, {c.slope, c.slope, 0}, {c.slope, c.slope, 0}};
    porous::pixel_map m;
    m.allocate(1, 1);
    m.xsp[0] = m.ysp[0] = 7;
    EXPECT_FLOAT_EQ(porous::create_pxpy(1, 1, m, pt, vec, xhs, yhs, 1, 0, 1, 0), 1.0f);
    EXPECT_EQ(m.xsp[0], c.step) << c.slope;
    EXPECT_EQ(m.ysp[0], c.step) << c.slope;
  }

  // collinear corners store nothing
  const double line[3][2] = {{0, 0}, {1, 1}, {2, 2}};
  const double vec[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  porous::pixel_map m;
  m.allocate(1, 1);
  m.px0(1, 1) = 5.0f;
  m.xsp[0] = 7;
  EXPECT_LT(porous::create_pxpy(1, 1, m, line, vec, xhs, yhs, 1, 0, 1, 0), 1e-5f);
  EXPECT_EQ(m.px0(1, 1), 5.0f);
  EXPECT_EQ(m.xsp[0], 7);
}

TEST(WholePolygonClassifier, ViewPixelsLitWhereTheSunPictureShowsThePolygon) {
  // a unit square seen and lit from the zenith: the map is the identity
  auto s = picture(2, 8);
  s->za.assign(9, {0.0f, 0.0f, 0.0f});
  s->za[1] = {0.0f, 0.0f, 0.0f};
  s->za[2] = {1.0f, 0.0f, 0.0f};
  s->za[3] = {1.0f, 1.0f, 0.0f};
  s->za[4] = {0.0f, 1.0f, 0.0f};
  s->zpoint.assign(9, 0);
  for (int i = 1; i <= 4; ++i) s->zpoint[i] = i;
  s->xvw = {0.5f, 0.5f, 0.0f};
  s->scalea = s->scaleb = 4.0f;
  s->offa = s->offb = 4.0f;
  s->nlist[8] = 2;  // polygon 2 has no pixels of its own
  // view picture: the square over columns 2..5, rows 2..5; the sun picture
  // shows it over columns 2..3, an occluder (polygon 2) over columns 4..5
  for (std::int32_t y = 2; y <= 5; ++y)
    for (std::int32_t x = 2; x <= 5; ++x) {
      s->pic[state::pixel(8, x, y)] = x % 2 == 0 ? 1 : -1;
      s->pic2[state::pixel(8, x, y)] = x <= 3 ? 1 : 2;
    }
  const auto r = run([&] { porous::hist2(*s, 2, 0.0f, 0.0f); });
  ASSERT_FALSE(r.end);
  // column 4 still finds the polygon in its 3 x 3 block, column 5 does not
  EXPECT_EQ(s->irea[1], 12);
  EXPECT_EQ(s->irea2[1], 4);
  EXPECT_EQ(s->irea[2] + s->irea2[2], 0);
  EXPECT_NE(r.out.find(" 12 4"), std::string::npos) << r.out;
}

}  // namespace
