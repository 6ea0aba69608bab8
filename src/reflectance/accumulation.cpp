// Reflectance accumulation of sunlit and shaded pixel counts into running means. Routines:
// `getref`, `fsgn`.

#include "reflectance/accumulation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "viewfactors/projection.hpp"

namespace reflectance {

namespace {

// Turns one sample's visible pixel counts into BRF sums and running means, in the shared
// refl_sums. make_refl_sums sizes the tables and check_refl_inputs runs before the first sample.
// accumulate_sample then runs once per sample: it clears slot 0, weighs each polygon through
// weigh_polygon (with the specular term, soil factor and crown mixing), divides by the pixel sum
// in sample_statistics, folds the result into the direction's slot with update_means, and from the
// second sample on returns the fsgn test. accumulate_direction closes a direction with the nadir
// or hemispheric totals.
textio::list flist() { return textio::list(textio::list::style::counted); }

constexpr float spec_pi = 3.1415927f;
// Categories with leaf angle tables, and so with lit-side shares.
constexpr std::int32_t share_categories = 40;
// Zenith (rad) below which a direction stands for the nadir view.
constexpr float nadir_zenith = 0.1f;

// Base-scene columns that split a porous crown's sunlit pixels: column 1 (frac
// up, seen sunlit on side 1) keeps the first side, column 3 (the shaded share)
// fills the second. Column 2 (frac down) would be the natural second share, but
// then the shaded share's pixels would vanish from the crown; the columns are
// kept as the accumulation has always used them.
constexpr std::int32_t crown_front_column = 1;
constexpr std::int32_t crown_back_column = 3;

// Fresnel reflectance of the specular term for the cosine of incidence cosal.
float fresnel(float cosal, float rin) {
  // At normal incidence alpha and beta are both 0 and the general formula becomes 0/0, so the
  // normal-incidence value is used instead: rin = 1.5 gives q = 0.2 and rhospec = 0.04.
  if (cosal > 0.99999f) {
    const float q = (rin - 1.0f) / (rin + 1.0f);
    const float rhospec = q * q;
    textio::console(flist() << "perp. case rhospec = " << rhospec);
    return rhospec;
  }
  const float alpha = std::acos(cosal);
  // Snell's law, sin beta = sin alpha / rin; asin needs rin >= 1, which check_specular_index
  // enforces.
  const float beta = std::asin(std::sqrt(1.0f - cosal * cosal) / rin);
  const float sm = std::sin(alpha - beta), sp = std::sin(alpha + beta);
  const float tm = std::tan(alpha - beta), tp = std::tan(alpha + beta);
  // Mean of the two polarized Fresnel reflectances.
  return 0.5f * ((sm * sm) / (sp * sp) + (tm * tm) / (tp * tp));
}

}  // namespace

float specular(const state::point3& nrm, const state::point3& v, const state::point3& sun,
               const bidir_inputs& in, float& rhomax, float& phgmax) {
  const float dsn = math::dot(nrm.data(), sun.data());
  const float dvn = math::dot(nrm.data(), v.data());
  // sun and viewer on the same side only
  if (!(dsn * dvn > 0.0f)) return 0.0f;
  state::point3 refl{};
  getref(nrm, sun, refl);
  // Both dot products share a sign here, so the absolute value is the cosine of incidence.
  const float cosal = std::fabs(dsn);
  const float rhospec = fresnel(cosal, in.rin);
  // a sun on the horizon brings no direct irradiance
  const float s3 = sun[2];
  // raddir is rescaled by cosal / sun[2]; sun[2] = 0.5 with cosal = 1 gives fs = 2 raddir.
  const float fs = s3 == 0.0f ? 0.0f : in.raddir / s3 * cosal;
  const float phg = std::pow(std::fabs(math::dot(refl.data(), v.data())), in.phong);
  rhomax = std::max(rhomax, rhospec);
  phgmax = std::max(phgmax, phg);
  return rhospec * phg * fs * spec_pi;
}

void reset_sample(refl_sums& r) {
  // Assigning through the base-class reference zeroes only the sample counters and leaves the
  // tables alone.
  static_cast<sample_counts&>(r) = sample_counts{};
  // Only direction 0 is cleared, so the running means in d >= 1 survive; c starts at 0 to include
  // the whole scene.
  for (std::int32_t c = 0; c <= r.ncat; ++c)
    for (refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd}) {
      const std::span<double> row = t->bands(0, c);
      std::fill(row.begin(), row.end(), 0.0);
    }
}

