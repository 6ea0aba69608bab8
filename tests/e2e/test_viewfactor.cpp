// Whole view-factor runs of scanopy on small finite scenes: the directions,
// the pair-table dumps read back through the table-file layer, the sky
// fractions and pixel totals of "fd.dat" and "pint.dat", "vfsc.dat".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"
#include "support/dumps.hpp"
#include "support/env.hpp"

namespace {

using namespace scanopy_e2e;

// ---------------------------------------------------------------- scenes

struct corner {
  float x, y, z;
};

// One "poly.in" polygon: header values after nl, then its corners.
struct poly {
  std::string header;
  std::vector<corner> corners;
};

const char* const solid = "1 0.08 0.05 0.45 0.45 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0";

// A horizontal square of side 2 h centred on (x, y) at height z, side 1 up
// (down with down = true).
poly square(float x, float y, float z, float h, bool down = false, const char* header = solid) {
  poly p{header, {{x - h, y - h, z}, {x + h, y - h, z}, {x + h, y + h, z}, {x - h, y + h, z}}};
  if (down) std::swap(p.corners[1], p.corners[3]);
  return p;
}

std::string poly_in(const std::vector<poly>& ps) {
  std::ostringstream o;
  o << "10.0\n10.0\n" << ps.size() << "\n";
  for (const poly& p : ps) {
    o << p.corners.size() << " " << p.header << "\n";
    for (const corner& c : p.corners) o << c.x << " " << c.y << " " << c.z << "\n";
  }
  return o.str();
}

// One category "leaf" (every polygon of these scenes), nn directions.
void put_scene(const rundir& d, const std::vector<poly>& ps, int nn) {
  d.put("poly.in", poly_in(ps));
  d.put("optics.in", "1 2 1.0\nwl 660 860\nleaf\n0.08 0.45\n0.05 0.45\n");
  d.put("optics.cat", "1 2 1.0\nreference\nleaf\n0.08 0.45\n0.05 0.45\n");
  d.put("ref.in",
        "45.0 120.0\n" + std::to_string(nn) + "\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n");
}

// ---------------------------------------------------------------- results

using support::pair_entry;

// The pairs of dump set `index` in the working directory of d.
std::vector<pair_entry> dump(const rundir& d, int index) {
  const fs::path home = fs::current_path();
  fs::current_path(d.work());
  std::vector<pair_entry> v = support::read_dump(index);
  fs::current_path(home);
  return v;
}

// Facet records of an fd file: facet -> (sky fraction, pixel total, polygon).
struct fd_row {
  double fd, pint;
  int polygon;
};
std::map<int, fd_row> fd_rows(const std::string& text) {
  std::map<int, fd_row> rows;
  const auto lines = lines_of(text);
  for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    int k = 0;
    fd_row r{};
    in >> k >> r.fd >> r.pint >> r.polygon;
    rows[k] = r;
  }
  return rows;
}

// Zenith and azimuth (degrees) of every "doing direction" line.
std::vector<std::pair<double, double>> directions(const run_result& r) {
  std::vector<std::pair<double, double>> v;
  for (const std::string& l : lines_of(r.out)) {
    const auto p = l.find("zen,azim =");
    if (l.find("    >>doing direction #") == std::string::npos || p == std::string::npos) continue;
    std::istringstream in(l.substr(p + 10));
    double z = 0, a = 0;
    in >> z >> a;
    v.emplace_back(z, a);
  }
  return v;
}

// ---------------------------------------------------------------- tests

TEST(ViewFactorRun, DirectionsOfTheHemisphere) {
  {
    SCOPED_TRACE("one direction: the zenith");
    rundir d;
    put_scene(d, {square(0, 0, 0, 1)}, 1);
    const run_result r = d.scanopy("-size 200");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(directions(r), (std::vector<std::pair<double, double>>{{0.0, 0.0}}));
    EXPECT_FALSE(has_line(r, " cap is divided into   1 directions"));
    EXPECT_TRUE(has_line(r, " will compute   1 directions"));
  }
  {
    SCOPED_TRACE("six directions: the cap at 45 degrees, azimuths 300 down to 0");
    rundir d;
    put_scene(d, {square(0, 0, 0, 1)}, 6);
    const run_result r = d.scanopy("-size 200");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto dirs = directions(r);
    ASSERT_EQ(dirs.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(dirs[i].first, 45.0, 1e-3) << i;
      EXPECT_NEAR(dirs[i].second, 300.0 - 60.0 * static_cast<double>(i), 1e-3) << i;
    }
    EXPECT_TRUE(has_line(r, " cap is divided into   6 directions"));
  }
  {
    SCOPED_TRACE("2001 directions stop the run");
    rundir d;
    put_scene(d, {square(0, 0, 0, 1)}, 2001);
    const run_result r = d.scanopy("-size 200");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "number of dir. too large\n");
    EXPECT_FALSE(d.has("table1.001"));
    EXPECT_FALSE(d.has("fd.dat"));
  }
}

