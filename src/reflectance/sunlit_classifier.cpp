// Sunlit and shaded pixel classifier of a view picture against its sun picture. Routines:
// `hist_gap`, `inv_look`.

#include "reflectance/sunlit_classifier.hpp"

#include <cstdlib>

#include "foundation/random.hpp"
#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"

namespace reflectance {

namespace {

// Jitter of the surface point in x and y, m.
constexpr float jitter_step = 0.005f;
// Hits of 9 that make a pixel sunlit.
constexpr std::int32_t solid_hits = 3;
constexpr std::int32_t porous_hits = 2;
constexpr std::int32_t gapall_hits = 1;

}  // namespace

void inv_look(const state::point3& xloc, const state::point3& xh, const state::point3& yh,
              const state::point3& zh, float xx, float yy, float zz, state::point3& xpt) {
  for (int i = 0; i < 3; ++i) xpt[i] = xloc[i] + xx * xh[i] + yy * yh[i] + zz * zh[i];
}

void hist_gap(state::sharedef& s, std::int32_t n, std::span<std::int32_t> irea, std::span<std::int32_t> irea2,
              const gap_pictures& pics, const gap_bases& bases, const viewfactors::pixel_map& map) {
  // restart the shared generator: every call draws the same offsets
  {
    porous::lad_draws fzen{};
    porous::azimuth_draws fazim{};
    porous::rand_lad(s, fzen, fazim);
  }
  bool dogap = false, dogapall = false;
  state::get_gapoption(s, dogap, dogapall);
  const std::int32_t porous_need = dogapall ? gapall_hits : porous_hits;

  const std::int32_t mxpic = s.mxpic, mypic = s.mypic;
  const std::int32_t* view = pics.view->data();
  const std::int32_t* sun = pics.sun->data();
  const std::int16_t* view_sub = pics.view_sub->data();
  const std::int16_t* sun_sub = pics.sun_sub->data();
  const float* zbuf = s.zbuffer.data();
  const float a = map.a, b = map.b, c = map.c, d = map.d;
  const state::point3 xvw = s.xvw;
  const state::point3 &xhs = bases.xhs, &yhs = bases.yhs;  // the sun depth is not needed
  const float offsets[3] = {-jitter_step, 0.0f, jitter_step};
  const auto fmx = static_cast<float>(mxpic), fmy = static_cast<float>(mypic);

  // the shared generator's state, stepped locally and stored back at the end
  std::uint32_t gen = s.generator.state;
  std::int32_t sunlit = 0, shaded = 0;
  for (std::int32_t i = 1; i <= mxpic; ++i) {
    for (std::int32_t j = 1; j <= mypic; ++j) {
      const std::size_t at = state::pixel(mxpic, i, j);
      const std::int32_t k = std::abs(view[at]);
      if (k < 1 || k > n) continue;
      const bool porous = state::isporous(s, k) > 0;
      const std::int32_t code = porous ? std::abs(static_cast<std::int32_t>(view_sub[at])) : 1;
      bool lit = false;
      if (code != 0) {
        // surface point behind the pixel
        const float u = (static_cast<float>(i) - b + 0.2f) / a;
        const float v = (static_cast<float>(j) - d + 0.2f) / c;
        state::point3 p;
        inv_look(xvw, bases.xh, bases.yh, bases.zh, u, v, zbuf[at], p);
        std::int32_t hits = 0;
        for (const float ox : offsets) {
          for (const float oy : offsets) {
            // jitter point, one draw each
            const float r = rng::step(gen);
            const float q0 = p[0] + ox - xvw[0];
            const float q1 = p[1] + oy - xvw[1];
            const float q2 = p[2] + (r - 0.5f) / 100.0f - xvw[2];
            // into the sun picture (look3 order: x, y, z terms)
            const float us = q0 * xhs[0] + q1 * xhs[1] + q2 * xhs[2];
            const float vs = q0 * yhs[0] + q1 * yhs[1] + q2 * yhs[2];
            const float fx = us * a + b;
            const float fy = vs * c + d;
            // truncated pixel strictly inside: 0 < is < mxpic, 0 < js < mypic (NaN fails)
            if (!(fx >= 1.0f && fx < fmx && fy >= 1.0f && fy < fmy)) continue;
            const std::size_t sat =
                state::pixel(mxpic, static_cast<std::int32_t>(fx), static_cast<std::int32_t>(fy));
            if (std::abs(sun[sat]) != k) continue;
            if (porous && std::abs(static_cast<std::int32_t>(sun_sub[sat])) != code) continue;
            ++hits;
          }
        }
        lit = hits >= (porous ? porous_need : solid_hits);
      }
      if (!lit) {
        ++irea2[k];
        ++shaded;
      } else if (!porous || view_sub[at] > 0) {
        ++irea[k];
        ++sunlit;
      } else {
        ++irea[n + k];
        ++sunlit;
      }
    }
  }
  s.generator.state = gen;
  const std::int32_t total = sunlit + shaded;
  const float pct = total > 0 ? 100.0f * static_cast<float>(sunlit) / static_cast<float>(total) : 0.0f;
  textio::console(textio::list(textio::list::style::counted)
                  << "          >>" << pct << "% lit, (" << sunlit << ") " << std::int32_t{0} << " skipped");
}

}  // namespace reflectance
