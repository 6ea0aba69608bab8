// Sunlit and shaded classification of one view picture at resolution 5000:
// a generated scene of 10^4 polygons (a 20 m x 20 m soil of 10 x 10
// quadrilaterals under small triangular leaves between 0.5 m and 3 m) is
// projected toward the sun into pic2 and toward the viewer into pic, then
// hist_gap classifies every visible pixel of the view picture against the sun
// picture: nine jitter points, each transformed into the sun frame and looked
// up. Reports pixels per second over the whole picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "foundation/geometry.hpp"
#include "reflectance/sunlit_classifier.hpp"
#include "state/shared_state.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/projection.hpp"

namespace {

using state::point3;

// The side in pixels of the square sun and view pictures and of the work image.
constexpr std::int32_t res = 5000;
// Total polygon count: the 10 × 10 = 100 soil quadrilaterals, then 9,900 triangular leaves.
constexpr std::int32_t npoly = 10'000;
constexpr int soil_cells = 10;
constexpr float side = 20.0f;  // m
constexpr float leaf = 0.12f;  // m

// The scene's polygons as corner lists.
std::vector<std::vector<point3>> generate() {
  std::vector<std::vector<point3>> polys;
  const float cell = side / static_cast<float>(soil_cells);
  for (int j = 0; j < soil_cells; ++j)
    for (int i = 0; i < soil_cells; ++i) {
      const float x0 = -0.5f * side + cell * static_cast<float>(i);
      const float y0 = -0.5f * side + cell * static_cast<float>(j);
      polys.push_back({{x0, y0, 0}, {x0 + cell, y0, 0}, {x0 + cell, y0 + cell, 0}, {x0, y0 + cell, 0}});
    }
  // A fixed seed gives the same scene, and so comparable timings, on every run.
  std::minstd_rand gen(4711);
  // Leaf centres stay 0.2 m inside the soil edge; with corners at most 0.12 m off, every leaf
  // corner lies over the soil square.
  std::uniform_real_distribution<float> xy(-0.5f * side + 0.2f, 0.5f * side - 0.2f);
  std::uniform_real_distribution<float> height(0.5f, 3.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  while (static_cast<std::int32_t>(polys.size()) < npoly) {
    const point3 c{xy(gen), xy(gen), height(gen)};
    std::vector<point3> t;
    for (int q = 0; q < 3; ++q)
      t.push_back({c[0] + leaf * unit(gen), c[1] + leaf * unit(gen), c[2] + leaf * unit(gen)});
    polys.push_back(t);
  }
  return polys;
}

// The shared state of the scene as scene preparation leaves it for a projection.
std::unique_ptr<state::sharedef> prepared() {
  const auto polys = generate();
  const auto n = static_cast<std::int32_t>(polys.size());
  auto s = std::make_unique<state::sharedef>();
  s->mxpic = s->mypic = s->npad = res;
  // 5000 / 30 ≈ 166.7 pixels per metre with the origin at pixel 2500, so the 20 m soil spans about
  // 3333 pixels around the picture centre.
  s->scalea = s->scaleb = static_cast<float>(res) / (side * 1.5f);
  s->offa = s->offb = 0.5f * static_cast<float>(res);
  // Polygons are numbered from 1 and each owns four vertex slots ending at 4k, so slot 0 is unused
  // and 4n + 1 entries are needed.
  const std::size_t slots = 4 * static_cast<std::size_t>(n) + 1;
  const std::size_t poly = static_cast<std::size_t>(n) + 1;
  s->za.assign(slots, {});
  s->zpoint.assign(slots, 0);
  s->vertexcount.assign(slots, 1);
  s->skips.assign(slots + 4, 0);
  s->nlist.assign(slots, 1);
  s->ind.assign(slots, 0);
  s->aa.assign(slots, 0.0f);
  s->indx.assign(slots, 0);
  s->pnorm.assign(poly, {});
  s->psize.assign(poly, 0.0f);
  s->pcenter.assign(poly, {});
  s->plai.assign(poly, 0.0f);
  s->fsign.assign(poly, 1);
  s->pint.assign(2 * poly, 0.0f);
  s->irea.assign(2 * poly, 0);
  s->irea2.assign(2 * poly, 0);
  const std::size_t image = state::image_size(res, res);
  state::assign(s->pic, image, 0);
  state::assign(s->pic2, image, 0);
  // The same empty depth that clear_zbuffer restores before each projection.
  state::assign(s->zbuffer, image, -9999.0f);
  state::assign(s->pic_sub, image, 0);
  state::assign(s->pic_sub_sun, image, 0);
  state::assign(s->pad, static_cast<std::size_t>(res) * res, 0);
  for (std::int32_t k = 1; k <= n; ++k) {
    const auto& p = polys[static_cast<std::size_t>(k - 1)];
    const auto nl = static_cast<std::int32_t>(p.size());
    const std::int32_t last = 4 * k;
    s->ind[k] = last;
    s->nlist[last] = nl;
    for (std::int32_t l = 0; l < nl; ++l) {
      // Vertices fill the top of the polygon's four slots: triangle k = 2 ends at slot 8 and takes
      // slots 6, 7 and 8, while a quadrilateral takes all four.
      const std::int32_t slot = last - nl + 1 + l;
      s->za[slot] = p[static_cast<std::size_t>(l)];
      s->zpoint[slot] = slot;
      for (int i = 0; i < 3; ++i)
        s->pcenter[k][i] += p[static_cast<std::size_t>(l)][i] / static_cast<float>(nl);
    }
    // The normal is the normalised cross product of the first two edges from corner 0; for a soil
    // cell u runs along +x and v along the diagonal, giving +z.
    point3 u{}, v{};
    for (int i = 0; i < 3; ++i) {
      u[i] = p[1][i] - p[0][i];
      v[i] = p[2][i] - p[0][i];
    }
    math::cross(s->pnorm[k].data(), u.data(), v.data());
    math::anorm(s->pnorm[k].data());
    s->psize[k] = nl == 4 ? math::quarea(p[0].data(), p[1].data(), p[2].data(), p[3].data())
                          : math::triarea(p[0].data(), p[1].data(), p[2].data());
  }
  return s;
}

struct pictures {
  std::unique_ptr<state::sharedef> s = prepared();
  // Built after s because members start in declaration order, so the map reads the scales already
  // set by prepared().
  viewfactors::pixel_map map{s->scalea, s->offa, s->scaleb, s->offb};
  reflectance::gap_bases bases;
  std::int32_t n = npoly;

  pictures() {
    const float sun_zen = math::rad(35.0f), sun_azim = math::rad(150.0f);
    const float view_zen = math::rad(20.0f), view_azim = math::rad(60.0f);
    raster::view_dir view;
    // the sun picture
    viewfactors::workspace sun_ws = viewfactors::shared_workspace(*s, s->pic2);
    // The depth image is cleared before each projection, or the view pass would be hidden behind
    // the sun pass's depths.
    state::clear_zbuffer(*s, -9999.0f);
    viewfactors::onedir(*s, sun_ws, sun_zen, sun_azim, 0, true, map, n, {}, view);
    // The sun frame's axes go into bases, which hist_gap uses to carry jitter points into the sun
    // picture.
    viewing::view2(sun_zen, sun_azim, bases.xhs.data(), bases.yhs.data(), bases.zhs.data());
    // the view picture and its depths
    viewfactors::workspace view_ws = viewfactors::shared_workspace(*s, s->pic);
    state::clear_zbuffer(*s, -9999.0f);
    viewfactors::onedir(*s, view_ws, view_zen, view_azim, 0, true, map, n, {}, view);
    bases.xh = view.xh;
    bases.yh = view.yh;
    bases.zh = view.zh;
  }
};

void BM_HistGap(benchmark::State& st) {
  // Static, so the scene is built and both pictures projected once, before the timed loop, not on
  // each run of the benchmark.
  static pictures pics;
  state::sharedef& s = *pics.s;
  const reflectance::gap_pictures images{&s.pic, &s.pic2, &s.pic_sub, &s.pic_sub_sun};
  std::int64_t lit = 0;
  for (auto _ : st) {
    // The lit counts are zeroed so each pass starts from empty counts, and lit then sums polygons
    // 1..n of that pass alone.
    std::fill(s.irea.begin(), s.irea.end(), 0);
    std::fill(s.irea2.begin(), s.irea2.end(), 0);
    reflectance::hist_gap(s, pics.n, s.irea, s.irea2, images, pics.bases, pics.map);
    lit = 0;
    for (std::int32_t k = 1; k <= pics.n; ++k) lit += s.irea[k];
  }
  const double pixels = static_cast<double>(res) * res;
  // An iteration-invariant rate multiplies the picture's 25 million pixels by the iteration count
  // and divides by the elapsed time, giving pixels per second.
  st.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["lit"] = static_cast<double>(lit);
}
BENCHMARK(BM_HistGap)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
