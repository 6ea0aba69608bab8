#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/geometry.hpp"
#include "reflectance/accumulation.hpp"
#include "reflectance/parallel_views.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"
#include "viewfactors/scene_state.hpp"

namespace {

using state::point3;
using state::sharedef;
using testscene::square;

TEST(GetRef, MirrorsTheSunAboutTheNormal) {
  const float r = 1.0f / std::sqrt(2.0f);
  const struct {
    point3 n, u;
  } cases[] = {
      {{0, 0, 1}, {0.6f, 0.0f, 0.8f}},   // vertical normal: the h < 1e-5 basis
      {{0, 0, -1}, {0.0f, 0.6f, 0.8f}},  // turned down
      {{r, 0, r}, {0.0f, 0.0f, 1.0f}},   // tilted normal, sun overhead
      {{0.36f, 0.48f, 0.8f}, {0.48f, -0.6f, 0.64f}},
      {{1, 0, 0}, {0.6f, 0.8f, 0.0f}},  // horizontal normal
  };
  for (const auto& c : cases) {
    point3 got{};
    reflectance::getref(c.n, c.u, got);
    const float un = c.u[0] * c.n[0] + c.u[1] * c.n[1] + c.u[2] * c.n[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], 2.0f * un * c.n[i] - c.u[i], 1e-6f) << i;
  }
}

TEST(Fsgn, BandByBandAgainstTheRunningMean) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::int32_t n, i;
    std::vector<double> lit, shd, alit, ashd;
    float eps;
    bool want;
  } cases[] = {
      {0, 2, {}, {}, {}, {}, 0.0f, true},                                    // no band
      {2, 2, {0.5, 0.2}, {0.5, 0.1}, {0.5, 0.2}, {0.5, 0.1}, 0.0f, true},    // equal
      {1, 2, {1.02}, {0.0}, {1.0}, {0.0}, 0.01f, true},                      // 0.02 / 2 within
      {1, 1, {1.02}, {0.0}, {1.0}, {0.0}, 0.01f, false},                     // 0.02 / 1 not
      {2, 3, {1.0, 9.0}, {0.0, 0.0}, {1.0, 1.0}, {0.0, 0.0}, 0.01f, false},  // second band fails
      {1, 4, {nan}, {0.0}, {1.0}, {0.0}, 1.0f, false},                       // a NaN fails
      {1, 4, {0.0}, {0.0}, {0.0}, {0.0}, 1.0f, false},                       // 0 / 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(reflectance::fsgn(c.n, c.i, c.lit, c.shd, c.alit, c.ashd, c.eps), c.want) << c.n << " " << c.i;
}

// One sample's accumulation fed with crafted counts: a scene of flat squares
// whose radiosities are set per test, two bands.
class Accumulate : public support::scratch_dir_test {
 protected:
  static constexpr std::int32_t nb = 2;

  void scene(const std::vector<testscene::polygon>& polys, std::int32_t ncat = 2) {
    n = static_cast<std::int32_t>(polys.size());
    s = std::make_unique<sharedef>(testscene::build(polys, 20, 5.0f));
    args.jjc = n;
    args.map.dx = args.map.dy = 10.0f;
    in.nb = nb;
    in.nn = 2;
    in.mcat = ncat;
    in.fov = 0.5f;
    in.zenith.assign(3, 0.0f);
    in.azimuth.assign(3, 0.0f);
    for (state::real_table* t : {&in.bs1, &in.bu1, &in.bs2, &in.bu2}) t->allocate(nb, n);
    in.fgapview.ncat = ncat;
    in.fgapview.nnview = in.nn;
    in.fgapview.v.assign(5 * static_cast<std::size_t>(ncat) * 2, 0.0f);
    for (std::int32_t c = 1; c <= ncat; ++c)
      for (std::int32_t d = 1; d <= in.nn; ++d) in.fgapview(1, c, d) = 1.0f;
    viewing::view2(0.0f, 0.0f, in.xhs.data(), in.yhs.data(), in.zhs.data());  // sun overhead
    r = reflectance::make_refl_sums(nb, in.nn, ncat);
    st.iac = 1;
    st.jac = 1;
    st.in = &in;
    st.sbrf = sbrf;
    st.fpositive = &fpos;
  }
  // radiosities of polygon k: sunlit side 1, side 2, shaded side 1, side 2, band b value times b
  void radiosity(std::int32_t k, float s1, float s2, float u1, float u2) {
    for (std::int32_t b = 1; b <= nb; ++b) {
      in.bs1(b, k) = s1 * static_cast<float>(b);
      in.bs2(b, k) = s2 * static_cast<float>(b);
      in.bu1(b, k) = u1 * static_cast<float>(b);
      in.bu2(b, k) = u2 * static_cast<float>(b);
    }
  }
  void counts(std::int32_t k, std::int32_t lit1, std::int32_t lit2, std::int32_t shd) {
    s->irea[k] = lit1;
    s->irea[n + k] = lit2;
    s->irea2[k] = shd;
  }
  support::outcome sample(float zen = 0.0f, float azim = 0.0f) {
    st.zen = zen;
    st.azim = azim;
    return support::run([&] { converged = reflectance::accumulate_sample(*s, args, st, r, w); });
  }

