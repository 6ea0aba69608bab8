// Reflectance accumulation: turns one sample's sunlit and shaded visible
// pixel counts into the sample's directional signals and folds the samples
// of a view direction into running means.
//
// Per sample every polygon's sunlit and shaded radiosities (both sides, every
// band) are weighted with its visible pixels, an optional specular term is
// added to the side seen, soil polygons are corrected by the soil model and
// porous crowns mix their two faces; the sums per category and for the whole
// scene, divided by the sample's pixel sum, are the sunlit and shaded parts of
// the BRF. Per category the mean and the spread of the sunlit and shaded
// radiosity and the sunlit and shaded pixel counts are gathered too.
//
// Routines: `getref`, `fsgn`.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "porous/gfunction.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace reflectance {

struct bidir_inputs;

// One sample of a view direction of the reflectance loop, as the
// accumulation sees it: its pictures are classified, irea and irea2 of the
// shared state hold its sunlit and shaded visible pixels (see the
// classifier), fpositive the side shares of its view and sun directions.
struct sample_state {
  std::int32_t iac = 0;         // view direction d, 1..nn
  std::int32_t jac = 0;         // sample number j within the direction, from 1
  std::int32_t nfov = 0;        // most samples of the direction, trunc(72 fov)
  float zen = 0.0f;             // sample zenith, rad
  float azim = 0.0f;            // sample azimuth, rad
  bidir_inputs* in = nullptr;   // inputs of the run; the accumulation also keeps tsum and indexmax there
  std::span<const float> sbrf;  // [b] soil correction factor of the sample, b = 1..nb (soil correction on)
  const porous::side_shares* fpositive = nullptr;  // [c][1..2] lit-side and back-side shares
  // direction slot of the sums that keep the direction's running means: 0
  // for iac itself, 1 in the one-direction sums of a worker thread
  std::int32_t slot = 0;
};

// Direction slot of the sums that st's running means go to.
inline std::int32_t sum_slot(const sample_state& st) { return st.slot > 0 ? st.slot : st.iac; }

// Tolerance of the convergence test: a direction's sampling may end once the
// latest sample's BRF, relative to the running mean and divided by the
// sample count, stays within it in every band.
inline constexpr float fsgn_tolerance = 0.01f;

// A table of 64-bit sums indexed (band b = 1..nb, direction d = 0..nn,
// category c = 0..ncat); band fastest. Direction 0 holds the current sample,
// d = 1..nn the running mean of direction d; category 0 is the whole scene.
struct refl_table {
  std::int32_t nb = 0, nn = 0, ncat = 0;
  std::vector<double> v;

  // A failed allocation names the sums and the files that set their size.
  void allocate(std::int32_t bands, std::int32_t directions, std::int32_t categories);
  std::size_t at(std::int32_t b, std::int32_t d, std::int32_t c) const {
    return static_cast<std::size_t>(b - 1) +
           static_cast<std::size_t>(nb) *
               (static_cast<std::size_t>(d) + static_cast<std::size_t>(nn + 1) * static_cast<std::size_t>(c));
  }
  double& operator()(std::int32_t b, std::int32_t d, std::int32_t c) { return v[at(b, d, c)]; }
  double operator()(std::int32_t b, std::int32_t d, std::int32_t c) const { return v[at(b, d, c)]; }
  // Bands 1..nb of (d, c) as a span of nb values.
  std::span<double> bands(std::int32_t d, std::int32_t c) {
    return std::span<double>(v).subspan(at(1, d, c), static_cast<std::size_t>(nb));
  }
};

// Everything the accumulation keeps over a reflectance run.
// Counters of one sample, category c = 1..99.
struct sample_counts {
  std::array<std::int32_t, 100> nlit{}, nshd{};     // polygons that added sunlit, shaded pixels
  std::array<std::int32_t, 100> ireas{}, ireau{};   // sunlit, shaded visible pixels
  std::int32_t isum = 0;                            // pixel sum of the sample
  std::int32_t nszero = 0, nuzero = 0;              // pixels of polygons without radiosity
  std::int32_t ns = 0, nu = 0;                      // polygons without sunlit, shaded radiosity
  float btot = 0.0f, phgmax = 0.0f, rhomax = 0.0f;  // specular statistics
};