TEST(ViewFactorRun, HorizontalPolygonFacingUpSeesTheSkyOnSide1) {
  rundir d;
  put_scene(d, {square(0, 0, 0, 1)}, 10);
  const run_result r = d.scanopy("-size 300");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).back(), "   >>Diffuse part done.");
  const auto fd = fd_rows(d.get("fd.dat"));
  ASSERT_EQ(fd.size(), 2u);
  EXPECT_EQ(d.get("vfsc.dat"), "        0 \r\n \r\n");  // no self overlaps
  EXPECT_EQ(fd.at(1).fd, 1.0);
  EXPECT_EQ(fd.at(2).fd, 0.0);
  EXPECT_GT(fd.at(1).pint, 1000.0);
  EXPECT_EQ(fd.at(2).pint, fd.at(1).pint);
  // a single polygon meets nothing: the dump holds the token pair
  EXPECT_EQ(dump(d, 1), (std::vector<pair_entry>{{1, 2, 1}}));
  EXPECT_EQ(d.get("fileno.dat"), "   1\r\n");
  EXPECT_TRUE(d.has("ireavoran.txt"));
  EXPECT_EQ(d.get("ireavoran.txt"), "");
}

TEST(ViewFactorRun, LeafLayerSharesItsSkyPixelsByItsLeafAngles) {
  // plai 0.3 without radius or height is drawn solid; its leaves are all
  // nearly horizontal (class 1, 2.5 degrees): from the zenith side 1 gets 0.99942
  rundir d;
  put_scene(d, {square(0, 0, 0, 1, false, "1 0.08 0.05 0.45 0.45 0.0 0.0 0.3 1 0.0 0.0 0.0 0.0")}, 1);
  d.put("leaf_lad.in", "1 18 1.0\ntitle\nleaf\n1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  const run_result r = d.scanopy("-size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto fd = fd_rows(d.get("fd.dat"));
  EXPECT_NEAR(fd.at(1).fd, 0.99942, 1e-5);
  EXPECT_NEAR(fd.at(2).fd, 0.00058, 1e-5);
  EXPECT_NEAR(fd.at(1).fd + fd.at(2).fd, 1.0, 1e-6);
}

// A leaf layer shares its sky pixels by the leaf angles of its category, and
// categories 1 to 40 have them: a leaf layer of category 41 (the 41st optics
// of the scene) stops the run before the files of an earlier run are
// removed, each as it was (name, size, time).
TEST(ViewFactorRun, LeafLayerWithoutLeafAnglesStopsBeforeEarlierFilesGo) {
  std::vector<poly> ps;
  std::string optics;
  for (int k = 1; k <= 41; ++k) {
    const std::string rho = k <= 40 ? std::to_string(0.01 * k).substr(0, 4) : "0.60";
    optics += "c" + std::to_string(k) + "\n" + rho + " 0.45\n0.05 0.45\n";
    const std::string plai = k <= 40 ? "0.0" : "0.3";  // the last a leaf layer
    const float x = static_cast<float>((k - 1) % 8), y = static_cast<float>((k - 1) / 8);
    ps.push_back(square(x, y, k <= 40 ? 0.0f : 1.0f, 0.25f, false,
                        ("1 " + rho + " 0.05 0.45 0.45 0.0 0.0 " + plai + " 1 0.0 0.0 0.0 0.0").c_str()));
  }
  rundir d;
  put_scene(d, ps, 4);
  d.put("optics.in", "41 2 1.0\nwl 660 860\n" + optics);
  d.put("optics.cat", "41 2 1.0\nreference\n" + optics);
  const std::vector<std::string> earlier = {"fileno.dat", "vfnum.dat",  "fd.dat",     "pint.dat",  "vfsc.dat",
                                            "table1.001", "table2.001", "table3.001", "table1.000"};
  for (const std::string& f : earlier) d.put(f, "an earlier run\r\n");
  std::map<std::string, fs::file_time_type> times;
  for (const std::string& f : earlier) times[f] = fs::last_write_time(d.work() / f);
  for (const char* words : {"-size 100", "inf -size 100"}) {
    SCOPED_TRACE(words);
    const run_result r = d.scanopy(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "polygon 41: category 41 of a leaf layer has no leaf angle distribution (categories 1 to 40)\n");
    for (const std::string& f : earlier) {
      EXPECT_EQ(d.get(f), "an earlier run\r\n") << f;
      EXPECT_EQ(fs::last_write_time(d.work() / f), times[f]) << f;
    }
  }
}

TEST(ViewFactorRun, DumpsHoldThePairsWithTheSidesThatFaceEachOther) {
  // a square 1 m above a 2 m ground square, seen from the zenith: the
  // farther polygon keeps its picture sign (+ when side 1 faces the sky),
  // the nearer one's is reversed
  struct {
    const char* what;
    bool ground_down, upper_down;
    std::int32_t i, j;
  } cases[] = {
      {"both facing up", false, false, 1, -2},
      {"upper facing down: its side 1 faces the ground", false, true, 1, 2},
      {"ground facing down", true, false, -1, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    put_scene(d, {square(0, 0, 0, 1, c.ground_down), square(0, 0, 1, 0.5f, c.upper_down)}, 1);
    const run_result r = d.scanopy("-size 200");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pairs = dump(d, 1);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].i, c.i);
    EXPECT_EQ(pairs[0].j, c.j);
    // about the upper square's area in pixels: 1 m^2 at the run's scale
    const auto fd = fd_rows(d.get("fd.dat"));
    EXPECT_NEAR(pairs[0].count, fd.at(2).pint, 0.1 * fd.at(2).pint);
  }
}