  std::int32_t n = 0;
  std::unique_ptr<sharedef> s;
  viewfactors::alldir_args args;
  reflectance::bidir_inputs in;
  reflectance::refl_sums r;
  reflectance::sample_state st;
  std::array<float, reflectance::bidir_bands + 1> sbrf{};
  porous::side_shares fpos{};
  reflectance::weighting w;
  bool converged = false;
};

TEST_F(Accumulate, SolidPolygonsGiveBrfPartsMeansAndSpreads) {
  auto a = square(-2, 0, 0, 1), b = square(2, 0, 0, 1), c = square(0, 3, 0, 1);
  c.category = 2;
  scene({a, b, c});
  radiosity(1, 0.2f, 0.9f, 0.1f, 0.9f);
  radiosity(2, 0.4f, 0.9f, 0.05f, 0.9f);
  radiosity(3, 0.3f, 0.9f, 0.15f, 0.9f);
  counts(1, 10, 0, 5);
  counts(2, 30, 0, 0);
  counts(3, 20, 0, 15);
  ASSERT_FALSE(sample().end);
  EXPECT_EQ(r.isum, 80);
  EXPECT_EQ(in.indexmax, 2);
  for (std::int32_t bb = 1; bb <= nb; ++bb) {
    const double f = bb;
    const double l1 = 0.2 * f * 10 + 0.4 * f * 30, h1 = 0.1 * f * 5;
    const double l2 = 0.3 * f * 20, h2 = 0.15 * f * 15;
    EXPECT_NEAR(r.brflit(bb, 0, 1), l1 / 80, 1e-6);
    EXPECT_NEAR(r.brfshd(bb, 0, 2), h2 / 80, 1e-6);
    EXPECT_NEAR(r.brflit(bb, 0, 0), (l1 + l2) / 80, 1e-6);
    EXPECT_NEAR(r.brfshd(bb, 0, 0), (h1 + h2) / 80, 1e-6);
    // two sunlit polygons: mean and spread over the pixels
    const double mean = l1 / 40;
    const double second = (0.2 * f * 10 * 0.2 * f + 0.4 * f * 30 * 0.4 * f) / 40;
    EXPECT_NEAR(r.rlit(bb, 0, 1), mean, 1e-6);
    EXPECT_NEAR(r.elit(bb, 0, 1), std::sqrt(std::fabs(second - mean * mean) / 1), 1e-6);
    // one polygon: its radiosity as the mean, spread 0 (not the pixel sums)
    EXPECT_NEAR(r.rlit(bb, 0, 2), 0.3 * f, 1e-6);
    EXPECT_EQ(r.elit(bb, 0, 2), 0.0);
    EXPECT_NEAR(r.rshd(bb, 0, 1), 0.1 * f, 1e-6);
    EXPECT_EQ(r.eshd(bb, 0, 1), 0.0);
    // the first sample sets the running means
    EXPECT_EQ(r.brflit(bb, 1, 0), r.brflit(bb, 0, 0));
    EXPECT_EQ(r.rlit(bb, 1, 2), r.rlit(bb, 0, 2));
  }
  EXPECT_EQ(r.nlit[1], 2);
  EXPECT_EQ(r.nshd[1], 1);
  EXPECT_EQ(r.fsum[1], 80.0f);
  EXPECT_EQ(r.freas_at(1, 1), 40.0f);
  EXPECT_EQ(r.freau_at(1, 2), 15.0f);
  EXPECT_FALSE(converged);  // never on the first sample
}

