// Physical checks of the whole chain: scanopy (view factors and direct sun),
// tabjoin and fluxeq run one after another in one working directory, and the
// results are checked against physics rather than against themselves:
// - energy balance: what the scene absorbs plus what leaves it toward the sky
//   equals the irradiance on the ground area of the tile;
// - reciprocity of the merged view factors, A_i F_ij = A_j F_ji;
// - the view factor between two parallel unit squares one unit apart against
//   its analytic value 0.1998, and their sky fractions: each face gets the
//   sky that it faces;
// - an infinite row of walls: both faces of a wall see the same sky, and
//   every facet's sky, pair and self-view pixels make up its pixel total;
// - an opaque plate facing down over soil under diffuse sky: its upper face
//   reflects the sky, its lower face only what the soil sends;
// - a black scene scatters nothing and absorbs what it intercepts;
// - a trunk object takes the same direct sun whether two of its faces stand
//   edge-on to the sun or not, and the tile no more than the beam;
// - a trunk object and a crown over it, and a trunk object standing in a
//   leaf layer, take the direct sun of the same scene written out as solid
//   polygons;
// - no element of a porous object is more than wholly sunlit where crowns
//   overlap each other and the trunks;
// - crowns, leaf layers and trunk objects absorb, band by band, what the
//   same scene written out as solid polygons absorbs.
// The validation table of docs/accuracy.md quotes the values these tests measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scanopy_e2e;

// Whitespace-separated fields of every record of a text file from record
// `skip` + 1 on (records of blanks only are passed over).
std::vector<std::vector<std::string>> fields(const std::string& text, std::size_t skip) {
  std::vector<std::vector<std::string>> rows;
  std::size_t k = 0;
  for (const std::string& line : lines_of(text)) {
    if (k++ < skip) continue;
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (!f.empty()) rows.push_back(f);
  }
  return rows;
}
double num(const std::string& s) { return std::stod(s); }

// The scene as the tests need it: tile size, polygon areas, computed here from
// "poly.in" itself (triangles by the cross product, quadrilaterals as two).
struct scene {
  double dx = 0, dy = 0;
  std::vector<double> area;  // [p], p = 0..N-1
  std::vector<double> plai;  // [p]: the leaf area index of the header
};
scene read_scene(const std::string& text) {
  std::istringstream in(text);
  scene s;
  int n = 0;
  in >> s.dx >> s.dy >> n;
  for (int p = 0; p < n; ++p) {
    int nl = 0;
    in >> nl;
    std::string value;
    for (int k = 0; k < 13; ++k) {
      in >> value;
      if (k == 7) s.plai.push_back(std::stod(value));
    }
    std::vector<std::array<double, 3>> v(static_cast<std::size_t>(nl));
    for (auto& c : v) in >> c[0] >> c[1] >> c[2];
    auto tri = [](const auto& a, const auto& b, const auto& c) {
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
                   z = u[0] * w[1] - u[1] * w[0];
      return 0.5 * std::sqrt(x * x + y * y + z * z);
    };
    s.area.push_back(tri(v[0], v[1], v[2]) + (nl == 4 ? tri(v[0], v[2], v[3]) : 0.0));
  }
  return s;
}

// Per facet (block numbering: side 1 of polygon p at p, side 2 at N + p): the
// sky fraction and pixel total of "fd.dat", the direct-sun factor and lit
// fraction of "darea.dat" when a solar-direct run wrote it.
struct facets {
  std::vector<double> fd, pint, darea, lit;
};
// The direct-sun columns of "darea.dat" alone, for a run without view factors.
facets read_facets_darea(const rundir& d, std::size_t n) {
  facets f;
  const auto dar = fields(d.get("darea.dat"), 4);
  for (std::size_t k = 0; k < 2 * n && k < dar.size(); ++k) {
    f.darea.push_back(num(dar.at(k).at(1)));
    f.lit.push_back(num(dar.at(k).at(2)));
  }
  return f;
}

facets read_facets(const rundir& d, std::size_t n) {
  facets f;
  const auto fdr = fields(d.get("fd.dat"), 4);
  const auto dar = d.has("darea.dat") ? fields(d.get("darea.dat"), 4) : decltype(fdr){};
  for (std::size_t k = 0; k < 2 * n; ++k) {
    f.fd.push_back(num(fdr.at(k).at(1)));
    f.pint.push_back(num(fdr.at(k).at(2)));
    if (dar.empty()) continue;
    f.darea.push_back(num(dar.at(k).at(1)));
    f.lit.push_back(num(dar.at(k).at(2)));
  }
  return f;
}

// Runs the chain in d: view factors and direct sun of the infinite scene, the
// merge, the solver.
void run_chain(const rundir& d, const std::string& size) {
  for (const std::string& words : {"inf -size " + size, "inf spec -size " + size}) {
    const run_result r = d.run("scanopy", words);
    ASSERT_EQ(r.status, 0) << words << "\n" << r.err;
  }
  const run_result merge = d.run("tabjoin", "");
  ASSERT_EQ(merge.status, 0) << merge.err;
  const run_result solve = d.run("fluxeq", "");
  ASSERT_EQ(solve.status, 0) << solve.err;
}

void put_example(const rundir& d, const std::string& name, int directions) {
  put_example(d, name);
  // fewer directions than the example's own: the test stays quick
  d.put("ref.in", with_record(d.get("ref.in"), 2, std::to_string(directions) + "\r"));
}

struct balance {
  double incident, absorbed, escaped;
};

