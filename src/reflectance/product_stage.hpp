// Product stage of the tiled reflectance driver and of the two reflectance
// loops that share it (the gap-object loop and the variant with sub-leaf view
// tables): turns the per-direction, per-band and per-category sums of a run
// into the directional product files, with the writers of the whole-scene
// run:
//   scene BRF ("BRF" + the view file name from its 10th character, or
//     "brf_single.dat") with an "Albedo=" row when there are two or more
//     directions; per category "brfNN.dat", "reflNN.dat", "rmseNN.dat" and
//     "fariNN.dat" ("_sgl_" after the kind word with option single), for the
//     solar bands (those before the first band of 3000 nm or more or of
//     negative wavelength);
//   "drt_multi.dat" or "drt_single.dat", brightness temperatures of the
//     thermal bands, and "drtNN.dat" per category when the last band is a
//     broad thermal band (negative wavelength);
//   "DBT" + sensor band number + ".dat" per sensor band of "sensor.in".
// The stage re-reads the band wavelengths from "optics.in"; their count must
// be the band count of the sums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reflectance/accumulation.hpp"
#include "state/shared_state.hpp"

namespace reflectance {

// Band and category tables of the loops hold 99 entries from index 1; the
// direction tables 2000.
inline constexpr std::int32_t sub_bands = 99;
inline constexpr std::int32_t sub_categories = 99;
inline constexpr std::int32_t sub_directions = 2000;

// Everything a reflectance loop leaves for the product stage. Tables indexed
// by band, category or direction have an unused element 0 where the index
// starts at 1.
struct sub_sums {
  std::int32_t maxband = 0;            // band rows of the six tables ("optics.in" band count)
  std::int32_t maxcat = 0;             // last category index of the six tables
  std::int32_t nb = 0;                 // bands in use (radiosity file), 1..maxband
  std::int32_t mcat = 0;               // category blocks of "optics.in"
  std::int32_t nn = 0;                 // view directions, 0..2000
  std::vector<float> zenith, azimuth;  // [1..nn] view zenith and azimuth, radians
  // (b, d, c): band b = 1..maxband, direction d = 0..nn (0: the direction in
  // work), category c = 0..maxcat (0: sum over the categories, brflit and
  // brfshd only)
  reflectance::refl_table brflit, brfshd;  // sunlit and shaded part of the pixel-mean radiosity
  reflectance::refl_table rlit, rshd;      // mean sunlit and shaded radiosity of a category
  reflectance::refl_table elit, eshd;      // spread of the sunlit and shaded radiosity of a category
  std::vector<float> freas, freau;     // (d, c) at slot(d, c): sunlit and shaded pixels of category c
  std::vector<float> fsum;             // [d] pixel sum of direction d (at least 1)
  std::array<float, sub_bands + 1>
      tsum{};  // [b] sum of scene value x cos x sin over the off-nadir directions
  std::array<float, sub_bands + 1> f_nadir{};  // [b] scene value of the last direction below 0.1 rad zenith
  std::int32_t ntsum = 0;                      // directions summed into tsum
  std::int32_t indexmax = 0;                   // largest category met; categories 1..indexmax get files
  std::int32_t lone = 0;  // the one direction a selector ("-para") computed of nn; 0: all

  std::size_t slot(std::int32_t d, std::int32_t c) const {
    return static_cast<std::size_t>(d) + static_cast<std::size_t>(nn + 1) * static_cast<std::size_t>(c);
  }
  float& freas_at(std::int32_t d, std::int32_t c) { return freas[slot(d, c)]; }
  float& freau_at(std::int32_t d, std::int32_t c) { return freau[slot(d, c)]; }
  float freas_at(std::int32_t d, std::int32_t c) const { return freas[slot(d, c)]; }
  float freau_at(std::int32_t d, std::int32_t c) const { return freau[slot(d, c)]; }
};

// Sizes and zeroes the sums for maxband band rows, nn view directions (read
// beforehand) and categories 0..maxcat. zenith and azimuth get 2001 elements.
// Stops, naming the file, when a count is out of the tables' range.
sub_sums make_sub_sums(std::int32_t maxband, std::int32_t nn, std::int32_t maxcat);

// Which loop the stage ends.
enum class product_variant {
  tiled,        // the tiled driver
  gap_objects,  // the gap-object loop: with no solar band nothing is written
                // and no closing line printed; ends with "deallocate fsubarea done."
                // (the caller releases its sub-leaf tables first)
  subleaf,      // the loop with sub-leaf view tables
};

// Writes the products of sums r for the view file name s.viewfile and
// option single, then releases the sun sub-element image and the tables of
// r. With a broad last band the per-category sunlit and shaded parts of that
// band are replaced by their temperatures before the "drtNN.dat" files are
// written. Ends with "BRDF and DRT stored" without "sensor.in" and with
// "BRDF and DRT done" after the sensor-band files.
void sub_products(state::sharedef& s, sub_sums& r, bool single, product_variant variant);

}  // namespace reflectance