void sample_statistics(refl_sums& r, std::int32_t indexmax) { sample_statistics(r, r, r.nb, indexmax); }

void update_means(refl_sums& r, std::int32_t d, std::int32_t j, std::int32_t indexmax) {
  update_means(r, r, d, j, r.nb, indexmax);
}

void refl_table::allocate(std::int32_t bands, std::int32_t directions, std::int32_t categories) {
  nb = bands;
  nn = directions;
  ncat = categories;
  // The size is formed in 64 bits so nb (nn + 1) (ncat + 1) cannot overflow first; nb = 4, nn =
  // 10, ncat = 2000 gives 88044 doubles.
  foundation::zero_filled(v, std::int64_t{nb} * (std::int64_t{nn} + 1) * (std::int64_t{ncat} + 1),
                          "the reflectance sums (" + std::to_string(nb) + " bands and " +
                              std::to_string(ncat) + " categories of \"optics.in\", " + std::to_string(nn) +
                              " directions of the view file)");
}

refl_sums make_refl_sums(std::int32_t nb, std::int32_t nn, std::int32_t ncat) {
  refl_sums r;
  r.nb = nb;
  r.nn = nn;
  r.ncat = ncat;
  for (refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd}) t->allocate(nb, nn, ncat);
  r.fsum.assign(static_cast<std::size_t>(nn) + 1, 0.0f);
  // Laid out as slot(d, c) = d + (nn + 1) c.
  r.freas.assign(static_cast<std::size_t>(nn + 1) * static_cast<std::size_t>(ncat + 1), 0.0f);
  r.freau.assign(r.freas.size(), 0.0f);
  return r;
}

void check_refl_inputs(const state::sharedef& s, std::int32_t n, const bidir_inputs& in) {
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t c = state::get_fsign(s, k);
    if (porous_crown(s.plai[k]) && c > share_categories)
      fail::stop("poly.in: porous crown " + std::to_string(k) + " is of category " + std::to_string(c) +
                 "; lit-side shares exist for categories 1 to " + std::to_string(share_categories) + " only");
  }
  check_specular_index(in);
}

void check_specular_index(const bidir_inputs& in) {
  // the Fresnel angle of a refractive index below 1 is undefined
  if (in.ispec == 1 && !(in.rin >= 1.0f))
    fail::stop("ref.in: refractive index " + textio::shortest(in.rin) + " of the specular term is below 1");
}

void getref(const state::point3& normal, const state::point3& sundir, state::point3& refdir) {
  const float nx = normal[0], ny = normal[1], nz = normal[2];
  float h = std::sqrt(std::max(0.0f, nx * nx + ny * ny));
  float ca = 1.0f, sa = 0.0f;
  // For a near-vertical normal the horizontal direction is undefined, so ca = 1, sa = 0 is used;
  // with nz = 1 this gives e1 = (0, 1, 0) and e2 = (-1, 0, 0), still orthonormal.
  if (h < 1e-5f) {
    h = 0.0f;
  } else {
    ca = nx / h;
    sa = ny / h;
  }
  const state::point3 e1{-sa, ca, 0.0f};
  const state::point3 e2{-nz * ca, -nz * sa, h};
  const float a1 = math::dot(sundir.data(), e1.data());
  const float a2 = math::dot(sundir.data(), e2.data());
  const float a3 = math::dot(sundir.data(), normal.data());
  // The normal component is kept and both tangential components are negated, which mirrors sundir
  // for a unit normal.
  for (int i = 0; i < 3; ++i) refdir[i] = a3 * normal[i] - (a2 * e2[i] + a1 * e1[i]);
}

