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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "directions/alldir.hpp"
#include "foundation/sharedef.hpp"

namespace dirloop {

struct bidir_inputs;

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
struct refl_sums {
  std::int32_t nb = 0, nn = 0, ncat = 0;  // bands, view directions, categories
  refl_table brflit, brfshd;              // sunlit and shaded part of the BRF
  refl_table rlit, rshd;                  // sunlit and shaded mean radiosity of a category
  refl_table elit, eshd;                  // spread of the sunlit and shaded radiosity of a category
  std::vector<float> fsum;                // [d] running mean of the pixel sum
  std::vector<float> freas, freau;   // (d, c) at d + (nn + 1) c: running means of the sunlit, shaded pixels
  std::array<float, 100> f_nadir{};  // [b] total BRF of the last near-nadir direction
  std::int32_t ntsum = 0;            // directions summed into the hemispheric sum tsum

  // per-sample counters, category c = 1..99
  std::array<std::int32_t, 100> nlit{}, nshd{};     // polygons that added sunlit, shaded pixels
  std::array<std::int32_t, 100> ireas{}, ireau{};   // sunlit, shaded visible pixels
  std::int32_t isum = 0;                            // pixel sum of the sample
  std::int32_t nszero = 0, nuzero = 0;              // pixels of polygons without radiosity
  float btot = 0.0f, phgmax = 0.0f, rhomax = 0.0f;  // specular statistics

  float& freas_at(std::int32_t d, std::int32_t c) { return freas[slot(d, c)]; }
  float& freau_at(std::int32_t d, std::int32_t c) { return freau[slot(d, c)]; }
  float freas_at(std::int32_t d, std::int32_t c) const { return freas[slot(d, c)]; }
  float freau_at(std::int32_t d, std::int32_t c) const { return freau[slot(d, c)]; }
  std::size_t slot(std::int32_t d, std::int32_t c) const {
    return static_cast<std::size_t>(d) + static_cast<std::size_t>(nn + 1) * static_cast<std::size_t>(c);
  }
};

// Sizes and zeroes the sums for nb bands, nn view directions and ncat
// categories (all 0..99 / 0..2000).
refl_sums make_refl_sums(std::int32_t nb, std::int32_t nn, std::int32_t ncat);

// Checks, before the first sample, what the accumulation cannot handle: a
// porous crown of a category above 40 (no lit-side shares) and, with the
// specular term on, a refractive index below 1. Both stop naming the file.
void check_refl_inputs(const state::sharedef& s, std::int32_t n, const bidir_inputs& in);

// Mirror image of sundir about the unit normal: 2 (u.n) n - u, through the
// normal's own horizontal basis.
void getref(const state::point3& normal, const state::point3& sundir, state::point3& refdir);

// Specular term of a polygon of unit normal nrm for the view v and the sun
// sun (unit vectors), the same in every band: 0 unless sun and viewer are
// on one side of it; Fresnel reflectance of in.rin ("perp. case rhospec = "
// printed at normal incidence) times the Phong lobe of in.phong times the
// direct irradiance in.raddir on the polygon times pi; 0 for a sun on the
// horizon. Records the sample's largest lobe and reflectance in r.
float specular(const state::point3& nrm, const state::point3& v, const state::point3& sun,
               const bidir_inputs& in, refl_sums& r);

// Clears the per-sample counters and direction 0 of the six tables.
void reset_sample(refl_sums& r);

// Per-category means and spreads of the sample (categories 1..indexmax),
// and the BRF parts divided by the pixel sum r.isum and added into the
// whole scene. A category with a counted pixel gets its mean also when one
// polygon made it; a spread needs two polygons (else 0).
void sample_statistics(refl_sums& r, std::int32_t indexmax);

// Running means of direction d after sample j: (old (j - 1) + sample) / j.
void update_means(refl_sums& r, std::int32_t d, std::int32_t j, std::int32_t indexmax);

// Convergence test over bands j = 1..n (element j - 1 of each span): holds
// while |q - 1| / i <= eps for q = (rlit + rshd) / (arlit + arshd); the
// first band that fails (a NaN fails) gives false. n <= 0 gives true.
bool fsgn(std::int32_t n, std::int32_t i, std::span<const double> rlit, std::span<const double> rshd,
          std::span<const double> arlit, std::span<const double> arshd, float eps);

// The accumulation of one sample st of a view direction, after its
// classification: fills direction 0 of the sums, updates the running means
// of direction st.iac and returns the convergence result (false for the
// first sample). Rewrites irea of porous crowns. Stops: "invalid dot
// product", "isum overflow detected".
bool accumulate_sample(state::sharedef& s, const alldir_args& args, const sample_state& st, refl_sums& r);

// After the last sample st of a direction: the near-nadir BRF or the
// hemispheric sum, and the "done" line when the field of view was sampled.
void accumulate_direction(const sample_state& st, refl_sums& r);

}  // namespace dirloop