TEST_F(Accumulate, DarkPolygonsLeaveThePixelSumButStillCount) {
  const struct {
    bool single;
    std::int32_t isum, ireau;
  } cases[] = {{false, 10, 0}, {true, 16, 6}};  // single keeps the shaded pixels
  for (const auto& c : cases) {
    SCOPED_TRACE(c.single);
    scene({square(-2, 0, 0, 1), square(2, 0, 0, 1)});
    args.single = c.single;
    radiosity(1, 0.5f, 0.5f, 0.0f, 0.0f);  // lit polygon without shaded radiosity
    radiosity(2, 0.0f, 0.0f, 0.0f, 0.0f);  // dark polygon
    counts(1, 10, 0, 6);
    counts(2, 4, 0, 0);
    ASSERT_FALSE(sample().end);
    EXPECT_EQ(r.isum, c.isum);
    EXPECT_EQ(r.ireas[1], 10);  // the dark polygon's pixels removed
    EXPECT_EQ(r.ireau[1], c.ireau);
    EXPECT_EQ(r.nlit[1], 2);  // but it counts
    EXPECT_NEAR(r.brflit(1, 0, 1), 5.0 / c.isum, 1e-7);
  }
}

TEST_F(Accumulate, NothingVisibleDividesByOne) {
  scene({square(0, 0, 0, 1)});
  radiosity(1, 0.5f, 0.5f, 0.1f, 0.1f);
  ASSERT_FALSE(sample().end);
  EXPECT_EQ(r.isum, 1);
  EXPECT_EQ(r.brflit(1, 0, 0), 0.0);
}

TEST_F(Accumulate, MidSkipsPolygonsOutsideTheCentralBox) {
  scene({square(0, 0, 0, 1), square(4, 0, 0, 1)});  // 4 > 0.3 * 10
  s->busemid = true;
  radiosity(1, 0.5f, 0.5f, 0.1f, 0.1f);
  radiosity(2, 0.7f, 0.5f, 0.1f, 0.1f);
  counts(1, 10, 0, 0);
  counts(2, 20, 0, 30);
  ASSERT_FALSE(sample().end);
  EXPECT_EQ(r.isum, 10);
  EXPECT_EQ(r.nlit[1], 1);
  EXPECT_NEAR(r.brflit(1, 0, 0), 0.5, 1e-7);
}

// A centre exactly on the edge of the box is kept; each axis of the box
// takes its own extent: a scene of 10 m by 40 m keeps centres within 3 m in
// x and 12 m in y.
TEST_F(Accumulate, CentreExactlyAtTheMidBoundaryIsKept) {
  const float edge = 0.3f * 10.0f;  // 0.3 dx, dx = 10
  const float beyond = std::nextafter(edge, 10.0f);
  const struct {
    point3 centre;
    float dy;
    bool kept;
  } cases[] = {{{edge, -edge, 0}, 10, true}, {{-edge, edge, 0}, 10, true}, {{beyond, 0, 0}, 10, false},
               {{0, -beyond, 0}, 10, false}, {{0, 10, 0}, 40, true},       {{0, -12, 0}, 40, true},
               {{0, 12.5f, 0}, 40, false},   {{-3.5f, 0, 0}, 40, false},   {{edge, 11, 0}, 40, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centre[0] << " " << c.centre[1] << ", dy " << c.dy);
    scene({square(0, 0, 0, 1)});
    args.map.dy = c.dy;
    s->busemid = true;
    s->xvw = {0.0f, 0.0f, 0.0f};
    s->pcenter[1] = c.centre;
    radiosity(1, 0.5f, 0.5f, 0.1f, 0.1f);
    counts(1, 10, 0, 0);
    ASSERT_FALSE(sample().end);
    EXPECT_EQ(r.isum, c.kept ? 10 : 1);
  }
}

