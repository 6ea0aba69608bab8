// Directional products of a reflectance run, written after its last view
// direction from the running means of the accumulation:
//   scene BRF ("BRF" + the view file name from its 10th character, or
//     "brf_single.dat") with an "Albedo=" row when there are two or more
//     directions; per category "brfNN.dat", "reflNN.dat", "rmseNN.dat" and
//     "fariNN.dat" ("_sgl_" after the kind word with option single), for the
//     solar bands (those before the first band of 3000 nm or more or of
//     negative wavelength);
//   "drt_multi.dat" or "drt_single.dat", brightness temperatures of the
//     thermal bands, and "drtNN.dat" per category when the last band is a
//     broad thermal band (negative wavelength);
//   "DBT" + sensor band number + ".dat" per sensor band of "sensor.in", when
//     that file exists.
// Angle fields are F6.2: azimuths run 0 to 360, and an angle below -99.99
// is written as asterisks.
//
// All files of one call appear together when the last of them is complete.
//
// Routines: `bisave`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "reflectance/accumulation.hpp"
#include "state/shared_state.hpp"

namespace reflectance {

// Columns k = 1..nv of a band table with leading dimension mb: value (b, k)
// at p[(b - 1) + mb (k - 1)].
struct band_columns {
  const double* p = nullptr;
  std::size_t mb = 0;
  double operator()(std::int32_t b, std::int32_t k) const {
    return p[static_cast<std::size_t>(b - 1) + mb * static_cast<std::size_t>(k - 1)];
  }
};

// Bands of category c from direction 1 on.
band_columns columns(const refl_table& t, std::int32_t c);

// One pair file at path:
//   free format  nv, " directions"
//   free format  "zenith   azimuth", " (sunlit, shaded)(wv 1->", nb, ")"
//   nv records   (F6.2,2X,F6.2,<2*nb>E13.4): zenith, azimuth (degrees), then
//                brfs(b, k), brfu(b, k) for b = 1..nb
// zen and azi hold radians at [1..nv]. Returns false when a value written is
// NaN or Inf.
bool bisave(const std::string& path, std::int32_t nv, band_columns brfs, band_columns brfu,
            std::span<const float> zen, std::span<const float> azi, std::int32_t nb);

// Radiation constants of a products step: the whole-scene loop and the tiled
// driver write them with different digits, which differ in single precision.
struct radiation_constants {
  float c1 = 0.0f;         // first radiation constant, W m^2
  float c2 = 0.0f;         // second radiation constant, m K
  float planck_um = 0.0f;  // c1 per micrometre of wavelength
};
inline constexpr radiation_constants whole_scene_constants{3.7419202e-16f, 0.014388489f, 3.7419202e-22f};
inline constexpr radiation_constants tiled_constants{3.741920e-16f, 0.01438849f, 3.741920e-22f};

// Brightness temperature (degrees Celsius) of exitance e (per micrometre)
// at wavelength wl (nm); a negative wavelength is a broad thermal band
// (Stefan-Boltzmann).
float brightness(float e, float wl, const radiation_constants& k = whole_scene_constants);

// Temperature (K) whose Planck exitance, weighted by w over the wavelengths
// wl (m), equals l: Newton's method from 320 K until two successive values
// differ by at most 0.001 K; returns the value at which the last step was
// evaluated. A step that is not finite, or 1000 steps, stop the run naming
// "sensor.in" and the sensor band.
float newton_temperature(std::span<const float> wl, std::span<const float> w, float wsum, float l,
                         std::int32_t band, const radiation_constants& k = whole_scene_constants);

// What a products step writes: the sums of a reflectance loop, seen through
// their tables.
struct product_data {
  std::string viewfile;                    // name of the view file, 40 characters
  bool single = false;                     // single-scattering run: "_sgl_" and "single" names
  std::int32_t nb = 0;                     // bands accumulated
  std::int32_t nn = 0;                     // view directions
  std::span<const float> zenith, azimuth;  // [1..nn] radians
  refl_table* brflit = nullptr;            // the broad band's category parts become temperatures
  refl_table* brfshd = nullptr;
  const refl_table *rlit = nullptr, *rshd = nullptr, *elit = nullptr, *eshd = nullptr;
  std::span<const float> fsum;           // [d] pixel sum
  std::span<const float> freas, freau;   // (d, c) at d + (nn + 1) c: sunlit, shaded pixels
  std::span<const float> tsum, f_nadir;  // [b] hemispheric sum, near-nadir value
  std::int32_t ntsum = 0;                // directions summed into tsum
  std::int32_t indexmax = 0;             // categories 1..indexmax get files
  std::int32_t lone = 0;                 // the one direction a selector ("-para") computed of nn; 0: all
};

// Points d at the tables of sums r (refl_sums or a struct with the same
// table members).
template <class Sums>
void bind_tables(product_data& d, Sums& r) {
  d.brflit = &r.brflit;
  d.brfshd = &r.brfshd;
  d.rlit = &r.rlit;
  d.rshd = &r.rshd;
  d.elit = &r.elit;
  d.eshd = &r.eshd;
  d.fsum = r.fsum;
  d.freas = r.freas;
  d.freau = r.freau;
  d.f_nadir = r.f_nadir;
  d.ntsum = r.ntsum;
}

// How a products step computes and where it stops.
struct product_rules {
  radiation_constants k = whole_scene_constants;
  // albedo with a near-nadir direction: false 0.5 Omega tsum / pi + 0.5
  // f_nadir (whole scene), true 0.5 f_nadir + 0.5 (Omega tsum / pi) (tiled)
  bool nadir_first = false;
  // without a solar band nothing is written and no closing line printed
  bool solar_only = false;
};

// The products step for data d. Returns false when it stopped for want of a
// solar band (rules.solar_only), true otherwise. Stops naming the file when a
// value written is NaN or Inf, after every file is in place.
bool write_products(const product_data& d, const product_rules& rules);

// What the products step reads besides the sums, checked before a run
// computes anything: the band wavelengths of "optics.in" (nb bands) and, when
// present, every sensor band of "sensor.in". Stops as the products step would.
void check_product_inputs(std::int32_t nb);

// Removes what an earlier reflectance run of this kind (single or not) left:
// the scene BRF file of viewfile, the per-category files of every category
// 1..99, "drt_multi.dat" or "drt_single.dat", every "DBT<n>.dat", and with
// check_outputs (the whole-scene driver, which writes them) "ireavoran.txt"
// and "s1.raw" of the first view direction. A run does this after its checks
// and before it computes, so a run that is killed leaves no product of an
// earlier run that would pass for its own.
void remove_earlier_products(const std::string& viewfile, bool single, bool check_outputs);

// True for a file that a reflectance run of this kind removes or writes, or
// for its working name: those remove_earlier_products names, every
// "DBT<n>.dat", and with check_outputs the working name of "ireavoran.txt"
// ("ireavoran.txt.part").
bool is_product_name(const std::string& name, const std::string& viewfile, bool single, bool check_outputs);

// The products step of the reflectance mode (after the direction loop), for
// the view directions of in, the view file name s.viewfile and option single.
// With a broad last band the per-category sunlit and shaded parts of that
// band are replaced by their temperatures.
void write_products(const state::sharedef& s, const bidir_inputs& in, refl_sums& r, bool single);

}  // namespace reflectance
