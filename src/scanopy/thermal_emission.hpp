// Thermal emission mode of scanopy: the self-emission of every facet in every
// band of "optics.in", once for the sunlit and once for the shaded part of the
// facet, written to "emis.dat", which fluxeq adds as a source term.
//
// The emission of a polygon follows from the emissivity of its category
// (1 - reflectance - transmittance in the band) and a temperature that "tc.in"
// gives per category, per canopy layer and for the sunlit and shaded state;
// the layer of a polygon is found from the height of its centre. The mode
// uses no prepared scene: it reads "cat.rt", "pcenter.dat" and "darea.dat"
// left by earlier runs, "tc.in" and "optics.in". Each file of an earlier run
// must be at least as new as the files it is made from (chain::made_from),
// and none of them, nor an input of "emis.dat", dated in the future: checked
// at once before the first is read, one stop naming every such file.
// Every category of the polygons needs its block in "tc.in" and in
// "optics.in" (category 1 may instead keep, as in fluxeq, the optical values
// of the last polygon header of "poly.in"), and every temperature an
// emission finite in single precision in every band: all checked before
// "emis.dat" is touched. "emis.dat" is written under a working name and
// replaces the earlier one only when complete.
//
// Routines: `getemis`.
#pragma once

#include <cstdint>

#include "state/shared_state.hpp"

namespace scanopy {

inline constexpr std::int32_t max_layers = 20;      // canopy layers of the bound tables
inline constexpr std::int32_t max_leaf_kinds = 30;  // leaf categories of the leaf list

// Emission of a surface of emissivity e at tk kelvin in the band of
// wavelength wl, nm: a negative wavelength is a broad thermal band
// (Stefan-Boltzmann, W/m2), below 3000 nm a solar band (0), from 3000 nm on a
// thermal band (Planck's spectral exitance, W/m2/um).
float exitance(float wl, float e, float tk);

// Canopy layers 1 (top) to nlyr (bottom) of equal thickness between the
// lowest and the highest polygon height.
struct layering {
  std::int32_t nlyr = 1;  // number of layers
  float t = 0.0f;         // layer thickness, m
  float h_ref = 0.0f;     // lower bound of the bottom layer, m
};

// Layers between h_lo and h_hi: the bounds step down from h_hi by the
// thickness, layer by layer; h_ref is the lower bound so reached (h_lo itself
// for one layer). nlyr >= 1.
layering divide_layers(float h_lo, float h_hi, std::int32_t nlyr);

// Layer 1..nlyr of a polygon whose centre lies at height h. All heights equal
// (zero thickness) is the one layer 1.
std::int32_t layer_of(const layering& ly, float h);

// The whole emission computation for a run of maxpoly polygons (getemis).
// Reads maxcat and maxband of the shared state and leaves the centres read in
// pcenter, the lit fractions of "darea.dat" in darea and the height order in
// indx. Without "tc.in" it prints "TC.IN does not exist, stop calculating."
// and stops, writing nothing: an earlier "emis.dat", made from temperatures
// that are gone, is named to be removed.
void getemis(state::sharedef& s, std::int32_t maxpoly);

}  // namespace scanopy