// The weighting of the loop variant with sub-leaf view tables: crowns weigh
// as solid polygons, and the sample reports its zero-radiosity polygons and
// an empty sum.
TEST_F(Accumulate, VariantWeightingWithoutCrownFacesAndWithReports) {
  const reflectance::weighting variant{false, true};
  auto crown = square(-2, 0, 0, 1);
  crown.plai = 0.5f;
  const struct {
    bool variant, single;
    std::int32_t jac;
    std::int32_t want_lit1, want_lit2, isum;
    bool lines;
  } cases[] = {
      // the crown's 30 + 10 sunlit pixels: default row (1, 0, 0) moves all to side 1
      {false, false, 1, 40, 0, 40 + 5 + 4, false},
      {false, true, 1, 40, 0, 40 + 5 + 4 + 6, false},  // single keeps the dark shaded pixels
      {true, false, 1, 30, 10, 40 + 5 + 4, true},
      {true, true, 1, 30, 10, 40 + 5 + 4 + 6, true},
      {true, false, 2, 30, 10, 40 + 5 + 4, false},  // lines at the first sample only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.variant << c.single << c.jac);
    scene({crown, square(2, 0, 0, 1), square(0, 3, 0, 1)});
    w = c.variant ? variant : reflectance::weighting{};
    args.single = c.single;
    fpos[1][1] = 0.5f;
    fpos[1][2] = 0.5f;
    radiosity(1, 0.8f, 0.4f, 0.1f, 0.05f);
    radiosity(2, 0.3f, 0.3f, 0.0f, 0.0f);  // no shaded radiosity
    radiosity(3, 0.0f, 0.0f, 0.2f, 0.2f);  // no sunlit radiosity
    counts(1, 30, 10, 5);
    counts(2, 4, 0, 6);
    counts(3, 7, 0, 0);
    st.jac = c.jac;
    const support::outcome o = sample();
    ASSERT_FALSE(o.end);
    EXPECT_EQ(s->irea[1], c.want_lit1);
    EXPECT_EQ(s->irea[n + 1], c.want_lit2);
    EXPECT_EQ(r.isum, c.isum);
    EXPECT_EQ(o.out.find("zero B") != std::string::npos, c.lines) << o.out;
    if (c.lines) {
      const std::int32_t nu = c.single ? 0 : 1, nuzero = c.single ? 0 : 6;
      EXPECT_NE(o.out.find(" 1 zero B for nonzero irea:  7\n"), std::string::npos) << o.out;
      EXPECT_NE(o.out.find(std::to_string(nu) + " zero B for nonzero irea2:  " + std::to_string(nuzero)),
                std::string::npos)
          << o.out;
    }
    if (c.variant) {
      // the crown's sides weighed with their own radiosities, no face mixing
      const double l = 0.8 * 30 + 0.4 * 10;
      EXPECT_NEAR(r.brflit(1, 0, 1) * r.isum, l + 0.3 * 4 + 0.0 * 7, 1e-5);
    }
  }
  // nothing counted: the variant says so
  scene({square(0, 0, 0, 1)});
  w = variant;
  radiosity(1, 0.5f, 0.5f, 0.1f, 0.1f);
  const support::outcome o = sample();
  ASSERT_FALSE(o.end);
  EXPECT_EQ(r.isum, 1);
  EXPECT_NE(o.out.find("zero proj. area!"), std::string::npos) << o.out;
}