bool fsgn(std::int32_t n, std::int32_t i, std::span<const double> rlit, std::span<const double> rshd,
          std::span<const double> arlit, std::span<const double> arshd, float eps) {
  for (std::int32_t j = 0; j < n; ++j) {
    // The current sample's total BRF in band j over the running mean.
    const auto q = static_cast<float>((rlit[j] + rshd[j]) / (arlit[j] + arshd[j]));
    // Dividing by the sample count loosens the test as samples grow: i = 5 with q = 1.04 gives
    // 0.008, which passes 0.01.
    const float var = std::fabs(q - 1.0f) / static_cast<float>(i);
    if (!(var <= eps)) return false;
  }
  return true;
}

bool accumulate_sample(state::sharedef& s, const viewfactors::alldir_args& args, const sample_state& st,
                       refl_sums& r, const weighting& w) {
  bidir_inputs& in = *st.in;
  const std::int32_t n = args.jjc;
  const std::int32_t d = st.iac;
  // The slot is 1 in a worker's one-direction sums, otherwise st.iac.
  const std::int32_t slot = sum_slot(st);
  const std::int32_t nb = r.nb;
  const state::point3 v = viewfactors::direction_vector(st.zen, st.azim);
  const state::point3& sun = in.zhs;
  const porous::side_shares& fpos = *st.fpositive;
  const bool spec_on = in.ispec == 1;
  const bool textured = s.ntexture != 0;
  // The "mid" window is 0.3 of the map cell size on each side of xvw.
  const float xlim = 0.3f * args.map.dx, ylim = 0.3f * args.map.dy;
  const radiosity_rows rad{in.bs1, in.bu1, in.bs2, in.bu2};

  reset_sample(r);
  std::int64_t isum = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t ic = state::get_fsign(s, k);
    // Slot N + k holds the pixels lit on polygon k's other face.
    const std::size_t kb = static_cast<std::size_t>(n + k);
    const state::point3& nrm = s.pnorm[k];
    // "mid": only polygons near the scene centre
    if (s.busemid &&
        (std::fabs(s.pcenter[k][0] - s.xvw[0]) > xlim || std::fabs(s.pcenter[k][1] - s.xvw[1]) > ylim))
      continue;
    // facing value
    const float f = textured ? nrm[2] : math::dot(nrm.data(), v.data());
    // A value beyond 1 in size means the normal or view vector is not a unit vector.
    if (std::fabs(f) > 1.001f) fail::stop("invalid dot product");
    const float p = spec_on ? specular(nrm, v, sun, in, r.rhomax, r.phgmax) : 0.0f;
    r.btot += p * static_cast<float>(s.irea[k]);
    // indexmax lives in the inputs and only grows, so later samples cover every category seen so
    // far.
    in.indexmax = std::max(in.indexmax, ic);

    // a porous crown's sunlit pixels split by its base-scene shares
    const bool crown = w.crown_faces && porous_crown(s.plai[k]);
    if (crown) {
      // Both sunlit counts are pooled and redistributed by the base-scene columns, truncating:
      // itot = 100 with shares 0.6 and 0.3 gives 60 and 30.
      const auto itot = static_cast<float>(s.irea[k] + s.irea[kb]);
      s.irea[k] = static_cast<std::int32_t>(in.fgapview(crown_front_column, ic, d) * itot);
      s.irea[kb] = static_cast<std::int32_t>(in.fgapview(crown_back_column, ic, d) * itot);
    }
    // Built after the crown rewrite, so the weighting sees the split counts.
    const polygon_pixels px{s.irea[k], s.irea[kb], s.irea2[k], s.irea2[kb]};
    const bool soil = in.corrs && ic == in.icats;
    const float p1 = crown ? fpos[ic][1] : 0.0f, p2 = crown ? fpos[ic][2] : 0.0f;
    // The sign of the facing value picks which side's sunlit radiosity is seen.
    const bool side1 = f > 0.0f;
    weigh_polygon(r, r, rad, k, ic, px, side1, nb, soil ? st.sbrf : std::span<const float>{}, args.single,
                  spread_product::widened, [&](std::int32_t b, band_radiosity& x) {
                    // the two faces of a porous crown mixed by the lit-side shares
                    if (crown) {
                      // Sunlit excess over shaded radiosity per side; the shares p1, p2
                      // redistribute it between the faces, with taus scaling the face seen through
                      // the crown.
                      const float d1 = x.s1 - x.u1, d2 = x.s2 - x.u2;
                      const float t = in.taus[b][ic];
                      if (side1) {
                        x.s1 = x.u1 + p1 * d1 + p2 * t * d2;
                        x.s2 = x.u2 + p1 * d1 + p2 * d2;
                      } else {
                        x.s1 = x.u1 + p1 * t * d2 + p2 * d1;
                        x.s2 = x.u2 + p1 * d2 + p2 * d1;
                      }
                    }
                    // the specular term on the side seen
                    return p;
                  });
    // Summed in 64 bits so the overflow check can run before the narrowing below.
    isum += static_cast<std::int64_t>(px.lit1) + px.shd1 + px.lit2 + px.shd2;
    if (isum > INT32_MAX) fail::stop("isum overflow detected");
  }
  // Pixels of dark polygons, moved by drop_dark, leave the pixel sum.
  r.isum = static_cast<std::int32_t>(isum) - (r.nszero + r.nuzero);
  if (w.report && st.jac == 1) {
    textio::console(flist() << r.ns << " zero B for nonzero irea:" << r.nszero);
    textio::console(flist() << r.nu << " zero B for nonzero irea2:" << r.nuzero);
  }
  if (r.isum == 0) {
    if (w.report) textio::say("zero proj. area!");
    // A pixel sum of 1 keeps sample_statistics from dividing by zero.
    r.isum = 1;
  }

  if (spec_on) {
    textio::console(flist() << "max. phong          = " << r.phgmax);
    textio::console(flist() << "max. rhospec        = " << r.rhomax);
    textio::console(flist() << "total spec contrib. = " << r.btot / static_cast<float>(r.isum));
  }
  sample_statistics(r, in.indexmax);
  update_means(r, slot, st.jac, in.indexmax);
  // update_means has already included this sample; a single sample has nothing to compare, so it
  // never passes.
  if (st.jac <= 1) return false;
  // Direction 0, category 0 is this sample's whole-scene BRF; slot holds the running mean.
  return fsgn(nb, st.jac, r.brflit.bands(0, 0), r.brfshd.bands(0, 0), r.brflit.bands(slot, 0),
              r.brfshd.bands(slot, 0), fsgn_tolerance);
}