// The sums of a run, with the counters of the sample in work.
struct refl_sums : sample_counts {
  std::int32_t nb = 0, nn = 0, ncat = 0;  // bands, view directions, categories
  refl_table brflit, brfshd;              // sunlit and shaded part of the BRF
  refl_table rlit, rshd;                  // sunlit and shaded mean radiosity of a category
  refl_table elit, eshd;                  // spread of the sunlit and shaded radiosity of a category
  std::vector<float> fsum;                // [d] running mean of the pixel sum
  std::vector<float> freas, freau;   // (d, c) at d + (nn + 1) c: running means of the sunlit, shaded pixels
  std::array<float, 100> f_nadir{};  // [b] total BRF of the last near-nadir direction
  std::int32_t ntsum = 0;            // directions summed into the hemispheric sum tsum

  float& freas_at(std::int32_t d, std::int32_t c) { return freas[slot(d, c)]; }
  float& freau_at(std::int32_t d, std::int32_t c) { return freau[slot(d, c)]; }
  float freas_at(std::int32_t d, std::int32_t c) const { return freas[slot(d, c)]; }
  float freau_at(std::int32_t d, std::int32_t c) const { return freau[slot(d, c)]; }
  std::size_t slot(std::int32_t d, std::int32_t c) const {
    return static_cast<std::size_t>(d) + static_cast<std::size_t>(nn + 1) * static_cast<std::size_t>(c);
  }
};

// Radiosity summed over sides and bands at or below which a polygon counts as dark.
inline constexpr float dark_radiosity = 1e-8f;

// A polygon whose sunlit (shaded) radiosity, summed over its sides and the
// bands, is at most dark leaves the pixel sum: it counts in ns (nu), its
// sunlit (shaded) pixels lit (shd) move from category c's ireas (ireau) to
// nszero (nuzero). A single-scattering run keeps the shaded pixels.
template <class Counts, class Pixels>
void drop_dark(Counts& k, std::size_t c, float bs, float bu, float dark, bool single, Pixels lit,
               Pixels shd) {
  if (bs <= dark) {
    ++k.ns;
    k.nszero += lit;
    k.ireas[c] -= lit;
  }
  if (bu <= dark && !single) {
    ++k.nu;
    k.nuzero += shd;
    k.ireau[c] -= shd;
  }
}

// One band of one polygon as the weighting sees it: sunlit and shaded
// radiosity of its two sides.
struct band_radiosity {
  float s1 = 0.0f, s2 = 0.0f;  // sunlit side 1, side 2
  float u1 = 0.0f, u2 = 0.0f;  // shaded side 1, side 2
};

// Visible pixels of one polygon k in a run of N polygons.
struct polygon_pixels {
  std::int32_t lit1 = 0, lit2 = 0;  // sunlit: irea(k), lit on the face seen; irea(N+k), lit on the other
  std::int32_t shd1 = 0, shd2 = 0;  // shaded: irea2(k), irea2(N+k)
};

// Precision of the spread terms elit += L x S and eshd += H x U. The gap-object
// loop forms its sums in 32 bits, the product included; the whole-scene and
// tiled loops widen L and H first, so their products are exact in 64 bits.
enum class spread_product { widened, single };

// Extra term of a loop that adds nothing to the side seen: x + -0.0f is x for
// every x, a zero of either sign included.
inline constexpr float no_extra = -0.0f;

