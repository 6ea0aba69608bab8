// The chain from the view-factor outputs of a scene to the radiosities: tabjoin
// merges two pair-table dumps, fluxeq solves on the merged table, both run as
// processes in one working directory. The merged table is checked against the
// dumps, and the radiosities and absorbed radiation against the radiosity
// equations rebuilt here and solved densely.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../merger/merger_fixture.hpp"
#include "../solver/scene_fixture.hpp"

namespace {

namespace fs = std::filesystem;

const std::string bin = CANOPY_BIN_DIR;
constexpr int n = 4;   // polygons: soil quad, two horizontal leaves, one vertical leaf
constexpr int nb = 2;  // solar bands

using Chain = support::scratch_dir_test;

// Scanopy-like inputs of both programs. Polygon 1 is a soil quad at z = 0
// facing up; leaf 2 lies above it facing up; leaf 3 above leaf 2 facing down;
// leaf 4 stands upright beside them, seen edge-on from leaf 2.
fixture::scene chain_scene() {
  fixture::scene s = fixture::scene::make(n, nb);
  s.catnames = {"soil", "leaf"};
  s.catnums = {1, 2};
  s.cat = {1, 2, 2, 2};
  s.rho = {{0.1f, 0.2f}, {0.45f, 0.4f}};
  s.tau = {{0.0f, 0.0f}, {0.4f, 0.45f}};
  s.center = {0, 0, 0, 0, 0, 1, 0.5f, 0, 2, 2, 0, 1};
  s.normal = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 1, 0};
  // per facet, side 1 of polygons 1..4 then side 2; the sun (zenith 30)
  // lights the upward sides
  s.fd = {0.5f, 0.6f, 0.1f, 0.3f, 0.0f, 0.1f, 0.7f, 0.3f};
  s.pint = {2000, 1000, 1000, 500, 2000, 1000, 1000, 500};
  s.darea = {0.433f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.78f, 0.0f};
  s.lit = {0.5f, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f};
  s.zen = 30.0f;
  s.skyl = {0.2f, 0.3f};
  s.radtot = {1.0f, 0.8f};
  s.eps = 1e-5f;
  return s;
}

// "poly.in" with the real geometry (the centres and normals above).
void write_poly() {
  fixture::put("poly.in",
               "8.0\n8.0\n4\n"
               "4 1 0.1 0.0 0.2 0.0 0.2 0.0 0.0 0 0.0 0.0 0.0 0.0\n"
               "-2 -2 0\n2 -2 0\n2 2 0\n-2 2 0\n"
               "3 1 0.45 0.4 0.4 0.45 0.4 0.45 0.0 0 0.0 0.0 0.0 0.0\n"
               "-0.3 -0.3 1\n0.6 -0.3 1\n-0.3 0.6 1\n"
               "3 1 0.45 0.4 0.4 0.45 0.4 0.45 0.0 0 0.0 0.0 0.0 0.0\n"
               "0.2 -0.3 2\n0.2 0.6 2\n1.1 -0.3 2\n"
               "3 1 0.45 0.4 0.4 0.45 0.4 0.45 0.0 0 0.0 0.0 0.0 0.0\n"
               "1.7 0 0.7\n1.7 0 1.6\n2.6 0 0.7\n");
}

void write_pint(const fixture::scene& s) {
  std::ostringstream o;
  o << "pint\n" << n << "\nfacet\npixels\n";
  for (int k = 0; k < 2 * n; ++k) o << k + 1 << " " << s.pint[k] << "\n";
  fixture::put("pint.dat", o.str());
}

// Two dumps: the pair of soil and leaf 2 in both dumps and in both orders,
// the pair of leaves 2 and 3 in both, a self pair of leaf 2 (coincident
// centres: dropped) and the edge-on pair of leaves 2 and 4 in both orders.
const std::vector<std::vector<mtest::entry>> dumps = {
    {{1, -2, 300}, {2, 3, 120}, {2, 2, 40}, {2, 4, 30}, {1, 3, 80}},
    {{1, -2, 250}, {-2, 1, 50}, {2, 3, 60}, {1, -4, 90}, {3, 4, 70}, {-4, 2, 15}},
};

bool edge_on(const mtest::entry& e) {
  const int p = std::abs(e.a), q = std::abs(e.b);
  return (p == 2 && q == 4) || (p == 4 && q == 2);
}

struct run_result {
  int status = -1;
  std::string out, err;
};

run_result run(const std::string& program, const std::string& words) {
  const std::string cmd = bin + "/" + program + " " + words + " < /dev/null > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  run_result r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = fixture::slurp("stdout.txt");
  r.err = fixture::slurp("stderr.txt");
  return r;
}

// Rows of a fluxeq table after its two heading records: each row's numbers.
std::vector<std::vector<double>> rows(const std::string& name) {
  std::vector<std::vector<double>> out;
  const auto recs = fixture::records(name);
  for (std::size_t i = 2; i < recs.size(); ++i) {
    std::istringstream in(recs[i]);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    out.push_back(v);
  }
  return out;
}