// Per band: the irradiance on the tile's ground area, the radiation absorbed
// by all polygons (sunlit part on the lit share of each polygon, shaded part
// on the rest, per unit area times area) and the radiation leaving the
// facets toward the sky (mean radiosity times area times sky fraction).
std::vector<balance> energy(const rundir& d) {
  const scene sc = read_scene(d.get("poly.in"));
  const std::size_t n = sc.area.size();
  const facets f = read_facets(d, n);
  const std::vector<std::string> ref = lines_of(d.get("ref.in"));
  std::istringstream totals(ref[3]);
  std::vector<double> total;
  for (double t; totals >> t;) total.push_back(t);
  const std::size_t nb = total.size();
  const auto ab = fields(d.get("absorb.dat"), 2);
  const auto rad = fields(d.get("radflux.dat"), 2);
  std::vector<balance> out;
  for (std::size_t b = 0; b < nb; ++b) {
    balance e{total[b] * sc.dx * sc.dy, 0, 0};
    for (std::size_t p = 0; p < n; ++p) {
      const double perc = std::min(1.0, f.lit[p] + f.lit[n + p]);  // the solver's lit share
      e.absorbed += ((1 - perc) * num(ab[p][2 + 2 * b]) + perc * num(ab[p][1 + 2 * b])) * sc.area[p];
      for (std::size_t side = 0; side < 2; ++side) {
        const auto& r = rad[2 * p + side];
        const double mean = perc * num(r[1 + b]) + (1 - perc) * num(r[1 + nb + b]);
        e.escaped += mean * sc.area[p] * f.fd[side * n + p];
      }
    }
    out.push_back(e);
  }
  return out;
}

// The merged table as a map (viewing facet, seen facet) -> pixel count, facets
// in block numbering from 0.
std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> merged_table(const rundir& d, std::int64_t n) {
  auto ints = [&](const std::string& name) {
    const std::string bytes = d.get(name);
    std::vector<std::int32_t> v(bytes.size() / 4);
    for (std::size_t k = 0; k < v.size(); ++k) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * k);
      v[k] = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                       (static_cast<std::uint32_t>(b[3]) << 24));
    }
    return v;
  };
  const auto seen = ints("table1.000");
  const auto count = ints("table2.000");
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> t;
  std::size_t pos = 0;
  for (const auto& r : fields(d.get("vfnum.dat"), 0)) {
    const std::int64_t group = std::stoll(r[0]);  // 2p - 1 side 1, 2p side 2
    const std::int64_t entries = std::stoll(r[1]);
    const std::int64_t p = (group + 1) / 2;
    const std::int64_t facet = group % 2 == 1 ? p - 1 : n + p - 1;
    for (std::int64_t k = 0; k < entries; ++k, ++pos) t[{facet, seen[pos] - 1}] = count[pos];
  }
  EXPECT_EQ(pos, seen.size());
  return t;
}

// The explicit-leaf canopy over soil, as an infinite scene at resolution 800
// with 40 directions.
class Canopy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new rundir;
    put_example(*dir_, "canopy", 40);
    run_chain(*dir_, "800");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static rundir* dir_;
};
rundir* Canopy::dir_ = nullptr;

// Irradiance in = absorbed + leaving toward the sky. What the balance misses
// is the rasterisation error of the direct sun: a leaf of a few pixels has a
// pixel total above its true area times the squared pixel scale (its border
// pixels count whole), so its lit share, and with it the intercepted direct
// sun, comes out a little low (about 2 % at this resolution, 4.7 % at 300,
// 1.6 % at 1000). The diffuse part closes within 0.1 %.
TEST_F(Canopy, EnergyBalanceOfTheRadiosityResults) {
  for (const balance& e : energy(*dir_)) {
    const double ratio = (e.absorbed + e.escaped) / e.incident;
    EXPECT_GT(ratio, 0.96) << e.absorbed << " + " << e.escaped << " of " << e.incident;
    EXPECT_LT(ratio, 1.01) << e.absorbed << " + " << e.escaped << " of " << e.incident;
  }
}

// A_i F_ij = A_j F_ji with F_ij = pixel count / pixel total of facet i: the
// merged table holds every pair in both directions with one count, so the
// test is that pixel totals are proportional to areas over the directions.
// Small leaves deviate by their border pixels: 1.4 % over the whole table,
// up to 10 % for a pair with a leaf of a few pixels.
TEST_F(Canopy, ViewFactorReciprocity) {
  const scene sc = read_scene(dir_->get("poly.in"));
  const auto n = static_cast<std::int64_t>(sc.area.size());
  const facets f = read_facets(*dir_, sc.area.size());
  const auto table = merged_table(*dir_, n);
  ASSERT_GT(table.size(), 1000u);
  double diff = 0, sum = 0;
  for (const auto& [key, x] : table) {
    const auto [i, j] = key;
    const auto back = table.find({j, i});
    ASSERT_NE(back, table.end()) << "no entry " << j << " -> " << i;
    EXPECT_EQ(back->second, x);
    const double ai = sc.area[static_cast<std::size_t>(i % n)], aj = sc.area[static_cast<std::size_t>(j % n)];
    const double lhs = ai * static_cast<double>(x) / f.pint[static_cast<std::size_t>(i)];
    const double rhs = aj * static_cast<double>(back->second) / f.pint[static_cast<std::size_t>(j)];
    diff += std::abs(lhs - rhs);
    sum += lhs;
    if (x >= 200) {
      EXPECT_NEAR(lhs / rhs, 1.0, 0.12) << "facets " << i << ", " << j;
    }
  }
  EXPECT_LT(diff / sum, 0.03);
}

// The same canopy with black leaves, stems and soil: nothing is scattered,
// and everything intercepted is absorbed.
TEST(BlackScene, ScattersNothing) {
  rundir d;
  put_example(d, "canopy", 20);
  std::string optics;
  std::size_t k = 0;
  for (const std::string& line : lines_of(d.get("optics.in"))) {
    // every reflectance and transmittance record (after the two head records
    // and each block's name) becomes zeros
    const bool values = k >= 2 && (k - 2) % 3 != 0;
    optics += (values ? "0.0 0.0\r" : line) + "\n";
    ++k;
  }
  d.put("optics.in", optics);
  run_chain(d, "400");
  for (const auto& r : fields(d.get("scatterflux.dat"), 2))
    for (std::size_t c = 1; c < r.size(); ++c) ASSERT_EQ(num(r[c]), 0.0) << "polygon " << r[0];
  for (const balance& e : energy(d)) {
    EXPECT_EQ(e.escaped, 0.0);
    EXPECT_NEAR(e.absorbed / e.incident, 1.0, 0.06);
  }
}