TEST_F(Accumulate, PorousCrownSplitByItsBaseSceneRow) {
  const float p1 = 0.7f, p2 = 0.2f, tau = 0.5f;
  const struct {
    bool table;
    bool down;  // seen from its back
    std::int32_t lit1, lit2;
    std::int32_t want1, want2, nlit;
  } cases[] = {
      {false, false, 30, 10, 40, 0, 1},  // no table: (1, 0, 0) keeps all on side 1
      {true, false, 30, 10, 24, 12, 1},  // trunc(0.6 * 40), trunc(0.3 * 40)
      {false, true, 0, 10, 10, 0, 1},    // back, all moved to side 1 by the default row
      {true, true, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << c.down);
    auto crown = square(0, 0, 0, 1, c.down);
    crown.plai = 0.5f;
    scene({crown});
    if (c.table) {
      in.fgapview(1, 1, 1) = 0.6f;
      in.fgapview(2, 1, 1) = 0.05f;
      in.fgapview(3, 1, 1) = 0.3f;
    }
    fpos[1][1] = p1;
    fpos[1][2] = p2;
    in.taus[1][1] = in.taus[2][1] = tau;
    radiosity(1, 0.8f, 0.4f, 0.1f, 0.05f);
    counts(1, c.lit1, c.lit2, 5);
    ASSERT_FALSE(sample().end);
    EXPECT_EQ(s->irea[1], c.want1);
    EXPECT_EQ(s->irea[2], c.want2);
    EXPECT_EQ(r.nlit[1], c.nlit);
    // face mixing of band 1
    const float s1 = 0.8f, s2 = 0.4f, u1 = 0.1f, u2 = 0.05f, d1 = s1 - u1, d2 = s2 - u2;
    float m1, m2;
    if (!c.down) {
      m1 = u1 + p1 * d1 + p2 * tau * d2;
      m2 = u2 + p1 * d1 + p2 * d2;
    } else {
      m1 = u1 + p1 * tau * d2 + p2 * d1;
      m2 = u2 + p1 * d2 + p2 * d1;
    }
    const float seen = c.down ? m2 : m1, other = c.down ? m1 : m2;
    const float l = seen * static_cast<float>(c.want1) + other * static_cast<float>(c.want2);
    const std::int32_t isum = c.want1 + c.want2 + 5;
    EXPECT_NEAR(r.brflit(1, 0, 1), static_cast<double>(l) / isum, 1e-6);
    EXPECT_NEAR(r.brfshd(1, 0, 1), (c.down ? u2 : u1) * 5.0 / isum, 1e-6);
  }
}

TEST_F(Accumulate, CrownSeenFromBehindWithLightOnlyOnItsOtherFace) {
  auto crown = square(0, 0, 0, 1, true);
  crown.plai = 0.5f;
  scene({crown});
  in.fgapview(1, 1, 1) = 0.0f;
  in.fgapview(3, 1, 1) = 1.0f;  // every sunlit pixel onto the other face
  fpos[1][1] = 1.0f;
  radiosity(1, 0.8f, 0.4f, 0.1f, 0.05f);
  counts(1, 20, 0, 0);
  ASSERT_FALSE(sample().end);
  EXPECT_EQ(s->irea[1], 0);
  EXPECT_EQ(s->irea[2], 20);
  EXPECT_GT(r.brflit(1, 0, 1), 0.0);  // in the BRF
  EXPECT_EQ(r.nlit[1], 0);            // not in the category's statistics
  EXPECT_EQ(r.rlit(1, 0, 1), 0.0);
}

TEST_F(Accumulate, SoilCategoryCorrectedBand) {
  scene({square(0, 0, 0, 1)});
  in.corrs = true;
  in.icats = 1;
  sbrf[1] = 2.0f;
  sbrf[2] = 0.5f;
  radiosity(1, 0.25f, 0.0f, 0.1f, 0.0f);
  counts(1, 10, 0, 10);
  ASSERT_FALSE(sample().end);
  EXPECT_NEAR(r.brflit(1, 0, 0), 0.25 * 2 * 10 / 20, 1e-7);
  EXPECT_NEAR(r.brfshd(2, 0, 0), 0.2 * 0.5 * 10 / 20, 1e-7);
}