// The weighting of one band b of a polygon of category ic into slot 0 of r
// (brflit, brfshd, rlit, rshd, elit, eshd), and into the polygon counters
// nlit, nshd at band 1. The side seen (side1: side 1) takes extra on its
// sunlit radiosity S; L = S x lit1 + (other side's sunlit) x lit2 and
// H = (shaded of the side seen) x shd1, both in 32 bits, go into brflit and
// brfshd. The category statistics take L (and L x S) when the polygon has
// sunlit pixels, from side 2 only when lit1 > 0 (pixels of the second kind
// alone leave them out), and H (and H x U) when shd1 > 0.
template <class Sums, class Count>
void weigh_band(Sums& r, std::int32_t b, std::int32_t ic, bool side1, band_radiosity x, float extra,
                const polygon_pixels& px, Count& nlit, Count& nshd, spread_product sp) {
  const auto flit1 = static_cast<float>(px.lit1), flit2 = static_cast<float>(px.lit2);
  const auto fshd1 = static_cast<float>(px.shd1);
  float& seen = side1 ? x.s1 : x.s2;
  const float other = side1 ? x.s2 : x.s1;
  const float shaded = side1 ? x.u1 : x.u2;
  seen += extra;
  const float lsum = seen * flit1 + other * flit2;
  const float hsum = shaded * fshd1;
  const auto spread = [sp](float sum, float value) {
    return sp == spread_product::single ? static_cast<double>(sum * value)
                                        : static_cast<double>(sum) * static_cast<double>(value);
  };
  // sunlit statistics
  if (px.lit1 > 0 || (side1 && px.lit2 > 0)) {
    if (b == 1) ++nlit;
    r.rlit(b, 0, ic) += lsum;
    r.elit(b, 0, ic) += spread(lsum, seen);
  }
  // shaded statistics
  if (px.shd1 > 0) {
    if (b == 1) ++nshd;
    r.rshd(b, 0, ic) += hsum;
    r.eshd(b, 0, ic) += spread(hsum, shaded);
  }
  r.brflit(b, 0, ic) += lsum;
  r.brfshd(b, 0, ic) += hsum;
}

// The four radiosity rows (b, k) of a run.
struct radiosity_rows {
  const state::real_table& bs1;  // sunlit side 1
  const state::real_table& bu1;  // shaded side 1
  const state::real_table& bs2;  // sunlit side 2
  const state::real_table& bu2;  // shaded side 2
};

// The weighting of polygon k of category ic over bands 1..nb: its pixels
// into the category's ireas and ireau of c, every band through weigh_band,
// and drop_dark on the radiosities summed as read. soil, when not empty,
// holds the factor [b] of a soil polygon, applied to all four radiosities
// after those sums. terms(b, x) may change the band's radiosities x after
// the soil factor and returns the extra term of the side seen (no_extra for
// none). c holds the per-category counters (ireas, ireau, nlit, nshd) and
// those of drop_dark; r the six tables.
template <class Sums, class Counts, class Terms>
void weigh_polygon(Sums& r, Counts& c, const radiosity_rows& rad, std::int32_t k, std::int32_t ic,
                   const polygon_pixels& px, bool side1, std::int32_t nb, std::span<const float> soil,
                   bool single, spread_product sp, Terms&& terms) {
  using count = std::decay_t<decltype(c.ireas[0])>;
  const auto at = static_cast<std::size_t>(ic);
  const count lit = static_cast<count>(px.lit1) + px.lit2;
  const count shd = static_cast<count>(px.shd1) + px.shd2;
  c.ireas[at] += lit;
  c.ireau[at] += shd;
  float bs = 0.0f, bu = 0.0f;
  for (std::int32_t b = 1; b <= nb; ++b) {
    band_radiosity x{rad.bs1(b, k), rad.bs2(b, k), rad.bu1(b, k), rad.bu2(b, k)};
    bs += x.s1 + x.s2;
    bu += x.u1 + x.u2;
    // soil reflectance model
    if (!soil.empty()) {
      const float f = soil[static_cast<std::size_t>(b)];
      x.s1 *= f;
      x.s2 *= f;
      x.u1 *= f;
      x.u2 *= f;
    }
    const float extra = terms(b, x);
    weigh_band(r, b, ic, side1, x, extra, px, c.nlit[at], c.nshd[at], sp);
  }
  // pixels of polygons without radiosity leave the pixel sum
  drop_dark(c, at, bs, bu, dark_radiosity, single, lit, shd);
}