// Per polygon, the self-view counts of "vfsc.dat".
std::vector<double> self_views(const rundir& d) {
  std::istringstream in(d.get("vfsc.dat"));
  std::vector<double> isc;
  for (double x; in >> x;) isc.push_back(x);
  return isc;
}

// Per facet (block numbering from 0), the pixels of the merged table's
// entries: what the facet sees of other facets.
std::vector<double> pair_pixels(const rundir& d, std::int64_t n) {
  std::vector<double> sum(static_cast<std::size_t>(2 * n), 0.0);
  for (const auto& [key, x] : merged_table(d, n))
    sum[static_cast<std::size_t>(key.first)] += static_cast<double>(x);
  return sum;
}

// Two parallel unit squares one unit apart, facing each other, as a finite
// scene at resolution 400 with 400 directions. Side 1 of the lower square
// (polygon 1) faces up, side 1 of the upper one (polygon 2, corners turning
// the other way) faces down, its side 2 up into the open sky.
class ParallelSquares : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new rundir;
    dir_->put("poly.in",
              "1.0\n1.0\n2\n"
              "4 1 0.1 0.0 0.2 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
              "4 1 0.1 0.0 0.2 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n0 0 1\n0 1 1\n1 1 1\n1 0 1\n");
    dir_->put("optics.cat", "1 2 1.0\nref\nplate\n0.1 0.2\n0.0 0.0\n");
    dir_->put("optics.in", "1 2 1.0\nwl 660 860\nplate\n0.1 0.2\n0.0 0.0\n");
    dir_->put("ref.in",
              "30.0 0.0\n400\n0.2 0.3\n1000.0 800.0\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n");
    ok_ = dir_->run("scanopy", "-size 400").status == 0 && dir_->run("tabjoin", "").status == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  static rundir* dir_;
  static bool ok_;
};
rundir* ParallelSquares::dir_ = nullptr;
bool ParallelSquares::ok_ = false;

// Exact view factor between aligned parallel unit squares at unit distance.
double unit_squares_view_factor() {
  const double x = 1.0, y = 1.0;
  const double a = std::sqrt(1 + x * x), b = std::sqrt(1 + y * y);
  return 2 / (M_PI * x * y) *
         (std::log(std::sqrt((1 + x * x) * (1 + y * y) / (1 + x * x + y * y))) + x * b * std::atan(x / b) +
          y * a * std::atan(y / a) - x * std::atan(x) - y * std::atan(y));
}

// The view factor is 0.19982 (the analytic formula for aligned parallel
// rectangles). The count of pixel pairs over the pixel total of the lower
// square's upper side estimates it; 400 directions and a 400-pixel picture
// give it within 0.005.
TEST_F(ParallelSquares, ViewFactorMatchesTheAnalyticValue) {
  const facets f = read_facets(*dir_, 2);
  const auto table = merged_table(*dir_, 2);
  ASSERT_EQ(table.size(), 2u);
  const double f12 = static_cast<double>(table.at({0, 1})) / f.pint[0];
  const double exact = unit_squares_view_factor();
  EXPECT_NEAR(exact, 0.19982, 1e-5);
  EXPECT_NEAR(f12, exact, 0.005);
}

// Each face gets the sky that it faces: the upper square's side 2 all of
// it, its side 1 (facing the lower square) none; the lower square's side 1
// what the upper square leaves, 1 - 0.19982 within the resolution's error.
// The upward faces see only sky and the other square, so their sky and pair
// pixels make up their pixel totals.
TEST_F(ParallelSquares, SkyFractionsGoToTheFacesTurnedToTheSky) {
  const facets f = read_facets(*dir_, 2);
  const std::vector<double> pairs = pair_pixels(*dir_, 2);
  EXPECT_EQ(f.fd[3], 1.0);  // upper square, side 2
  EXPECT_EQ(f.fd[1], 0.0);  // upper square, side 1
  EXPECT_NEAR(f.fd[0], 1.0 - unit_squares_view_factor(), 0.005);
  EXPECT_EQ(f.fd[2], 0.0);  // lower square, side 2
  EXPECT_NEAR(f.fd[0] * f.pint[0] + pairs[0], f.pint[0], 1e-6 * f.pint[0]);
  EXPECT_EQ(pairs[3], 0.0);
}

// A scene of two solid polygons with transmittance 0, given by their
// corner records: soil (reflectances 0.1 and 0.2 at 660 and 860 nm) and one
// polygon of category `name` (0.3 and 0.4); nn sky directions and the
// diffuse shares `skyl` of the two bands.
void put_soil_and(const rundir& d, const std::string& soil, const std::string& other, const std::string& name,
                  int nn, const std::string& skyl) {
  d.put("poly.in", "1.0\n1.0\n2\n4 1 0.1 0.0 0.2 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n" + soil +
                       "4 1 0.3 0.0 0.4 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n" + other);
  const std::string blocks = "soil\n0.1 0.2\n0.0 0.0\n" + name + "\n0.3 0.4\n0.0 0.0\n";
  d.put("optics.cat", "2 2 1.0\nref\n" + blocks);
  d.put("optics.in", "2 2 1.0\nwl 660 860\n" + blocks);
  d.put("ref.in", "30.0 0.0\n" + std::to_string(nn) + "\n" + skyl +
                      "\n1000.0 800.0\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n");
}

