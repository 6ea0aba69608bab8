#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gap_scene.hpp"
#include "legacy/crown_sunlit_shares.hpp"
#include "legacy/gap_object_loop.hpp"
#include "reflectance/field_of_view.hpp"
#include "state/view_transform.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using gaptest::count_of;
using gaptest::has_line;
using gaptest::layer;
using gaptest::put;
using gaptest::square;
using legacy::gap_counts;
using legacy::gap_inputs;
using support::run;

constexpr float pi = 3.1415927f;

// ------------------------------------------------------------------ one sample, counts set by hand

// Polygons with hand-set counts and radiances, two bands and two
// categories, one view direction; nothing is projected.
struct sample_case {
  std::unique_ptr<state::sharedef> holder;
  state::sharedef& s;
  viewfactors::alldir_args args;
  gap_inputs g;
  reflectance::sub_sums r;
  gap_counts c;
  std::int32_t n;

  explicit sample_case(const std::vector<testscene::polygon>& polys)
      : holder(std::make_unique<state::sharedef>(testscene::build(polys, 8, 1.0f))),
        s(*holder),
        n(static_cast<std::int32_t>(polys.size())) {
    args.jjc = n;
    args.map.dx = args.map.dy = 2.0f;
    args.sunzen = 0.0f;
    s.nmaxnumleaf = 4;
    state::allocate_subleaf(s, 4, n);
    reflectance::bidir_inputs& in = g.in;
    in.nb = 2;
    in.mcat = 2;
    in.nn = 1;
    viewing::view2(0.0f, 0.0f, in.xhs.data(), in.yhs.data(), in.zhs.data());
    for (state::real_table* t : {&in.bs1, &in.bu1, &in.bs2, &in.bu2}) t->allocate(2, n);
    in.fgapview.ncat = 2;
    in.fgapview.nnview = 1;
    in.fgapview.v.assign(10, 0.0f);
    for (std::int32_t b = 1; b <= 2; ++b) {
      g.skyl[b] = 0.25f;
      g.radtot[b] = 100.0f;
      for (std::int32_t cat = 1; cat <= 2; ++cat) {
        g.rhos[b][cat] = 0.5f;
        in.taus[b][cat] = 0.25f;
      }
    }
    g.fsubarea.allocate(4, n);
    g.nnleaf.assign(static_cast<std::size_t>(n) + 1, 0);
    g.fsubview.rows = 4;
    g.fsubview.cols = n;
    g.fsubview.v.assign(4 * static_cast<std::size_t>(n), 0);
    r = reflectance::make_sub_sums(2, 1, 2);
  }
  // Radiances of polygon k in both bands: sunlit and shaded of side 1 and side 2.
  void radiance(std::int32_t k, float s1, float u1, float s2, float u2) {
    for (std::int32_t b = 1; b <= 2; ++b) {
      g.in.bs1(b, k) = s1;
      g.in.bu1(b, k) = u1;
      g.in.bs2(b, k) = s2;
      g.in.bu2(b, k) = u2;
    }
  }
  void counts(std::int32_t k, std::int32_t lit1, std::int32_t lit2, std::int32_t shd) {
    s.irea[k] = lit1;
    s.irea[n + k] = lit2;
    s.irea2[k] = shd;
  }
  // One sample toward (zen, azim), soil factors sbrf of both bands.
  support::outcome sample(float zen = 0.0f, float azim = 0.0f, float sbrf = 1.0f) {
    const std::vector<float> f{0.0f, sbrf, sbrf};
    return run([&] { legacy::gap_sample(s, args, g, 1, 1, zen, azim, f, r, c); });
  }
};