// Per-category means and spreads of the direction in work (slot 0) over bands
// 1..nb and categories 1..indexmax, from the polygons (nlit, nshd) and pixels
// (ireas, ireau) counted per category: wherever a category counted a sunlit
// (shaded) pixel its sum becomes the mean over those pixels; the spread
// sqrt(|sum of squares / pixels - mean^2| / (polygons - 1)) needs two
// polygons and is 0 below that (and where the sunlit one exceeds 2^24 in
// single precision). r holds the tables rlit, elit, rshd, eshd.
template <class Sums, class Count>
void category_means(Sums& r, std::int32_t nb, std::int32_t indexmax, std::span<const Count> nlit,
                    std::span<const Count> nshd, std::span<const Count> ireas, std::span<const Count> ireau) {
  for (std::int32_t b = 1; b <= nb; ++b) {
    for (std::int32_t ic = 1; ic <= indexmax; ++ic) {
      const auto c = static_cast<std::size_t>(ic);
      if (ireas[c] >= 1) {
        const auto pixels = static_cast<double>(ireas[c]);
        r.rlit(b, 0, ic) /= pixels;
        if (nlit[c] >= 2) {
          const double w = std::fabs(r.elit(b, 0, ic) / pixels - r.rlit(b, 0, ic) * r.rlit(b, 0, ic)) /
                           static_cast<double>(nlit[c] - 1);
          const float wf = static_cast<float>(w);
          r.elit(b, 0, ic) = wf == wf + 1.0f ? 0.0 : std::sqrt(w);
        } else {
          r.elit(b, 0, ic) = 0.0;
        }
      }
      if (ireau[c] >= 1) {
        const auto pixels = static_cast<double>(ireau[c]);
        r.rshd(b, 0, ic) /= pixels;
        r.eshd(b, 0, ic) =
            nshd[c] >= 2
                ? std::sqrt(std::fabs(r.eshd(b, 0, ic) / pixels - r.rshd(b, 0, ic) * r.rshd(b, 0, ic)) /
                            static_cast<double>(nshd[c] - 1))
                : 0.0;
      }
    }
  }
}

// Sizes and zeroes the sums for nb bands, nn view directions and ncat
// categories (all 0..99 / 0..2000).
refl_sums make_refl_sums(std::int32_t nb, std::int32_t nn, std::int32_t ncat);

// Checks, before the first sample, what the accumulation cannot handle: a
// porous crown of a category above 40 (no lit-side shares) and, with the
// specular term on, a refractive index below 1. Both stop naming the file.
void check_refl_inputs(const state::sharedef& s, std::int32_t n, const bidir_inputs& in);
// The second check alone, for a weighting without crown faces.
void check_specular_index(const bidir_inputs& in);

// Mirror image of sundir about the unit normal: 2 (u.n) n - u, through the
// normal's own horizontal basis.
void getref(const state::point3& normal, const state::point3& sundir, state::point3& refdir);

// Specular term of a polygon of unit normal nrm for the view v and the sun
// sun (unit vectors), the same in every band: 0 unless sun and viewer are
// on one side of it; Fresnel reflectance of in.rin ("perp. case rhospec = "
// printed at normal incidence) times the Phong lobe of in.phong times the
// direct irradiance in.raddir on the polygon times pi; 0 for a sun on the
// horizon. Raises rhomax and phgmax to the reflectance and lobe found.
float specular(const state::point3& nrm, const state::point3& v, const state::point3& sun,
               const bidir_inputs& in, float& rhomax, float& phgmax);

// Clears the per-sample counters and direction 0 of the six tables.
void reset_sample(refl_sums& r);

// Per-category means and spreads of the sample (categories 1..indexmax,
// bands 1..nb), and the BRF parts divided by the pixel sum c.isum and added
// into the whole scene. A category with a counted pixel gets its mean also
// when one polygon made it; a spread needs two polygons (else 0). r holds
// the six tables, c the sample's counters nlit, nshd, ireas, ireau, isum.
template <class Sums, class Counts>
void sample_statistics(Sums& r, const Counts& c, std::int32_t nb, std::int32_t indexmax) {
  const float isum = static_cast<float>(c.isum);
  for (std::int32_t b = 1; b <= nb; ++b) {
    for (std::int32_t ic = 1; ic <= indexmax; ++ic) {
      r.brflit(b, 0, ic) /= isum;
      r.brfshd(b, 0, ic) /= isum;
      r.brflit(b, 0, 0) += r.brflit(b, 0, ic);
      r.brfshd(b, 0, 0) += r.brfshd(b, 0, ic);
    }
  }
  category_means(r, nb, indexmax, std::span<const std::int32_t>(c.nlit),
                 std::span<const std::int32_t>(c.nshd), std::span<const std::int32_t>(c.ireas),
                 std::span<const std::int32_t>(c.ireau));
}
void sample_statistics(refl_sums& r, std::int32_t indexmax);