// An infinite row of vertical walls 1 m high, 1 m apart, over soil: the
// tile is the soil square and one wall across it. Both faces of a wall see
// the same sky (about 0.293 each for walls long against their height and
// spacing), and every facet's whole view is accounted for: its sky, pair
// and self-view pixels (the self-view counts are the views of the wall's
// own copies) make up its pixel total.
TEST(WallRow, BothFacesSeeTheSkyAndEveryViewIsAccountedFor) {
  rundir d;
  put_soil_and(d, "0 0 0\n1 0 0\n1 1 0\n0 1 0\n", "0.5 0 0\n0.5 1 0\n0.5 1 1\n0.5 0 1\n", "wall", 400,
               "0.2 0.3");
  ASSERT_EQ(d.run("scanopy", "inf -size 400").status, 0);
  ASSERT_EQ(d.run("tabjoin", "").status, 0);
  const facets f = read_facets(d, 2);
  const std::vector<double> pairs = pair_pixels(d, 2);
  const std::vector<double> isc = self_views(d);
  ASSERT_EQ(isc.size(), 2u);
  // facets 1 and 3: the wall's sides
  EXPECT_NEAR(f.fd[1], f.fd[3], 0.005);
  EXPECT_NEAR(f.fd[1], 0.293, 0.01);
  EXPECT_NEAR(f.fd[1] + f.fd[3], 0.580, 0.005);      // what side 1 alone got when both sides' sky went to it
  EXPECT_NEAR(f.fd[0], std::sqrt(2.0) - 1.0, 0.01);  // the soil between two walls
  EXPECT_EQ(f.fd[2], 0.0);
  for (std::size_t k : {0u, 1u, 3u}) {
    SCOPED_TRACE(k);
    const double whole = f.fd[k] * f.pint[k] + pairs[k] + isc[k % 2];
    EXPECT_NEAR(whole / f.pint[k], 1.0, 0.005);
  }
}

// An opaque plate (transmittance 0) 1 m over a larger soil square, facing
// down, under diffuse sky alone (diffuse share 1): its upper face (side 2)
// sees nothing but sky, so its radiosity is its reflectance times the sky
// irradiance times its sky fraction (1); its lower face sees no sky, and
// its radiosity is its reflectance times what the soil sends it.
TEST(OpaquePlate, UpperFaceReflectsTheSkyLowerFaceTheSoil) {
  rundir d;
  put_soil_and(d, "-2 -2 0\n2 -2 0\n2 2 0\n-2 2 0\n", "-0.5 -0.5 1\n-0.5 0.5 1\n0.5 0.5 1\n0.5 -0.5 1\n",
               "plate", 100, "1.0 1.0");
  for (const char* words : {"-size 400", "spec -size 400"}) {
    const run_result r = d.run("scanopy", words);
    ASSERT_EQ(r.status, 0) << words << "\n" << r.err;
  }
  ASSERT_EQ(d.run("tabjoin", "").status, 0);
  ASSERT_EQ(d.run("fluxeq", "").status, 0);
  const facets f = read_facets(d, 2);
  const auto table = merged_table(d, 2);
  // radflux.dat: per polygon a side-1 and a side-2 row: number, sunlit part
  // per band, shaded part per band (equal without direct sun)
  const auto rad = fields(d.get("radflux.dat"), 2);
  ASSERT_EQ(rad.size(), 4u);
  const double sky[] = {1000.0, 800.0};
  const double rho[] = {0.3, 0.4};
  EXPECT_EQ(f.fd[3], 1.0);  // plate, side 2
  EXPECT_EQ(f.fd[1], 0.0);  // plate, side 1
  EXPECT_GT(f.fd[0], 0.8);  // soil, side 1
  // the plate's lower face sees the soil's upper face only
  ASSERT_EQ(table.size(), 2u);
  const double seen_soil = static_cast<double>(table.at({1, 0})) / f.pint[1];
  EXPECT_GT(seen_soil, 0.5);
  for (std::size_t b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    const double soil = num(rad[0][1 + b]);
    const double lower = num(rad[2][1 + b]), upper = num(rad[3][1 + b]);
    EXPECT_EQ(num(rad[3][3 + b]), upper);
    EXPECT_NEAR(upper, rho[b] * sky[b] * f.fd[3], 1e-5 * upper);
    EXPECT_NEAR(lower, rho[b] * seen_soil * soil, 1e-5 * lower);  // no sky term
  }
}

// A porous scene and its explicit form: the solar-direct run's records of
// "subdarea.dat" and, from the same scene written out by "scanopy leafs"
// and run in a directory of its own, each element's direct-sun factor.
struct with_explicit {
  std::vector<std::vector<std::string>> sub;  // the trunk's and the leaves' record pairs
  std::vector<double> factor;                 // [k]: polygon k of the explicit scene, both sides
  double trunk = 0.0, leaves = 0.0;           // the explicit scene's means of the faces and the sub-leaves
};