TEST(GapSample, ZeroRadiancePolygonsLeaveThePixelSum) {
  const std::vector<testscene::polygon> three{square(0, 0, 0, 1), square(0, 0, 0, 1), square(0, 0, 0, 1)};
  const auto dark_two = [](sample_case& c) {
    c.radiance(1, 2.0f, 1.0f, 2.0f, 1.0f);
    c.radiance(2, 0.0f, 1.0f, 0.0f, 1.0f);  // no sunlit radiance
    c.radiance(3, 0.0f, 0.0f, 0.0f, 0.0f);  // none at all
    c.counts(1, 10, 0, 5);
    c.counts(2, 7, 0, 3);
    c.counts(3, 4, 0, 2);
  };
  sample_case sc(three);
  dark_two(sc);
  const auto o = sc.sample();
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_TRUE(has_line(o.out, "   2 zero B for nonzero irea:  11")) << o.out;
  EXPECT_TRUE(has_line(o.out, "   1 zero B for nonzero irea2:  2")) << o.out;
  EXPECT_EQ(sc.c.isum, 31 - 11 - 2);
  EXPECT_EQ(sc.c.ireas[1], 10);
  EXPECT_EQ(sc.c.ireau[1], 8);
  EXPECT_EQ(sc.r.fsum[1], 18.0f);
  // only polygon 1 brings sunlit radiance: 2 x 10 over 18 pixels
  EXPECT_DOUBLE_EQ(sc.r.brflit(1, 1, 0), 20.0 / 18.0);
  EXPECT_FALSE(o.out.find("zero proj. area!") != std::string::npos);

  // a single-scattering run keeps the shaded pixels of polygons without
  // shaded radiance in the sum, as the other reflectance loops do
  sample_case single(three);
  single.args.single = true;
  dark_two(single);
  const auto g = single.sample();
  ASSERT_FALSE(g.end) << g.out;
  EXPECT_TRUE(has_line(g.out, "   2 zero B for nonzero irea:  11")) << g.out;
  EXPECT_TRUE(has_line(g.out, "   0 zero B for nonzero irea2:  0")) << g.out;
  EXPECT_EQ(single.c.isum, 31 - 11);
  EXPECT_EQ(single.c.ireau[1], 10);

  // every visible pixel dark: the sum is taken as 1
  sample_case dark({square(0, 0, 0, 1)});
  dark.counts(1, 3, 0, 2);
  const auto d = dark.sample();
  ASSERT_FALSE(d.end);
  EXPECT_TRUE(has_line(d.out, " zero proj. area!")) << d.out;
  EXPECT_EQ(dark.c.isum, 1);
  EXPECT_EQ(dark.r.brflit(1, 1, 0), 0.0);
}

TEST(GapSample, SpecularTermOnlyWithSunAndViewerOnOneSide) {
  struct spec_case {
    float sunzen;   // sun zenith, rad (azimuth 0)
    float viewzen;  // view zenith, rad
    bool perp;      // normal incidence: the reflectance of the refractive index alone
    bool term;      // a specular term expected
  } cases[] = {
      {0.0f, 0.0f, true, true},
      {0.5f, 0.5f, false, true},
      {0.0f, pi, false, false},  // viewer below the upward square
  };
  for (const spec_case& k : cases) {
    sample_case sc({square(0, 0, 0, 1)});
    sc.g.in.ispec = 1;
    sc.g.in.rin = 1.5f;
    sc.g.in.phong = 1.0f;
    sc.g.in.raddir = 100.0f;
    viewing::view2(k.sunzen, 0.0f, sc.g.in.xhs.data(), sc.g.in.yhs.data(), sc.g.in.zhs.data());
    sc.radiance(1, 1.0f, 0.0f, 1.0f, 0.0f);
    sc.counts(1, 10, 0, 0);
    const auto o = sc.sample(k.viewzen, pi);  // mirror azimuth of the sun
    ASSERT_FALSE(o.end) << o.out;
    EXPECT_EQ(o.out.find("perp. case rhospec = ") != std::string::npos, k.perp) << o.out;
    EXPECT_EQ(sc.c.btot > 0.0f, k.term) << k.sunzen << " " << k.viewzen;
    EXPECT_NE(o.out.find("total spec contrib. = "), std::string::npos);
    if (k.perp) {
      // 0.04 x 1 x 100 x pi added to the seen side's 1.0 per pixel
      const float spb = 0.04f * 100.0f * pi;
      EXPECT_NEAR(sc.r.brflit(1, 1, 0), 1.0 + spb, 1e-3);
    }
    if (!k.term) {
      EXPECT_DOUBLE_EQ(sc.r.brflit(1, 1, 0), 1.0);
    }
  }
}