// m = (m (j - 1) + x) / j
inline double running(double m, double x, std::int32_t j) { return (m * static_cast<double>(j - 1) + x) / j; }
inline float running(float m, float x, std::int32_t j) {
  return (m * static_cast<float>(j - 1) + x) / static_cast<float>(j);
}

// Running means of direction d after sample j, (old (j - 1) + sample) / j:
// the pixel sum, the scene's BRF parts and, per category 1..indexmax, the
// sunlit and shaded pixels and the six tables (bands 1..nb). r holds the
// tables, fsum and freas, freau; c the sample's counters.
template <class Sums, class Counts>
void update_means(Sums& r, const Counts& c, std::int32_t d, std::int32_t j, std::int32_t nb,
                  std::int32_t indexmax) {
  r.fsum[static_cast<std::size_t>(d)] =
      running(r.fsum[static_cast<std::size_t>(d)], static_cast<float>(c.isum), j);
  for (std::int32_t b = 1; b <= nb; ++b) {
    r.brflit(b, d, 0) = running(r.brflit(b, d, 0), r.brflit(b, 0, 0), j);
    r.brfshd(b, d, 0) = running(r.brfshd(b, d, 0), r.brfshd(b, 0, 0), j);
  }
  for (std::int32_t ic = 1; ic <= indexmax; ++ic) {
    const auto at = static_cast<std::size_t>(ic);
    r.freas_at(d, ic) = running(r.freas_at(d, ic), static_cast<float>(c.ireas[at]), j);
    r.freau_at(d, ic) = running(r.freau_at(d, ic), static_cast<float>(c.ireau[at]), j);
    for (refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd})
      for (std::int32_t b = 1; b <= nb; ++b) (*t)(b, d, ic) = running((*t)(b, d, ic), (*t)(b, 0, ic), j);
  }
}
void update_means(refl_sums& r, std::int32_t d, std::int32_t j, std::int32_t indexmax);

// Convergence test over bands j = 1..n (element j - 1 of each span): holds
// while |q - 1| / i <= eps for q = (rlit + rshd) / (arlit + arshd); the
// first band that fails (a NaN fails) gives false. n <= 0 gives true.
bool fsgn(std::int32_t n, std::int32_t i, std::span<const double> rlit, std::span<const double> rshd,
          std::span<const double> arlit, std::span<const double> arshd, float eps);

// How a sample is weighted; the defaults are those of the whole-scene loop.
struct weighting {
  // porous crowns: sunlit pixels split by the base-scene shares and the two
  // faces mixed by the lit-side shares; off, crowns weigh like solid polygons
  bool crown_faces = true;
  // the zero-radiosity lines at the first sample of a direction and
  // "zero proj. area!" for an empty pixel sum
  bool report = false;
};

// The accumulation of one sample st of a view direction, after its
// classification: fills direction 0 of the sums, updates the running means
// of direction st.iac (in slot sum_slot(st)) and returns the convergence result (false for the
// first sample). Rewrites irea of porous crowns when w.crown_faces. Stops:
// "invalid dot product", "isum overflow detected".
bool accumulate_sample(state::sharedef& s, const viewfactors::alldir_args& args, const sample_state& st,
                       refl_sums& r, const weighting& w = {});

// After the last sample st of a direction: the near-nadir BRF or the
// hemispheric sum (direction_totals), and the "done" line when the field of
// view was sampled (direction_done).
void accumulate_direction(const sample_state& st, refl_sums& r);
// The run-wide sums after the last sample st of a direction, from the
// running means in slot sum_slot(st): f_nadir when st.zen is below 0.1 rad,
// else st.in->tsum and ntsum. Prints nothing.
void direction_totals(const sample_state& st, refl_sums& r);
// "done", the samples taken, " angles within", fov, " FOV for direction",
// st.iac, when the field of view is 1 degree or more.
void direction_done(const sample_state& st);

}  // namespace reflectance