// Soil (polygon 1), a trunk object of one disc (2) and a crown or leaf layer
// (3) in `porous`: "spec" and "leafs" with the words `inf` ("" or "inf ")
// and "-size" `size` there, then "spec" on "poly_real.in" with the same
// "optics.in", "optics.cat" and "ref.in", whose polygon 1 is the soil, 2 to
// 7 the trunk's faces, then the sub-leaves. Records left empty when a run
// fails.
with_explicit porous_and_explicit(const rundir& porous, const std::string& inf, const std::string& size) {
  with_explicit w;
  for (const char* mode : {"spec", "leafs"}) {
    const run_result r = porous.run("scanopy", inf + mode + " -size " + size);
    if (r.status != 0) {
      ADD_FAILURE() << mode << "\n" << r.err;
      return w;
    }
  }
  const auto sub = fields(porous.get("subdarea.dat"), 0);
  if (sub.size() != 4 || sub[2].size() < 2) {
    ADD_FAILURE() << "subdarea.dat holds " << sub.size() << " records, not the trunk's and the leaves' pairs";
    return w;
  }
  EXPECT_EQ(sub[0], (std::vector<std::string>{"2", "6"}));
  EXPECT_EQ(sub[2][0], "3");
  const std::size_t leaves = std::stoul(sub[2][1]);

  rundir d;
  d.put("poly.in", porous.get("poly_real.in"));
  for (const char* name : {"optics.in", "optics.cat", "ref.in"}) d.put(name, porous.get(name));
  const run_result r = d.run("scanopy", inf + "spec -size " + size);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t n = 7 + leaves;
  const facets f = read_facets_darea(d, n);
  if (f.darea.size() != 2 * n) return w;
  w.factor.assign(n + 1, 0.0);
  for (std::size_t k = 1; k <= n; ++k) w.factor[k] = f.darea[k - 1] + f.darea[n + k - 1];
  for (std::size_t k = 2; k <= 7; ++k) w.trunk += w.factor[k] / 6.0;
  for (std::size_t k = 8; k <= n; ++k) w.leaves += w.factor[k] / static_cast<double>(leaves);
  w.sub = sub;
  return w;
}

// One trunk object (a hexagonal prism 1.2 m tall around a disc of 0.1 m) on
// a 4 m soil tile, endless, resolution 2000, 12 directions. With the sun at azimuth 0, 60 or
// 180 degrees two faces of the prism stand edge-on and paint no pixel of the
// sun picture; they still count in the trunk's sunlit share, unlit, so the
// trunk's mean in "subdarea.dat" stays what it is a degree off. The direct
// sun that the tile takes, each polygon's factors of "darea.dat" weighted by
// its pixel total of "fd.dat" as fluxeq weighs them (a trunk counts with its
// faces), is the beam less the pixel rounding, never more. A second texture
// disc far off the tile gives the trunk six more faces, which lie beyond the
// sun picture: they stay out of the mean, which stays that of one disc (sun
// at azimuth 180).
TEST(TrunkObject, SunlitShareTheSameWhenFacesStandEdgeOnToTheSun) {
  rundir d;
  d.put("poly.in",
        "4.0\n4.0\n2\n"
        "4 1 0.12 0.00 0.25 0.00 0.05 0.00 0.00 0 0.00 0.00 0.0 0.0\n0 0 0\n4 0 0\n4 4 0\n0 4 0\n"
        "4 1 0.20 0.00 0.35 0.00 0.06 0.00 0.05 0 0.10 1.20 120.0 0.0\n"
        "1.7 1.7 0.01\n2.3 1.7 0.01\n2.3 2.3 0.01\n1.7 2.3 0.01\n");
  const std::string one_disc = "2\nsoil\n0 1.0 1.0\nstem\n1 0.6 0.6\n0.3 0.3 0.10\n";
  const std::string far_disc = "2\nsoil\n0 1.0 1.0\nstem\n2 0.6 0.6\n0.3 0.3 0.10\n9.0 9.0 0.10\n";
  d.put("texture.in", one_disc);
  const std::string blocks = "soil\n0.12 0.25\n0.00 0.00\nstem\n0.20 0.35\n0.00 0.00\n";
  d.put("optics.in", "2 2 1.0\nwavelengths 660 860\n" + blocks);
  d.put("optics.cat", "2 2 1.0\ntrunk and soil\n" + blocks);
  const std::string settings = "12\n0.0 0.0\n1.0 1.0\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n";
  d.put("ref.in", "35.0 180.0\n" + settings);
  const run_result vf = d.run("scanopy", "inf -size 2000");
  ASSERT_EQ(vf.status, 0) << vf.err;

  // The trunk's record pair of "subdarea.dat" after the solar-direct run
  // with the given texture discs: "2" and its face count, then the mean and
  // each face's value.
  const auto trunk_record = [&](const std::string& texture) {
    d.put("texture.in", texture);
    const run_result r = d.run("scanopy", "inf spec -size 2000");
    EXPECT_EQ(r.status, 0) << r.err;
    return fields(d.get("subdarea.dat"), 0);
  };
  std::vector<double> means;
  std::string far_mean;  // the trunk's mean with the far disc, sun at 180 degrees
  for (const char* azimuth : {"0.0", "60.0", "180.0", "181.0"}) {
    SCOPED_TRACE(azimuth);
    d.put("ref.in", std::string("35.0 ") + azimuth + "\n" + settings);
    if (std::string(azimuth) == "180.0") {
      const auto far = trunk_record(far_disc);
      ASSERT_EQ(far.size(), 2u);
      ASSERT_EQ(far[0], (std::vector<std::string>{"2", "12"}));
      far_mean = far[1][0];
    }
    const auto sub = trunk_record(one_disc);
    ASSERT_EQ(sub.size(), 2u);
    ASSERT_EQ(sub[0], (std::vector<std::string>{"2", "6"}));
    means.push_back(num(sub[1][0]));
    if (std::string(azimuth) == "180.0") {
      EXPECT_EQ(far_mean, sub[1][0]);
    }

    const facets f = read_facets(d, 2);
    double beam = 0.0;  // share of the beam on the tile
    for (std::size_t p = 0; p < 2; ++p) beam += (f.darea[p] + f.darea[2 + p]) * f.pint[p];
    beam /= std::cos(35.0 * M_PI / 180.0) * f.pint[0];  // the soil covers the tile
    EXPECT_LE(beam, 1.0);
    EXPECT_GT(beam, 0.98);
  }
  const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  EXPECT_GT(*lo, 0.15);
  EXPECT_LT(*hi / *lo, 1.02);
}