// A category made by one polygon gets its mean, not the undivided sum; its
// spread is 0. The sunlit sums of a polygon seen on side 2 need sunlit
// pixels on its seen face.
TEST(GapSample, CategoryMeansAndTheSideSeen) {
  sample_case sc({square(0, 0, 0, 1), square(0, 0, 0, 1, true)});
  sc.s.fsign[2] = 2;
  sc.radiance(1, 3.0f, 1.0f, 5.0f, 1.0f);
  sc.radiance(2, 3.0f, 1.0f, 5.0f, 1.0f);
  sc.counts(1, 4, 2, 2);  // seen on side 1: s1 on irea(k), s2 on irea(N + k)
  sc.counts(2, 0, 6, 2);  // seen on side 2, lit only on the other face
  ASSERT_FALSE(sc.sample().end);
  EXPECT_EQ(sc.c.nlit[1], 1);
  EXPECT_EQ(sc.c.nlit[2], 0);
  EXPECT_EQ(sc.c.isum, 16);
  EXPECT_DOUBLE_EQ(sc.r.rlit(1, 1, 1), (3.0 * 4 + 5.0 * 2) / 6.0);
  EXPECT_DOUBLE_EQ(sc.r.elit(1, 1, 1), 0.0);
  EXPECT_DOUBLE_EQ(sc.r.rshd(1, 1, 1), 1.0);
  // category 2 enters the BRF (side 1 lit face, 3 x 6) but gets no sunlit mean
  EXPECT_DOUBLE_EQ(sc.r.brflit(1, 1, 2), 18.0 / 16.0);
  EXPECT_DOUBLE_EQ(sc.r.rlit(1, 1, 2), 0.0);
  EXPECT_EQ(sc.r.freas_at(1, 2), 6.0f);
  EXPECT_EQ(sc.r.indexmax, 2);
}

// Single scattering of the sub-leaves added to the seen side:
// (1 - skyl) radtot x0 / cos(sunzen) / count.
TEST(GapSample, SubleafTerm) {
  struct leaf_case {
    const char* what;
    float plai;
    std::int32_t nnleaf;
    std::vector<float> w;           // crsubleaf of the sub-leaves
    std::vector<std::int8_t> view;  // fsubview
    std::vector<float> area;        // fsubarea
    float x0;                       // expected term before the irradiance factor
    std::int32_t count;
    float sunzen = 0.0f;  // rad
  };
  const leaf_case cases[] = {
      {"no positive weight", 0.05f, 3, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0.0f, 0},
      // rho 0.5 x 0.2 x 0.5 + tau 0.25 x 0.4 x 1; count int(int(0.5) + 1) = 1
      {"reflect and transmit", 0.05f, 3, {0.5f, 1.0f, 0.0f}, {1, -1, 1}, {0.2f, 0.4f, 0.6f}, 0.15f, 1},
      // one sub-leaf: the base-scene sun values 0.4, 0.8 on 6 and 2 pixels
      {"one sub-leaf", 0.05f, 1, {2.0f}, {0}, {0.0f}, 0.5f * 0.4f * 6 + 0.25f * 0.8f * 2, 8},
      {"solid polygon", 0.0f, 3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.0f, 0},
      {"plai 0.9", 0.9f, 3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.0f, 0},
      // a sun on the horizon (its cosine a tiny negative float) brings no direct light
      {"sun on the horizon",
       0.05f,
       3,
       {0.5f, 1.0f, 0.0f},
       {1, -1, 1},
       {0.2f, 0.4f, 0.6f},
       0.0f,
       0,
       pi / 2.0f},
  };
  for (const leaf_case& k : cases) {
    testscene::polygon p = square(0, 0, 0, 1);
    p.plai = k.plai;
    sample_case sc({p});
    sc.radiance(1, 1.0f, 0.0f, 1.0f, 0.0f);
    sc.counts(1, 6, 2, 0);
    sc.args.sunzen = k.sunzen;
    sc.g.nnleaf[1] = static_cast<std::int16_t>(k.nnleaf);
    sc.g.in.fgapview(4, 1, 1) = 0.4f;
    sc.g.in.fgapview(5, 1, 1) = 0.8f;
    for (std::int32_t j = 1; j <= k.nnleaf; ++j) {
      sc.s.crsubleaf(j, 1) = k.w[static_cast<std::size_t>(j - 1)];
      sc.g.fsubview(j, 1) = k.view[static_cast<std::size_t>(j - 1)];
      sc.g.fsubarea(j, 1) = k.area[static_cast<std::size_t>(j - 1)];
    }
    ASSERT_FALSE(sc.sample().end) << k.what;
    float x0 = 0.75f * 100.0f * k.x0 / 1.0f;
    if (k.count > 0) x0 = x0 / static_cast<float>(k.count);
    // seen on side 1: (s1 + x0) on 6 pixels, s2 on 2, over 8 pixels
    const double want = (static_cast<double>(2.0f * 1.0f + (1.0f + x0) * 6.0f)) / 8.0;
    EXPECT_NEAR(sc.r.brflit(1, 1, 0), want, 1e-5 * want) << k.what;
  }
}