TEST_F(Accumulate, SpecularTermAtNormalIncidence) {
  scene({square(0, 0, 0, 1)});
  in.ispec = 1;
  in.rin = 1.5f;
  in.phong = 10.0f;
  in.raddir = 100.0f;
  radiosity(1, 0.25f, 0.0f, 0.1f, 0.0f);
  counts(1, 10, 0, 10);
  const support::outcome o = sample();
  ASSERT_FALSE(o.end);
  const float rho = (0.5f / 2.5f) * (0.5f / 2.5f);
  EXPECT_NE(o.out.find(" perp. case rhospec = "), std::string::npos);
  EXPECT_NE(o.out.find(" max. rhospec        = "), std::string::npos);
  EXPECT_NE(o.out.find(" total spec contrib. = "), std::string::npos);
  const float p = rho * 1.0f * 100.0f * 3.1415927f;
  EXPECT_NEAR(r.brflit(1, 0, 0), (0.25f + p) * 10.0 / 20, 1e-4);
  EXPECT_NEAR(r.brflit(2, 0, 0), (0.5f + p) * 10.0 / 20, 1e-4);
  EXPECT_FLOAT_EQ(r.rhomax, rho);
  EXPECT_FLOAT_EQ(r.btot, p * 10.0f);
}

TEST_F(Accumulate, SpecularTermOffNormalAndOnTheHorizon) {
  scene({square(0, 0, 0, 1)});
  in.ispec = 1;
  in.rin = 1.5f;
  in.phong = 1.0f;
  in.raddir = 100.0f;
  radiosity(1, 0.001f, 0.0f, 0.0f, 0.0f);
  counts(1, 10, 0, 0);
  // sun at 60 degrees, viewed in its mirror direction: phg = 1
  viewing::view2(math::rad(60.0f), 0.0f, in.xhs.data(), in.yhs.data(), in.zhs.data());
  ASSERT_FALSE(sample(math::rad(60.0f), 3.1415927f).end);
  const float a = std::acos(in.zhs[2]);
  const float bt = std::asin(std::sin(a) / 1.5f);
  const float rho = 0.5f * (std::pow(std::sin(a - bt) / std::sin(a + bt), 2.0f) +
                            std::pow(std::tan(a - bt) / std::tan(a + bt), 2.0f));
  EXPECT_NEAR(r.rhomax, rho, 1e-5f);
  EXPECT_NEAR(r.phgmax, 1.0f, 1e-4f);
  EXPECT_NEAR(r.brflit(1, 0, 0), 0.001f + rho * 100.0f * 3.1415927f, 1e-2);
  // a sun on the horizon: no direct irradiance, no NaN
  in.zhs = {1.0f, 0.0f, 0.0f};
  s->pnorm[1] = {0.6f, 0.0f, 0.8f};
  ASSERT_FALSE(sample(0.3f, 0.0f).end);
  EXPECT_NEAR(r.brflit(1, 0, 0), 0.001, 1e-9);
}

TEST_F(Accumulate, Stops) {
  scene({square(0, 0, 0, 1), square(2, 0, 0, 1)});
  s->pnorm[1] = {0.0f, 0.0f, 1.01f};
  support::outcome o = sample();
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "invalid dot product");
  EXPECT_EQ(o.end->status, 1);

  scene({square(0, 0, 0, 1), square(2, 0, 0, 1)});
  counts(1, INT32_MAX - 5, 0, 0);
  counts(2, 3, 0, 3);
  o = sample();
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "isum overflow detected");
  EXPECT_EQ(o.end->status, 1);
}

TEST_F(Accumulate, InputsTheAccumulationRefuses) {
  auto crown = square(0, 0, 0, 1);
  crown.plai = 0.5f;
  crown.category = 41;
  scene({crown}, 41);
  support::outcome o = support::run([&] { reflectance::check_refl_inputs(*s, n, in); });
  ASSERT_TRUE(o.end);
  EXPECT_NE(o.end->message.find("category 41"), std::string::npos);
  // a solid polygon of that category is fine
  s->plai[1] = 0.0f;
  EXPECT_FALSE(support::run([&] { reflectance::check_refl_inputs(*s, n, in); }).end);
  in.ispec = 1;
  in.rin = 0.9f;
  o = support::run([&] { reflectance::check_refl_inputs(*s, n, in); });
  ASSERT_TRUE(o.end);
  EXPECT_NE(o.end->message.find("ref.in"), std::string::npos);
}

