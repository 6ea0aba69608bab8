// Thermal bands and the emission they need: the rule that tells a thermal
// band from a solar one, the order of the bands, and the stop of a run that would solve thermal
// bands, or weigh radiosities solved, without the emission of the
// temperatures that stand in the directory.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "foundation/textio.hpp"

namespace chain {

// A thermal band: a wavelength of 3000 nm or more, or a negative one (a
// broad thermal band). The bands before the first thermal band are solar,
// and every band from it on is thermal (require_band_order refuses a solar
// band there); the emission and reflectance runs both take their bands by
// this rule.
inline constexpr float first_thermal_wavelength = 3000.0f;  // nm
inline bool thermal_band(float wl) { return wl < 0.0f || wl >= first_thermal_wavelength; }

// The solar bands come first: a solar band after a thermal one in the
// wavelengths wl of "optics.in" record 2 (just read by rd) stops the run,
// naming both bands and the record. Every run that reads the wavelengths
// checks them so, since the emission run takes each band by its own
// wavelength and the reflectance run ends its solar bands at the first
// thermal band.
void require_band_order(const textio::reader& rd, std::span<const float> wl);

// Where "tc.in" stands and "emis.dat" is absent, a thermal band among
// wavelengths() (the band wavelengths of "optics.in", asked for only then)
// stops the run before it removes or writes anything: without "emis.dat" the
// thermal bands would be solved without any emission. The stop names the
// emission run, and fluxeq after it where the radiosities are solved
// already (solved: the reflectance run):
//   emis.dat is written by scanopy emis from tc.in: run it first (or move tc.in away to solve without
//   emission)
//   emis.dat is written by scanopy emis from tc.in: run it first, then fluxeq again (or move tc.in away to
//   solve without emission)
// Solar bands alone need no emission, and without "tc.in" a chain solves
// without it.
void require_emission(const std::function<std::vector<float>()>& wavelengths, bool solved);

}  // namespace chain