// A crown whose sunlit share comes from gap_sunlit: its seen-face and shaded
// pixels are split anew, the other face's sunlit pixels stay.
TEST(GapSample, CrownOverrideTakesTheSunlitShare) {
  sample_case sc({layer(0, 0, 0, 1, 0.5f)});
  sc.s.fhetsunlit.allocate(1, 1);
  sc.s.fhetsunlit(1, 1) = 0.25f;
  sc.radiance(1, 1.0f, 1.0f, 1.0f, 1.0f);
  sc.counts(1, 6, 2, 5);  // t = 13: irea(k) = trunc(3.25) = 3, irea2 = 10
  ASSERT_FALSE(sc.sample().end);
  EXPECT_EQ(sc.s.irea[1], 3);
  EXPECT_EQ(sc.s.irea2[1], 10);
  EXPECT_EQ(sc.s.irea[2], 2);
  EXPECT_EQ(sc.c.ireas[1], 5);
  EXPECT_EQ(sc.c.ireau[1], 10);
}

// "mid": a centre exactly 0.3 dx from the scene centre still counts.
TEST(GapSample, MidWindowIncludesItsEdge) {
  sample_case sc({square(0, 0, 0, 1), square(0, 0, 0, 1), square(0, 0, 0, 1)});
  sc.s.busemid = true;
  sc.s.xvw = {0.0f, 0.0f, 0.0f};
  const float edge = 0.3f * sc.args.map.dx;
  sc.s.pcenter[1] = {edge, -edge, 0.0f};
  sc.s.pcenter[2] = {std::nextafter(edge, 1.0f), 0.0f, 0.0f};
  sc.s.pcenter[3] = {0.0f, -std::nextafter(edge, 1.0f), 0.0f};
  for (std::int32_t k = 1; k <= 3; ++k) {
    sc.radiance(k, 1.0f, 1.0f, 1.0f, 1.0f);
    sc.counts(k, 1, 0, 1);
  }
  ASSERT_FALSE(sc.sample().end);
  EXPECT_EQ(sc.c.isum, 2);
}

// "mid" of a scene 2 m by 8 m: each axis keeps centres within 0.3 of its
// own extent, 0.6 m in x and 2.4 m in y.
TEST(GapSample, MidWindowOfANonSquareScene) {
  sample_case sc({square(0, 0, 0, 1), square(0, 0, 0, 1), square(0, 0, 0, 1), square(0, 0, 0, 1)});
  sc.args.map.dy = 8.0f;
  sc.s.busemid = true;
  sc.s.xvw = {0.0f, 0.0f, 0.0f};
  sc.s.pcenter[1] = {0.0f, 2.0f, 0.0f};   // kept: within 2.4 m in y
  sc.s.pcenter[2] = {0.0f, -2.5f, 0.0f};  // beyond 2.4 m in y
  sc.s.pcenter[3] = {0.7f, 0.0f, 0.0f};   // beyond 0.6 m in x
  sc.s.pcenter[4] = {0.5f, -2.3f, 0.0f};  // kept
  for (std::int32_t k = 1; k <= 4; ++k) {
    sc.radiance(k, 1.0f, 1.0f, 1.0f, 1.0f);
    sc.counts(k, 1, 0, 1);
  }
  ASSERT_FALSE(sc.sample().end);
  EXPECT_EQ(sc.c.isum, 4);
}