TEST(ViewFactorRun, PairPixelsPlusSkyPixelsMakeEveryPixelTotal) {
  const support::scoped_env one_thread("CANOPY_THREADS", "1");  // one dump, read alone
  // three horizontal squares, all facing up, over ten directions: every
  // projected pixel of a polygon is seen from the sky, hidden by a nearer
  // polygon (a pair in which it keeps its + sign) or covered by itself
  rundir d;
  put_scene(d, {square(0, 0, 0, 1), square(0.2f, 0, 0.6f, 0.5f), square(-0.1f, 0.1f, 1.2f, 0.3f)}, 10);
  const run_result r = d.scanopy("-size 300");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(d.get("fileno.dat"), "   1\r\n");
  std::map<int, double> hidden;
  for (const pair_entry& e : dump(d, 1)) {
    ASSERT_TRUE((e.i > 0) != (e.j > 0)) << e.i << " " << e.j;
    hidden[e.i > 0 ? e.i : e.j] += e.count;
  }
  std::istringstream vfsc(d.get("vfsc.dat"));
  std::vector<double> isc(4, 0.0);
  vfsc >> isc[1] >> isc[2] >> isc[3];
  const auto fd = fd_rows(d.get("fd.dat"));
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const double pint = fd.at(k).pint;
    const double sky = (fd.at(k).fd + fd.at(k + 3).fd) * pint;
    EXPECT_NEAR(sky + hidden[k] + isc[k], pint, 1e-6 * pint + 1e-3);
    EXPECT_EQ(fd.at(k + 3).pint, pint);
  }
  EXPECT_GT(hidden[1], 0.0);
  EXPECT_EQ(hidden[3], 0.0);
}

TEST(ViewFactorRun, OutputFilesFollowTheirFixedLayouts) {
  rundir d;
  put_scene(d, {square(0, 0, 0, 1), square(0, 0, 1, 0.5f), square(3, 3, 0.5f, 0.2f)}, 4);
  const run_result r = d.scanopy("-size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header =
      " number of polygons is\r\n"
      "   3\r\n"
      " DIFFUSE PART (no rho/tau used, fd is normalized)\r\n"
      " facet no.       fd        pint     polygon no.\r\n";
  const std::string fd = d.get("fd.dat");
  const std::string pint = d.get("pint.dat");
  ASSERT_EQ(fd.compare(0, header.size(), header), 0) << fd;
  ASSERT_EQ(pint.compare(0, header.size(), header), 0) << pint;
  // (i10,2x,2e16.8,2x,i10) and (i10,2x,e16.8), CR LF each; fd closes with a blank record
  const std::string e = "  0\\.\\d{8}E[+-]\\d\\d";
  const std::regex fd_record("( {9}[1-6])  (" + e + ")(" + e + ")   {9}([1-3])\r\n");
  const std::regex pint_record("( {9}[1-6])  (" + e + ")\r\n");
  std::string fd_body = fd.substr(header.size()), pint_body = pint.substr(header.size());
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    std::smatch m, n;
    ASSERT_TRUE(std::regex_search(fd_body, m, fd_record, std::regex_constants::match_continuous)) << fd_body;
    ASSERT_TRUE(std::regex_search(pint_body, n, pint_record, std::regex_constants::match_continuous))
        << pint_body;
    EXPECT_EQ(std::stoi(m[1]), k);
    EXPECT_EQ(std::stoi(n[1]), k);
    EXPECT_EQ(std::stoi(m[4]), k <= 3 ? k : k - 3);
    EXPECT_EQ(m[3].str(), n[2].str());  // the same pixel total in both files
    fd_body = m.suffix();
    pint_body = n.suffix();
  }
  EXPECT_EQ(fd_body, " \r\n");
  EXPECT_EQ(pint_body, "");
  EXPECT_TRUE(std::regex_match(d.get("vfsc.dat"), std::regex("( {0,8}\\d+ ){3}\r\n \r\n")));
}