void accumulate_direction(const sample_state& st, refl_sums& r) {
  direction_totals(st, r);
  direction_done(st);
}

void direction_totals(const sample_state& st, refl_sums& r) {
  bidir_inputs& in = *st.in;
  const std::int32_t d = sum_slot(st);
  const float theta = st.zen;
  // A near-nadir direction overwrites f_nadir rather than adding to the hemispheric sum.
  if (theta < nadir_zenith) {
    for (std::int32_t b = 1; b <= r.nb; ++b)
      r.f_nadir[static_cast<std::size_t>(b)] = static_cast<float>(r.brflit(b, d, 0) + r.brfshd(b, d, 0));
  } else {
    const double sn = std::sin(theta), cs = std::cos(theta);
    for (std::int32_t b = 1; b <= r.nb; ++b) {
      float& t = in.tsum[static_cast<std::size_t>(b)];
      // Weighted by sin cos of the zenith, as in a hemispheric integral.
      t = static_cast<float>(t + (r.brflit(b, d, 0) + r.brfshd(b, d, 0)) * sn * cs);
    }
    ++r.ntsum;
  }
}

void direction_done(const sample_state& st) {
  const bidir_inputs& in = *st.in;
  // Printed only for a field of view of 1 or more.
  if (in.fov >= 1.0f)
    textio::console(flist() << "done" << st.jac << " angles within" << in.fov << " FOV for direction"
                            << st.iac);
}

}  // namespace reflectance