// The soil factors act on the soil category's radiances only.
TEST(GapSample, SoilFactorOnTheSoilCategory) {
  for (const bool corrs : {false, true}) {
    sample_case sc({square(0, 0, 0, 1), square(0, 0, 0, 1)});
    sc.s.fsign[2] = 2;
    sc.g.in.corrs = corrs;
    sc.g.in.icats = 2;
    sc.radiance(1, 1.0f, 0.0f, 1.0f, 0.0f);
    sc.radiance(2, 1.0f, 0.0f, 1.0f, 0.0f);
    sc.counts(1, 1, 0, 0);
    sc.counts(2, 1, 0, 0);
    ASSERT_FALSE(sc.sample(0.0f, 0.0f, 3.0f).end);
    EXPECT_DOUBLE_EQ(sc.r.brflit(1, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(sc.r.brflit(2, 1, 2), corrs ? 1.5 : 0.5);
  }
}

TEST(GapSample, Stops) {
  {
    sample_case sc({square(0, 0, 0, 1)});
    sc.s.pnorm[1] = {0.0f, 0.0f, 1.01f};
    const auto o = sc.sample();
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->message, "invalid dot product");
  }
  // pixel sums beyond 32 bits, tested in 64
  sample_case sc({square(0, 0, 0, 1), square(0, 0, 0, 1)});
  sc.counts(1, 1 << 30, 0, 0);
  sc.counts(2, (1 << 30) - 1, 0, 1);
  const auto o = sc.sample();
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "isum overflow detected");
}

}  // namespace

// ------------------------------------------------------------------ whole runs on a drawn scene

namespace {

std::int64_t fixed_clock() { return 1765000001; }

// Ground (category 2, "soil") under a leaf layer (category 1), two bands of
// radiance 1 everywhere, every input of the loop.
class GapRun : public testscene::work_dir_test {
 protected:
  void SetUp() override {
    work_dir_test::SetUp();
    reset();
  }
  // A fresh scene and inputs, nothing else in the directory.
  void reset() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    testscene::polygon ground = square(0, 0, 0, 1);
    ground.category = 2;
    sc = std::make_unique<gaptest::scene>(
        std::vector<testscene::polygon>{ground, layer(0, 0, 0.5f, 0.25f, 0.5f)});
    sc->s.idxcat[1] = 1;
    sc->s.idxcat[2] = 2;
    // the category map first: the files made from it are not older than it
    put("cat.rt", "  2  1  2\r\n 1  leaf      0.1 0.2\r\n 2  soil      0.1 0.2\r\n 2\r\n 2 1\r\n");
    put("darea.dat",
        " facet darea lit\r\n 2\r\n header\r\n header\r\n 1 0.5 0.25 7 28 1 1\r\n 2 0.5 0.25 7 28 1 2\r\n"
        " 3 0.5 0.25 7 28 1 1\r\n 4 0.5 0.25 7 28 1 2\r\n");
    optics("500 600");
    put("ref.in",
        " 30 0\r\n 10\r\n 0.2 0.2\r\n 1000 1000\r\n 0.9\r\n 0.001\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1.5\r\n "
        "20\r\n");
    put("radflux.dat", " 2 wvbands\r\n facet\r\n 1 1 1 1 1\r\n 1 1 1 1 1\r\n 2 1 1 1 1\r\n 2 1 1 1 1\r\n");
    view(0.5f, {{0, 0}, {20, 90}});
  }
  void optics(const std::string& wavelengths) {
    put("optics.in", " 2 2 1.0\r\n wl " + wavelengths +
                         "\r\n leaf\r\n 0.1 0.1\r\n 0.05 0.05\r\n soil\r\n 0.2 0.2\r\n 0 0\r\n");
  }
  void view(float fov, const std::vector<std::pair<float, float>>& dirs) {
    std::string t = " " + textio::shortest(fov) + " 0.0 c\r\n " + std::to_string(dirs.size()) + "\r\n";
    for (const auto& [z, a] : dirs) t += " " + textio::shortest(z) + " " + textio::shortest(a) + "\r\n";
    put("viewbidir.dat", t);
  }
  // gap_sunlit, the sun picture drawn again (its view pictures took
  // pic_sub), then the loop.
  support::outcome both() {
    viewfactors::alldir_args a = sc->args;
    const auto o = run([&] { legacy::gap_sunlit(sc->s, a); });
    EXPECT_FALSE(o.end) << o.out;
    const viewfactors::alldir_args keep = sc->args;
    sc->sun_picture();
    sc->args = keep;
    return run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); });
  }
  std::unique_ptr<gaptest::scene> sc;
};