TEST_F(Accumulate, RunningMeansConvergenceAndDirectionEnd) {
  scene({square(0, 0, 0, 1)});
  in.fov = 2.0f;
  radiosity(1, 0.5f, 0.0f, 0.1f, 0.0f);
  const std::int32_t lit[] = {10, 30, 20};
  for (std::int32_t j = 1; j <= 3; ++j) {
    counts(1, lit[j - 1], 0, 10);
    st.jac = j;
    ASSERT_FALSE(sample(0.5f, 0.0f).end);
  }
  // mean of 10/20, 30/40 and 20/30 of 0.5 (band 1)
  const double want = (0.5 * 10 / 20 + 0.5 * 30 / 40 + 0.5 * 20 / 30) / 3;
  EXPECT_NEAR(r.brflit(1, 1, 0), want, 1e-7);
  EXPECT_FLOAT_EQ(r.fsum[1], 30.0f);
  EXPECT_FLOAT_EQ(r.freas_at(1, 1), 20.0f);
  // the last sample against the mean: |q - 1| / 3
  const double q = (0.5 * 20 / 30 + 0.1 * 10 / 30) / (want + r.brfshd(1, 1, 0));
  EXPECT_EQ(converged, std::fabs(q - 1) / 3 <= reflectance::fsgn_tolerance);

  // off nadir: the hemispheric sum; near nadir: the nadir BRF
  support::outcome o = support::run([&] { reflectance::accumulate_direction(st, r); });
  const double total = r.brflit(1, 1, 0) + r.brfshd(1, 1, 0);
  EXPECT_NEAR(in.tsum[1], total * std::sin(0.5f) * std::cos(0.5f), 1e-6);
  EXPECT_EQ(r.ntsum, 1);
  EXPECT_EQ(r.f_nadir[1], 0.0f);
  EXPECT_NE(o.out.find(" done  3 angles within  2.00000 FOV for direction  1"), std::string::npos) << o.out;
  st.zen = 0.05f;
  in.fov = 0.5f;
  o = support::run([&] { reflectance::accumulate_direction(st, r); });
  EXPECT_FLOAT_EQ(r.f_nadir[1], static_cast<float>(total));
  EXPECT_EQ(r.ntsum, 1);
  EXPECT_EQ(o.out, "");  // no "done" line below 1 degree
}

// The albedo sums take the zenith of the direction's last sample, not the listed one.
TEST_F(Accumulate, LastSampleZenithDecidesBetweenNadirAndHemisphere) {
  scene({square(0, 0, 0, 1)});
  in.zenith[1] = 0.08f;
  r.brflit(1, 1, 0) = 0.25;
  const struct {
    float last_zen;
    bool nadir;
  } cases[] = {{0.11f, false}, {0.09f, true}, {0.1f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_zen);
    in.tsum.fill(0.0f);
    r.f_nadir.fill(0.0f);
    st.zen = c.last_zen;
    ASSERT_FALSE(support::run([&] { reflectance::accumulate_direction(st, r); }).end);
    EXPECT_EQ(r.f_nadir[1] == 0.25f, c.nadir);
    EXPECT_EQ(in.tsum[1] > 0.0f, !c.nadir);
  }
}

}  // namespace

