// Jmnd's soil reflectance model: an analytic bidirectional reflectance of
// bare soil with an opposition peak of width h, Legendre phase terms in the
// phase angle g and in the angle g' to the sun's specular direction, and a
// single-scattering albedo per band. With the soil correction on, the
// reflectance loop multiplies the soil's radiances by this reflectance over
// the soil's Lambertian reflectance, band by band and sample by sample.
//
// The five parameters live in their own block `cjmnd`, apart from the shared
// state; the reflectance run reads them once from "spara.in". Band tables
// hold bands 1..nb with an unused element 0. pi is 3.1416 in this model.
//
// Routines: `soil_brf`, `soilbrf`.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace soil {

// Parameters of the model, xpar[1..5] (element 0 unused):
//   1 h   width of the opposition peak (used as 1/h), > 0
//   2 b,  3 c   first and second Legendre coefficients in cos g
//   4 b', 5 c'  the same in cos g'
struct cjmnd {
  std::array<float, 6> xpar{};
};

// Reads "spara.in": record 1 the five parameters, record 2 (continued on
// following records when short) the nb albedos into asoil[1..nb]. Prints
// "xpar = " with xpar(1), xpar(5) and nb. A width h <= 0 or an albedo outside
// 0..1 ends the run with a message naming the file; a missing or short file
// is an unchecked input failure.
void soil_brf(std::int32_t nb, std::span<float> asoil, cjmnd& par);

// Bidirectional reflectance factor sbrf[1..nb] of the soil for the sun
// (cosine of its zenith mup, azimuth phip) and the viewer (mu, phi), angles
// in radians, albedo[1..nb] from soil_brf. A phase-angle cosine of -1 or below
// prints "x>1 in acos(x) in Jmnd's soil model!" and takes g = 3.1416; one of
// 1 or above takes g = 0 silently. Returns false, with sbrf untouched, when
// mu + mup <= 0: the model has no value there and the soil is left
// uncorrected (see soil_factor).
[[nodiscard]] bool soilbrf(std::int32_t nb, float mup, float phip, float mu, float phi,
                           std::span<const float> albedo, std::span<float> sbrf, const cjmnd& par);

// The correction factor of the soil per band, sbrf[1..nb]: soilbrf divided by
// the soil's Lambertian reflectance sbrf0[b] where that is positive (soilbrf
// itself where it is not); 1 in every band when mu + mup <= 0.
void soil_factor(std::int32_t nb, float mup, float phip, float mu, float phi, std::span<const float> albedo,
                 std::span<const float> sbrf0, std::span<float> sbrf, const cjmnd& par);

}  // namespace soil