// A tree on a 4 m tile: a trunk object (a prism 2 m tall around a disc of
// 0.12 m) under a porous crown without texture discs (leaf area index 0.45,
// 3 m square, 2 m up); sun at zenith 20, azimuth 60. The same scene written
// out by "leafs", each trunk face and sub-leaf a solid polygon of its own,
// is run in a directory of its own. The crown shades the trunk in both: the
// trunk's faces toward the sun, drawn over its far faces, and the crown's
// near sub-leaves, drawn over its far ones, count their lit pixels against
// every pixel they paint, so they are not taken as wholly lit (unshaded,
// the two faces would be sin 20 cos 30 = 0.2962). At resolution 1000 the
// trunk's mean and its faces toward the sun agree with the explicit scene
// within 3 per cent, the crown's mean within 1.5.
TEST(TrunkObject, ShadedByACrownAsItsExplicitScene) {
  const std::string blocks =
      "soil\n0.12 0.25\n0.00 0.00\ntrunk\n0.20 0.35\n0.00 0.00\ncrown\n0.08 0.46\n0.06 0.42\n";
  const std::string ref = "20.0 60.0\n12\n0.0 0.0\n1.0 1.0\n1.0\n0.0001 100\n0\n0\n0\n0\n1.5\n10\n";
  rundir porous;
  porous.put(
      "poly.in",
      "4.0\n4.0\n3\n"
      "4 1 0.12 0.00 0.25 0.00 0.05 0.00 0 0 0 0 0 0\n0.0 0.0 0.0\n4.0 0.0 0.0\n4.0 4.0 0.0\n0.0 4.0 0.0\n"
      "4 1 0.20 0.00 0.35 0.00 0.06 0.00 0.05 0 0.1 2.0 200.0 0\n"
      "1.7 1.7 0.01\n2.3 1.7 0.01\n2.3 2.3 0.01\n1.7 2.3 0.01\n"
      "4 1 0.08 0.06 0.46 0.42 0.02 0.00 0.45 1 1.5 1.0 10.0 0\n"
      "0.5 0.5 2.0\n3.5 0.5 2.0\n3.5 3.5 2.0\n0.5 3.5 2.0\n");
  porous.put("texture.in", "2\nsoil\n0 1.0 1.0\ntrunk\n1 0.6 0.6\n0.3 0.3 0.12\n");
  porous.put("optics.in", "3 2 1.0\nw 670 860\n" + blocks);
  porous.put("optics.cat", "3 2 1.0\nc\n" + blocks);
  porous.put("leaf_lad.in", "3 18 1.0\nl\nsoil\n18*1\ntrunk\n18*1\ncrown\n18*1\n");
  porous.put("ref.in", ref);
  // the trunk's and the crown's records: the mean, then each element's value
  const with_explicit w = porous_and_explicit(porous, "", "1000");
  ASSERT_FALSE(w.factor.empty());
  const auto& sub = w.sub;
  const auto element = [&](std::size_t k) { return w.factor[k + 1]; };  // trunk face k
  const double trunk = w.trunk, crown = w.leaves;

  struct compared {
    std::string what;
    double porous, explicit_value, tolerance;  // relative
  };
  std::vector<compared> rows = {{"the trunk's mean", num(sub[1][0]), trunk, 0.03},
                                {"the crown's mean", num(sub[3][0]), crown, 0.015}};
  for (std::size_t k = 1; k <= 6; ++k)
    if (element(k) > 0.15)  // a face toward the sun; the others get 0.06 at most
      rows.push_back({"face " + std::to_string(k), num(sub[1][k]), element(k), 0.03});
  ASSERT_EQ(rows.size(), 4u);
  for (const compared& c : rows) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.porous / c.explicit_value, 1.0, c.tolerance) << c.porous << " against " << c.explicit_value;
  }
  for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_LT(rows[i].porous, 0.25);  // shaded
}

// A trunk object (category "stem": a prism 2 m tall around a disc of
// 0.12 m) standing in a porous leaf layer ("under": leaf area index 0.4,
// 3 m square, 0.7 m thick from 2 cm) on a 6 m tile of soil; red and near
// infrared, sun at zenith 45, azimuth 135, 12 directions.
const std::string trunk_in_layer_blocks =
    "soil\n0.10 0.22\n0 0\nstem\n0.18 0.32\n0 0\nunder\n0.08 0.48\n0.06 0.44\n";
void put_trunk_in_layer(const rundir& d) {
  d.put("poly.in",
        "6.0\n6.0\n3\n"
        "4 1 0.10 0.00 0.22 0.00 0 0 0 0 0 0 0 0.0\n0 0 0\n6 0 0\n6 6 0\n0 6 0\n"
        "4 1 0.18 0.00 0.32 0.00 0 0 0.05 0 0.12 2.0 200 0.0\n"
        "2.8 2.8 0.01\n3.2 2.8 0.01\n3.2 3.2 0.01\n2.8 3.2 0.01\n"
        "4 1 0.08 0.06 0.48 0.44 0 0 0.40 1 1.0 0.7 5 0.0\n"
        "1.5 1.5 0.02\n4.5 1.5 0.02\n4.5 4.5 0.02\n1.5 4.5 0.02\n");
  d.put("texture.in", "3\nsoil\n0 1 1\nstem\n1 0.4 0.4\n0.2 0.2 0.12\nunder\n0 1 1\n");
  d.put("optics.in", "3 2 1.0\nwl 660 860\n" + trunk_in_layer_blocks);
  d.put("optics.cat", "3 2 1.0\nc\n" + trunk_in_layer_blocks);
  d.put("leaf_lad.in", "3 18 1.0\nl\nsoil\n18*1\nstem\n18*1\nunder\n18*1\n");
  d.put("ref.in", "45.0 135.0\n12\n0.15 0.10\n1 1\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n");
}