TEST_F(GapRun, FieldOfViewSamplesAndProducts) {
  struct fov_case {
    float fov;
    std::int32_t least, most;  // samples per direction
    bool done;                 // the "done" line
  } cases[] = {{0.5f, 1, 1, false}, {1.0f, 4, 72, true}};
  for (const fov_case& c : cases) {
    reset();
    view(c.fov, {{0, 0}, {20, 90}});
    const auto o = both();
    ASSERT_FALSE(o.end) << o.out;
    EXPECT_EQ(sc->args.nn, 2);
    EXPECT_TRUE(o.out.find(" within limite scene projection") == 0) << o.out;
    const std::size_t samples = count_of(o.out, ">>isun  = ");
    EXPECT_GE(samples, 2u * static_cast<std::size_t>(c.least)) << c.fov;
    EXPECT_LE(samples, 2u * static_cast<std::size_t>(c.most)) << c.fov;
    EXPECT_EQ(count_of(o.out, " angles within"), c.done ? 2u : 0u) << o.out;
    // the zero-radiance lines at each direction's first sample only
    EXPECT_EQ(count_of(o.out, " zero B for nonzero irea:"), 2u);
    // product stage of the gap-object loop
    // radiance 1 on every face in both bands: a scene BRF of 1 in every direction
    const std::string brf = support::slurp("BRF.dat");
    EXPECT_EQ(count_of(brf, "   0.1000E+01   0.1000E+01\r\n"), 2u) << brf;
    EXPECT_TRUE(fs::exists("fari01.dat"));
    EXPECT_TRUE(has_line(o.out, " BRDF and DRT stored")) << o.out;
    EXPECT_TRUE(has_line(o.out, " deallocate fsubarea done.")) << o.out;
    EXPECT_TRUE(sc->s.pic_sub_sun.empty());
  }
}

TEST_F(GapRun, WithoutSolarBandNothingIsWritten) {
  // optics of the radiosities there: not newer than they are
  optics("5000 6000");
  fs::last_write_time("optics.in", fs::last_write_time("radflux.dat") - std::chrono::seconds(1));
  const auto o = both();
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_FALSE(fs::exists("BRF.dat"));
  EXPECT_FALSE(fs::exists("drt_multi.dat"));
  EXPECT_EQ(o.out.find("BRDF and DRT"), std::string::npos) << o.out;
  EXPECT_TRUE(has_line(o.out, " deallocate fsubarea done.")) << o.out;
}

// Empty view file: 49 directions around the sun; with hs the 589 of half
// width 15 instead, beyond 2000 a stop.
TEST_F(GapRun, HotSpotDirections) {
  struct hs_case {
    std::size_t listed;
    bool hs;
    std::int32_t nn;  // 0: the run stops
  } cases[] = {{0, false, 49}, {0, true, 589}, {2, true, 591}, {2, false, 2}, {1412, true, 0}};
  for (const hs_case& c : cases) {
    view(0.5f, std::vector<std::pair<float, float>>(c.listed, {10.0f, 10.0f}));
    sc->args.hs = c.hs;
    gap_inputs g;
    const auto o = run([&] { g = legacy::read_gap_inputs(sc->s, sc->args); });
    if (c.nn == 0) {
      ASSERT_TRUE(o.end) << c.listed;
      EXPECT_EQ(o.end->message, "number of dir. too large");
      continue;
    }
    ASSERT_FALSE(o.end) << o.out;
    EXPECT_EQ(g.in.nn, c.nn) << c.listed << " " << c.hs;
    EXPECT_EQ(g.in.fgapview.nnview, c.nn);
  }
}

TEST_F(GapRun, NoSoilCategoryAppliesNoCorrection) {
  put("cat.rt", "  2  1  2\r\n 1  leaf      0.1 0.2\r\n 2  ground    0.1 0.2\r\n 2\r\n 2 1\r\n");
  fs::last_write_time("cat.rt", fs::last_write_time("darea.dat"));  // as old as the files made from it
  sc->args.corrs = true;
  gap_inputs g;
  const auto o = run([&] { g = legacy::read_gap_inputs(sc->s, sc->args); });
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_TRUE(has_line(o.out, " non-Lambertian of soil ON")) << o.out;
  EXPECT_TRUE(has_line(o.out, " no cat for the soil, we skip correction !!")) << o.out;
  EXPECT_FALSE(g.in.corrs);
}