TEST(ViewFactorRun, Case0KeepsAnEarlierFdFile) {
  rundir d;
  put_scene(d, {square(0, 0, 0, 1)}, 2);
  d.put("fd.dat", "earlier\r\n");
  const run_result r = d.scanopy("case0 -size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(d.get("fd.dat"), "earlier\r\n");
  EXPECT_TRUE(d.has("pint.dat"));
  EXPECT_TRUE(d.has("vfsc.dat"));
}

TEST(ViewFactorRun, SoilUnderALargeCanopyIsDrawnInEveryProjection) {
  // 3000 small leaves over one 20 m soil square: seen obliquely the soil is
  // nearly as wide as the picture, wider than two thirds of it; every
  // direction's own run must still draw it (a soil refused by the outside
  // test would have no visible pixel and no pair)
  std::vector<poly> scene{square(0, 0, 0, 10)};
  for (int i = 0; i < 3000; ++i) {
    const float x = -9.0f + 18.0f * static_cast<float>(i % 60) / 60.0f;
    const float y = -9.0f + 18.0f * static_cast<float>(i / 60) / 50.0f;
    scene.push_back(
        {solid,
         {{x, y, 2.0f + 0.001f * static_cast<float>(i % 7)}, {x + 0.3f, y, 2.0f}, {x, y + 0.3f, 2.0f}}});
  }
  rundir d;
  put_scene(d, scene, 6);
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const run_result r = d.scanopy("-para " + std::to_string(k) + " -size 300");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(directions(r).size(), 1u);
    const auto fd = fd_rows(d.get("fd " + std::to_string(k) + ".dat"));
    EXPECT_GT(fd.at(1).fd, 0.7);  // a third of the soil hidden by leaves at most
    // pairs of the soil with the leaves above it: dump 1 of this selector run
    const auto pairs = dump(d, 1);
    std::int64_t soil_pairs = 0;
    for (const pair_entry& e : pairs)
      if (e.i == 1) soil_pairs += e.count;
    EXPECT_GT(soil_pairs, 0);
    EXPECT_EQ(d.has("fileno.dat"), k == 6);
  }
  EXPECT_EQ(d.get("fileno.dat"), "   6\r\n");
}

TEST(ViewFactorRun, FarPatchesOfThePartialSceneHideTheSky) {
  // the whole scene holds a roof over the piece (which is less than 10 m
  // wide, so no corner is inside its bands): every sky pixel is covered,
  // while the pairs stay those of the piece
  const std::vector<poly> piece{square(0, 0, 0, 1), square(0, 0, 1, 0.5f)};
  rundir plain;
  put_scene(plain, piece, 1);
  ASSERT_EQ(plain.scanopy("-size 200").status, 0);

  rundir d;
  put_scene(d, piece, 1);
  fs::create_directories(d.root() / "0");
  std::ofstream(d.root() / "0" / "poly.in", std::ios::binary) << poly_in({square(0, 0, 5, 3)});
  const run_result r = d.scanopy("-size 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r, "     >>block_far from   1patches")) << r.out;
  EXPECT_TRUE(has_line(r, "     >>block_far done with   1far patches"));
  EXPECT_EQ(dump(d, 1), dump(plain, 1));
  const auto fd = fd_rows(d.get("fd.dat"));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(fd.at(k).fd, 0.0) << k;
  EXPECT_EQ(fd.at(1).pint, fd_rows(plain.get("fd.dat")).at(1).pint);
}

}  // namespace