// The trunk standing in the leaf layer above, on an endless tile. In the sun
// picture the layer, drawn after the trunk, has sub-leaves behind the
// trunk's faces: they must leave those pixels the codes of the faces that
// own them. At resolution 2000 the trunk's mean agrees with the same scene
// written out by "leafs" within 3 per cent (25 % low when every scanned
// pixel took the code of the element drawn last), the layer's within 2.
TEST(TrunkObject, StandingInALeafLayerAsItsExplicitScene) {
  rundir porous;
  put_trunk_in_layer(porous);
  const with_explicit w = porous_and_explicit(porous, "inf ", "2000");
  ASSERT_FALSE(w.factor.empty());
  EXPECT_NEAR(num(w.sub[1][0]) / w.trunk, 1.0, 0.03) << w.sub[1][0] << " against " << w.trunk;
  EXPECT_NEAR(num(w.sub[3][0]) / w.leaves, 1.0, 0.02) << w.sub[3][0] << " against " << w.leaves;
}

// examples/crowns with every crown disc of "texture.in" widened to a radius
// of 2.5 m, so that the crowns overlap each other and the trunks in the sun
// picture. Every element's sunlit share in "subdarea.dat" lies in 0..1 at
// each resolution: the code of an element behind a nearer polygon, read
// with that polygon, gave shares of 10 and more ("******").
TEST(PorousObjects, ElementSharesAtMostOneWhereCrownsOverlap) {
  rundir d;
  put_example(d, "crowns");
  d.put("texture.in",
        "2\nstem\n1 0.6 0.6\n0.3 0.3 0.12\ncrown\n5 3.0 3.0\n"
        "0.8 0.8 2.5\n2.2 0.8 2.5\n0.8 2.2 2.5\n2.2 2.2 2.5\n1.5 1.5 2.5\n");
  for (const char* size : {"200", "300", "500"}) {
    SCOPED_TRACE(size);
    const run_result r = d.run("scanopy", std::string("spec -size ") + size);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto sub = fields(d.get("subdarea.dat"), 0);
    ASSERT_EQ(sub.size() % 2, 0u);
    // record pairs: the polygon and its element count, then the mean and each element's share
    for (std::size_t i = 1; i < sub.size(); i += 2) {
      ASSERT_EQ(sub[i].size(), std::stoul(sub[i - 1].at(1)) + 1) << "polygon " << sub[i - 1][0];
      for (std::size_t e = 1; e < sub[i].size(); ++e) {
        const std::string& v = sub[i][e];
        EXPECT_TRUE(v.find_first_not_of("0123456789.") == std::string::npos && num(v) <= 1.0)
            << "polygon " << sub[i - 1][0] << ", element " << e << ": " << v;
      }
    }
  }
}

// Per polygon and band: what it absorbs, its sunlit and shaded values of
// "absorb.dat" weighted by its lit share as fluxeq takes it, times its pixel
// total ("fd.dat"), which counts its leaf area as the pixels count that of
// the elements of its explicit form.
std::vector<std::vector<double>> absorbed(const rundir& d, std::size_t n) {
  const facets f = read_facets(d, n);
  const auto ab = fields(d.get("absorb.dat"), 2);
  std::vector<std::vector<double>> out(n);
  for (std::size_t p = 0; p < n && p < ab.size(); ++p) {
    const double perc = std::min(1.0, f.lit[p] + f.lit[n + p]);
    for (std::size_t b = 0; 2 * b + 2 < ab[p].size(); ++b)
      out[p].push_back(((1 - perc) * num(ab[p][2 + 2 * b]) + perc * num(ab[p][1 + 2 * b])) * f.pint[p]);
  }
  return out;
}

// Scenes with a thermal band and its temperatures ("tc.in"), 24 directions,
// sky shares 0.15, 0.10 and 1, each solved through the whole chain (view
// factors, merge, direct sun, emission, fluxeq) as it stands and as the
// scene that "leafs" writes out, each trunk face and sub-leaf a solid
// polygon, with the same words:
// - "crowns": examples/crowns (four crowns over trunk objects, finite) with
//   a band of 10000 nm, at resolution 1000;
// - "trunk_in_layer": the trunk standing in the leaf layer above (endless)
//   with a broad thermal band, at resolution 2000 (at 1000 the layer lies
//   3.4 to 3.5 % above its explicit form in the red and near infrared, as its
//   direct sun does).
// What each crown or leaf layer absorbs lies within 3 per cent of what its
// sub-leaves absorb, in every band (the layer: +1.0, +0.6 and -0.5 %). A
// trunk object's faces are mixed as leaf faces in the sweeps, which keeps
// it high in the solar bands (+7 to +11 % in the red, +13 to +17 % in the
// near infrared under the crowns; +10 and +19 % in the layer): within 20
// per cent under the crowns, 25 in the layer. In the thermal band within 5
// per cent under the crowns; within 10 in the layer (+7.7 %), where its
// pixel pairs with the soil take more of the soil's emission than its faces
// do. The products took the self view of a crown or layer twice the
// upper-side fraction times over, and none for a trunk object: the crowns
// absorbed 8 to 10 % too much in the near infrared and 17 to 25 % in the
// thermal band, the layer 10 and 9 %, the trunks 60 % too little in the
// thermal band under the crowns and 41 % in the layer.
struct absorbing_scene {
  std::string name;
  void (*inputs)(const rundir&);
  std::string inf;                    // "" or "inf "
  std::string size;                   // "-size" of every run
  std::size_t leafy, trunks;          // crowns or leaf layers, trunk objects
  const char* leafy_kind;             // "crown" or "leaf layer"
  double trunk_solar, trunk_thermal;  // a trunk object's relative bounds
};

// "ref.in" with 24 directions, the sky shares 0.15, 0.10 and 1 and the
// irradiances 1000, 800 and `thermal`.
std::string three_band_ref(std::string ref, const std::string& thermal) {
  for (const auto& [r, v] :
       {std::pair<std::size_t, std::string>{2, "24"}, {3, "0.15 0.10 1.0"}, {4, "1000 800 " + thermal}})
    ref = with_record(ref, r, v);
  return ref;
}