TEST_F(GapRun, StopsInsteadOfReadingWhatNothingFilled) {
  // loadb false: no inputs would be read
  {
    sc->args.loadb = false;
    const auto o = run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_NE(o.end->message.find("loadb is false"), std::string::npos);
    sc->args.loadb = true;
  }
  // the crown's sunlit share was never computed
  {
    sc->s.pic_sub_sun = {};
    const auto o = run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(
        o.end->message,
        "gap_alldir: crown 2 takes its sunlit share from gap_sunlit, which has not filled it; direction 2 "
        "is needed");
  }
  // gap_sunlit filled one direction; the loop lists two, unless the selector names the first
  view(0.5f, {{0, 0}});
  sc->s.pic_sub_sun = {};
  ASSERT_FALSE(run([&] { legacy::gap_sunlit(sc->s, sc->args); }).end);
  view(0.5f, {{0, 0}, {20, 90}});
  {
    const auto o = run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(
        o.end->message,
        "gap_alldir: crown 2 takes its sunlit share from gap_sunlit, which filled 1 directions; direction 2 "
        "is needed");
  }
  sc->s.ndir = 1;
  EXPECT_FALSE(run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); }).end);
  // sub-leaves listed beyond the sub-leaf weights
  put("subdarea.dat", " 2 3\r\n 0.5 0.1 0.2 0.3\r\n");
  sc->s.crsubleaf.release();
  {
    const auto o = run([&] { legacy::gap_alldir(sc->s, sc->args, &fixed_clock); });
    ASSERT_TRUE(o.end);
    EXPECT_NE(o.end->message.find("gap_alldir: polygon 2 lists 3 sub-leaves in subdarea.dat"),
              std::string::npos)
        << o.end->message;
  }
}

// The last sample's zenith, not the listed one, decides between the nadir
// value and the albedo sum.
TEST_F(GapRun, LastSampleZenithDecidesNadirOrAlbedoSum) {
  constexpr float fov = 20.0f;
  struct nadir_case {
    float listed;     // listed zenith, rad
    bool last_below;  // last sample below 0.1 rad
  } cases[] = {{0.08f, false}, {0.2f, true}};
  for (const nadir_case& c : cases) {
    // a clock whose fourth sample (the last: every sample gives radiance 1) lies on the wanted side
    static std::int64_t clock_now = 0;
    bool found = false;
    for (std::int64_t t = 1765000001; t < 1765100001 && !found; t += 2) {
      reflectance::fov_streams st = reflectance::seed_streams(t);
      float zen = 0.0f, azim = 0.0f;
      for (int j = 2; j <= 4; ++j) reflectance::next_sample(st, c.listed, 0.0f, fov, zen, azim);
      if ((zen < 0.1f) == c.last_below) {
        clock_now = t;
        found = true;
      }
    }
    ASSERT_TRUE(found);
    view(fov, {{math::deg(c.listed), 0.0f}});
    sc->s.fhetsunlit.allocate(2, 1);
    gap_inputs g;
    reflectance::sub_sums r;
    const auto o = run([&] {
      state::assign(sc->s.pic_sub_sun, sc->s.pic_sub.size(), 0);
      std::copy(sc->s.pic_sub.begin(), sc->s.pic_sub.end(), sc->s.pic_sub_sun.begin());
      g = legacy::read_gap_inputs(sc->s, sc->args);
      r = reflectance::make_sub_sums(g.in.nb, g.in.nn, g.in.mcat);
      legacy::gap_directions(sc->s, sc->args, g, r, [] { return clock_now; });
    });
    ASSERT_FALSE(o.end) << o.out;
    ASSERT_TRUE(has_line(o.out, " done  4 angles within  20.0000 FOV for direction  1")) << o.out;
    EXPECT_EQ(r.f_nadir[1] > 0.0f, c.last_below) << c.listed;
    EXPECT_EQ(r.tsum[1] > 0.0f, !c.last_below) << c.listed;
    sc->s.pic_sub_sun = {};
  }
}

}  // namespace