namespace {

// A worker thread accumulates direction 2 into sums of one direction (slot
// 1): its running means, convergence results and albedo sums are those of
// slot 2 of the run's sums, while the base-scene shares of a porous crown
// are still those of direction 2.
TEST_F(Accumulate, OneDirectionSumsOfAWorkerMatchTheRunsSlot) {
  auto crown = square(-2, 0, 0, 1);
  crown.plai = 0.5f;
  auto wall = square(2, 0, 0, 1);
  wall.category = 2;
  scene({crown, wall});
  radiosity(1, 0.3f, 0.2f, 0.1f, 0.05f);
  radiosity(2, 0.6f, 0.4f, 0.2f, 0.1f);
  in.fgapview(1, 1, 1) = 1.0f;
  in.fgapview(1, 1, 2) = 0.5f;  // direction 2 keeps half the crown's sunlit pixels on side 1
  in.fgapview(3, 1, 2) = 0.25f;
  fpos[1][1] = 0.7f;
  fpos[1][2] = 0.2f;
  in.fov = 2.0f;
  reflectance::refl_sums one = reflectance::make_refl_sums(nb, 1, 2);
  const std::int32_t lit[] = {40, 12, 31, 25};
  const std::int32_t shd[] = {8, 20, 3, 11};
  for (std::int32_t j = 1; j <= 4; ++j) {
    SCOPED_TRACE(j);
    st.iac = 2;
    st.jac = j;
    // the run's sums, slot 2
    st.slot = 0;
    counts(1, lit[j - 1], 0, shd[j - 1]);
    counts(2, shd[j - 1], 0, lit[j - 1]);
    ASSERT_FALSE(sample(0.3f + 0.01f * j, 1.0f).end);
    const bool run_converged = converged;
    const std::int32_t crown_lit = s->irea[1];
    // the worker's sums, slot 1, from the same counts
    st.slot = 1;
    counts(1, lit[j - 1], 0, shd[j - 1]);
    counts(2, shd[j - 1], 0, lit[j - 1]);
    std::swap(r, one);
    ASSERT_FALSE(sample(0.3f + 0.01f * j, 1.0f).end);
    std::swap(r, one);
    EXPECT_EQ(converged, run_converged);
    EXPECT_EQ(s->irea[1], crown_lit);
    EXPECT_EQ(crown_lit, static_cast<std::int32_t>(0.5f * static_cast<float>(lit[j - 1])));
  }
  const reflectance::direction_means run_means = reflectance::take_slot(r, 2);
  const reflectance::direction_means worker_means = reflectance::take_slot(one, 1);
  EXPECT_EQ(worker_means.tables, run_means.tables);
  EXPECT_EQ(worker_means.fsum, run_means.fsum);
  EXPECT_EQ(worker_means.freas, run_means.freas);
  EXPECT_EQ(worker_means.freau, run_means.freau);
  EXPECT_NE(run_means.fsum, 0.0f);

  // handed over: the run's slot 2 as the worker left it, then the albedo sums
  reflectance::refl_sums handed = reflectance::make_refl_sums(nb, in.nn, 2);
  reflectance::put_slot(handed, 2, worker_means);
  const std::array<float, reflectance::bidir_bands + 1> before = in.tsum;
  st.slot = 0;
  ASSERT_FALSE(support::run([&] { reflectance::direction_totals(st, r); }).end);
  const std::array<float, reflectance::bidir_bands + 1> from_run = in.tsum;
  in.tsum = before;
  ASSERT_FALSE(support::run([&] { reflectance::direction_totals(st, handed); }).end);
  EXPECT_EQ(in.tsum, from_run);
  EXPECT_NE(in.tsum[1], 0.0f);
}

// Directions handed over in direction order: each one's means go to its own
// slot, and the run's largest category is the largest any direction met,
// whichever comes last, so that every category met gets its product files.
TEST(DirectionHandover, LargestCategoryOfAnyDirection) {
  const struct {
    std::array<std::int32_t, 3> met;  // largest category of directions 1, 2, 3
    std::int32_t run;
  } cases[] = {{{3, 1, 2}, 3}, {{1, 2, 3}, 3}, {{2, 3, 0}, 3}, {{0, 0, 0}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.met[0] << " " << c.met[1] << " " << c.met[2]);
    reflectance::bidir_inputs in;
    in.nn = 3;
    reflectance::refl_sums r = reflectance::make_refl_sums(1, 3, 3);
    for (std::int32_t d = 1; d <= 3; ++d) {
      reflectance::direction_result e;
      e.means = reflectance::take_slot(r, d);
      e.means.fsum = static_cast<float>(10 * d);
      e.zen = 0.5f;
      e.indexmax = c.met[static_cast<std::size_t>(d - 1)];
      reflectance::take_direction(in, r, d, e);
    }
    EXPECT_EQ(in.indexmax, c.run);
    for (std::int32_t d = 1; d <= 3; ++d) EXPECT_EQ(r.fsum[static_cast<std::size_t>(d)], 10.0f * d);
    EXPECT_EQ(r.ntsum, 3);
  }
}

}  // namespace