void put_crowns_three_bands(const rundir& d) {
  put_example(d, "crowns");
  d.put("optics.in",
        "3 3 1.0\nwavelengths 660 860 10000\nstem\n0.20 0.35 0.05\n0 0 0\ncrown\n0.07 0.42 0.03\n"
        "0.06 0.40 0.02\nsoil\n0.12 0.25 0.05\n0 0 0\n");
  d.put("optics.cat",
        "3 3 1.0\nreference_optics\nstem\n0.20 0.35 0.00\n0.00 0.00 0.00\ncrown\n0.07 0.42 0.00\n"
        "0.06 0.40 0.00\nsoil\n0.12 0.25 0.00\n0.00 0.00 0.00\n");
  d.put("tc.in", "3 1 1.0\ntemperatures\nstem\n30.0\n25.0\ncrown\n28.0\n24.0\nsoil\n40.0\n27.0\n");
  d.put("ref.in", three_band_ref(d.get("ref.in"), "6"));
}

void put_trunk_in_layer_three_bands(const rundir& d) {
  put_trunk_in_layer(d);
  d.put("optics.in",
        "3 3 1.0\nwavelengths 660 860 -1\nsoil\n0.10 0.22 0.05\n0 0 0\nstem\n0.18 0.32 0.06\n"
        "0 0 0\nunder\n0.08 0.48 0.03\n0.06 0.44 0.01\n");
  d.put("optics.cat",
        "3 3 1.0\nc\nsoil\n0.10 0.22 0.00\n0 0 0\nstem\n0.18 0.32 0.00\n0 0 0\n"
        "under\n0.08 0.48 0.00\n0.06 0.44 0.00\n");
  d.put("tc.in", "3 1 1.0\ntemperatures\nsoil\n40.0\n27.0\nstem\n30.0\n25.0\nunder\n27.0\n24.0\n");
  d.put("ref.in", three_band_ref(d.get("ref.in"), "400"));
}

const std::vector<absorbing_scene>& absorbing_scenes() {
  static const std::vector<absorbing_scene> all = {
      {"crowns", put_crowns_three_bands, "", "1000", 4, 4, "crown", 0.2, 0.05},
      {"trunk_in_layer", put_trunk_in_layer_three_bands, "inf ", "2000", 1, 1, "leaf layer", 0.25, 0.1}};
  return all;
}

class PorousObjectsIn : public testing::TestWithParam<std::size_t> {};

TEST_P(PorousObjectsIn, AbsorbWhatTheirExplicitSceneAbsorbs) {
  const absorbing_scene& c = absorbing_scenes().at(GetParam());
  rundir porous;
  c.inputs(porous);
  const std::vector<std::pair<std::string, std::string>> chain = {{"scanopy", c.inf + "-size " + c.size},
                                                                  {"tabjoin", ""},
                                                                  {"scanopy", c.inf + "spec -size " + c.size},
                                                                  {"scanopy", "emis"},
                                                                  {"fluxeq", ""}};
  ASSERT_EQ(run_steps(porous, chain), "");
  const run_result leafs = porous.run("scanopy", c.inf + "leafs -size " + c.size);
  ASSERT_EQ(leafs.status, 0) << leafs.err;
  rundir expl;
  expl.put("poly.in", porous.get("poly_real.in"));
  for (const char* name : {"optics.in", "optics.cat", "ref.in", "tc.in", "leaf_lad.in"})
    expl.put(name, porous.get(name));
  ASSERT_EQ(run_steps(expl, chain), "");

  // the elements of each porous polygon in the explicit scene, in the order
  // of "poly.in": the counts of "subdarea.dat", one for a solid polygon
  const scene sc = read_scene(porous.get("poly.in"));
  const std::size_t n = sc.area.size();
  std::map<std::size_t, std::size_t> elements;  // porous polygon: its element count
  const auto sub = fields(porous.get("subdarea.dat"), 0);
  for (std::size_t i = 0; i + 1 < sub.size(); i += 2) elements[std::stoul(sub[i][0])] = std::stoul(sub[i][1]);
  ASSERT_EQ(elements.size(), c.leafy + c.trunks);
  std::size_t total = 0;
  for (std::size_t p = 1; p <= n; ++p) total += elements.count(p) ? elements[p] : 1;
  ASSERT_EQ(std::stoul(fields(expl.get("poly.in"), 2).at(0).at(0)), total);  // record 3: the polygon count
  const auto mine = absorbed(porous, n);
  const auto theirs = absorbed(expl, total);

  const char* const bands[] = {"red", "near infrared", "thermal"};
  std::size_t first = 0;  // the first element of polygon p in the explicit scene, from 0
  std::size_t leafy = 0, trunks = 0;
  for (std::size_t p = 1; p <= n; ++p) {
    const std::size_t count = elements.count(p) ? elements[p] : 1;
    if (elements.count(p)) {
      const bool trunk = sc.plai[p - 1] < 0.1;
      (trunk ? trunks : leafy) += 1;
      ASSERT_EQ(mine[p - 1].size(), 3u);
      for (std::size_t b = 0; b < 3; ++b) {
        double sum = 0.0;
        for (std::size_t k = first; k < first + count; ++k) sum += theirs[k].at(b);
        const double tolerance = !trunk ? 0.03 : b == 2 ? c.trunk_thermal : c.trunk_solar;
        EXPECT_NEAR(mine[p - 1][b] / sum, 1.0, tolerance)
            << (trunk ? "trunk object" : c.leafy_kind) << " " << p << ", " << bands[b] << ": "
            << mine[p - 1][b] << " against " << sum;
      }
    }
    first += count;
  }
  EXPECT_EQ(leafy, c.leafy);
  EXPECT_EQ(trunks, c.trunks);
}

INSTANTIATE_TEST_SUITE_P(Scenes, PorousObjectsIn, testing::Range<std::size_t>(0, absorbing_scenes().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return absorbing_scenes().at(info.param).name;
                         });

}  // namespace