// Dense solve of a x = b by Gaussian elimination with partial pivoting.
std::vector<double> dense_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const std::size_t m = b.size();
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < m; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    std::swap(a[c], a[piv]);
    std::swap(b[c], b[piv]);
    for (std::size_t r = c + 1; r < m; ++r) {
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k < m; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(m);
  for (std::size_t c = m; c-- > 0;) {
    double t = b[c];
    for (std::size_t k = c + 1; k < m; ++k) t -= a[c][k] * x[k];
    x[c] = t / a[c][c];
  }
  return x;
}

TEST_F(Chain, TabjoinThenFluxeq) {
  const fixture::scene s = chain_scene();
  s.write();
  // the merged table is tabjoin's to write
  for (const char* f : {"table1.000", "table2.000", "vfnum.dat"}) fs::remove(f);
  // the real geometry, of the age of the scene the files were made from
  const auto scene_time = fs::last_write_time("poly.in");
  write_poly();
  fs::last_write_time("poly.in", scene_time);
  write_pint(s);
  for (std::size_t i = 0; i < dumps.size(); ++i) mtest::write_dump(int(i) + 1, dumps[i]);
  mtest::write_fileno(int(dumps.size()));

  // merge
  const run_result tj = run("tabjoin", "");
  ASSERT_EQ(tj.status, 0) << tj.out << tj.err;
  EXPECT_EQ(tj.err, "Merging done.\n");
  for (int d = 1; d <= 2; ++d)
    for (int t = 1; t <= 3; ++t) EXPECT_FALSE(fs::exists(mtest::name(1, t, d))) << "dump " << d << " kept";
  EXPECT_FALSE(fs::exists("table3.000"));
  for (const char* f : {"table1.000", "table2.000", "vfnum.dat"}) ASSERT_TRUE(fs::exists(f)) << f;

  // every pair of the dumps in both directions, repeats summed, the self pair
  // and the edge-on pair gone
  std::vector<std::vector<mtest::entry>> kept;
  for (const auto& d : dumps) {
    kept.emplace_back();
    for (const auto& e : d)
      if (!edge_on(e)) kept.back().push_back(e);
  }
  const mtest::pairmap merged = mtest::read_merged(n);
  const mtest::pairmap want = mtest::reference(kept, mtest::scene{n, {}, {}, {}});
  EXPECT_EQ(merged, want);
  EXPECT_EQ(merged.at({1, n + 2}), 600);  // soil side 1 sees the underside of leaf 2
  EXPECT_EQ(merged.at({4, 1}), 600);
  for (const auto& gone : {std::pair{3, 4}, std::pair{7, 2}, std::pair{8, 2}, std::pair{3, n + 4}, std::pair{3, 2}})
    EXPECT_EQ(merged.count(gone), 0u) << gone.first << " " << gone.second;

  // solve
  const run_result fx = run("fluxeq", "");
  ASSERT_EQ(fx.status, 0) << fx.out << fx.err;
  EXPECT_EQ(fx.err, "Solving done.\n");
  EXPECT_NE(fx.out.find("  >>managed to swallow all view factors at once..."), std::string::npos) << fx.out;

  // the radiosity equations of each band from the same inputs: facet k of
  // polygon p sees the merged entries of its side, weighted by its own
  // reflectance and the polygon's transmittance for the other side
  const double coszn = std::cos(30.0 * 3.1415925 / 180.0);
  const auto flux = rows("radflux.dat");
  const auto absorbed = rows("absorb.dat");
  ASSERT_EQ(flux.size(), std::size_t(2 * n));
  ASSERT_EQ(absorbed.size(), std::size_t(n));
  const auto absv_recs = fixture::records("absorbv.dat");
  ASSERT_EQ(absv_recs.size(), std::size_t(1 + nb));

  for (int b = 0; b < nb; ++b) {
    const double raddir = (1.0 - s.skyl[b]) * s.radtot[b], raddif = s.skyl[b] * s.radtot[b];
    auto rho = [&](int p) { return double(s.rho[s.cat[p - 1] - 1][b]); };
    auto tau = [&](int p) { return double(s.tau[s.cat[p - 1] - 1][b]); };
    std::vector<std::vector<double>> m(2 * n, std::vector<double>(2 * n, 0.0));
    std::vector<double> e(2 * n), d(2 * n), sun(2 * n);
    for (int k = 1; k <= 2 * n; ++k) {
      const int p = (k - 1) % n + 1, o = (k - 1 + n) % (2 * n) + 1;
      d[k - 1] = (rho(p) * s.fd[k - 1] + tau(p) * s.fd[o - 1]) * raddif;
      sun[k - 1] = raddir / coszn * (rho(p) * s.darea[k - 1] + tau(p) * s.darea[o - 1]);
      e[k - 1] = d[k - 1] + sun[k - 1];
    }
    for (const auto& [key, count] : merged) {
      const int p = (key.first + 1) / 2, seen = key.second;
      const bool side1 = key.first % 2 == 1;
      const double w = double(count) / s.pint[p - 1];
      m[p - 1][seen - 1] += (side1 ? rho(p) : tau(p)) * w;
      m[n + p - 1][seen - 1] += (side1 ? tau(p) : rho(p)) * w;
    }
    std::vector<std::vector<double>> a = m;
    double q = 0;  // largest row sum: the contraction of the sweeps
    for (int i = 0; i < 2 * n; ++i) {
      double row = 0;
      for (int j = 0; j < 2 * n; ++j) {
        row += m[i][j];
        a[i][j] = (i == j ? 1.0 : 0.0) - m[i][j];
      }
      q = std::max(q, row);
    }
    ASSERT_LT(q, 1.0);
    const std::vector<double> exact = dense_solve(a, e);
    // converged to the tolerance, plus the six digits of the files
    const double tol = s.eps / (1.0 - q) + 2e-6;

    double absv = 0, tfincp = 0;
    for (int p = 1; p <= n; ++p) {
      const std::vector<double>& r1 = flux[2 * p - 2];
      const std::vector<double>& r2 = flux[2 * p - 1];
      ASSERT_EQ(r1.size(), std::size_t(1 + 2 * nb));
      ASSERT_EQ(r2.size(), std::size_t(1 + 2 * nb));
      EXPECT_EQ(r1[0], p);
      EXPECT_EQ(r2[0], p);
      const double perc = std::min(1.0, double(s.lit[p - 1]) + s.lit[n + p - 1]);
      const double xfac = perc > 0 ? 1.0 / perc : 0.0;

      // irradiance from the facets each side sees, from the dense solution
      double h1 = 0, h2 = 0;
      for (int j = 0; j < 2 * n; ++j) {
        for (const auto& [key, count] : merged)
          if ((key.first + 1) / 2 == p && key.second == j + 1)
            (key.first % 2 == 1 ? h1 : h2) += count * exact[j] / s.pint[p - 1];
      }
      const double bu1 = d[p - 1] + rho(p) * h1 + tau(p) * h2;
      const double bu2 = d[n + p - 1] + tau(p) * h1 + rho(p) * h2;
      const double bs1 = bu1 + xfac * sun[p - 1], bs2 = bu2 + xfac * sun[n + p - 1];
      EXPECT_NEAR(r1[1 + b], bs1, tol) << "sunlit side 1 of " << p << " band " << b + 1;
      EXPECT_NEAR(r1[1 + nb + b], bu1, tol) << "shaded side 1 of " << p << " band " << b + 1;
      EXPECT_NEAR(r2[1 + b], bs2, tol) << "sunlit side 2 of " << p << " band " << b + 1;
      EXPECT_NEAR(r2[1 + nb + b], bu2, tol) << "shaded side 2 of " << p << " band " << b + 1;

      // the area mean of the sunlit and shaded parts is the facet's radiosity
      const double b1 = (1 - perc) * r1[1 + nb + b] + perc * r1[1 + b];
      const double b2 = (1 - perc) * r2[1 + nb + b] + perc * r2[1 + b];
      EXPECT_NEAR(b1, exact[p - 1], tol) << "polygon " << p << " band " << b + 1;
      EXPECT_NEAR(b2, exact[n + p - 1], tol) << "polygon " << p << " band " << b + 1;

      // absorbed: sky, sun and scattered irradiance times the absorptance;
      // what is not absorbed leaves through the two sides
      const double ab = 1.0 - rho(p) - tau(p);
      const double xincd = (s.fd[p - 1] + s.fd[n + p - 1]) * raddif;
      const double xincs = raddir / coszn * (s.darea[p - 1] + s.darea[n + p - 1]);
      const double absp0 = (xincd + h1 + h2) * ab, absp1 = absp0 + xincs * xfac * ab;
      const std::vector<double>& ar = absorbed[p - 1];
      ASSERT_EQ(ar.size(), std::size_t(1 + 2 * nb));
      EXPECT_EQ(ar[0], p);
      EXPECT_NEAR(ar[1 + 2 * b], absp1, tol) << "sunlit absorbed of " << p << " band " << b + 1;
      EXPECT_NEAR(ar[2 + 2 * b], absp0, tol) << "shaded absorbed of " << p << " band " << b + 1;
      const double mean_abs = (1 - perc) * ar[2 + 2 * b] + perc * ar[1 + 2 * b];
      EXPECT_NEAR(mean_abs * (rho(p) + tau(p)), ab * (b1 + b2), 5e-6) << "balance of " << p << " band " << b + 1;

      const double absi = mean_abs * s.pint[p - 1];
      if (s.cat[p - 1] != 1) absv += absi;
      tfincp += absi / ab;
    }
    // the share of the incident radiation that the leaves absorb
    std::istringstream in(absv_recs[1 + b]);
    int band = 0;
    double frac = 0;
    in >> band >> frac;
    EXPECT_EQ(band, b + 1);
    EXPECT_NEAR(frac, absv / tfincp, 1e-5) << "band " << b + 1;
  }
}

}  // namespace
