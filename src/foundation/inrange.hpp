// Range checks of values read from input files. A value whose use outside
// its meaningful range would give a wrong result, undefined behaviour or a
// number that is not finite is checked where it enters, after the file's
// scaling factor is applied; a value out of range (NaN included) ends the
// run with
//   <file>: <what> <value> in record <r> is out of range (<range>)
// (exit status 1). The record is the one the value was read from: the
// reader's last record when the value was the last one taken.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/textio.hpp"

namespace inrange {

// Where a value was read: file name and record number.
struct where {
  std::string_view file;
  long record = 0;
};
inline where at(const textio::reader& rd) { return {rd.name(), rd.record_no()}; }

// Any finite number.
void finite(where w, float v, std::string_view what);
// lo <= v <= hi; shares and fractions take 0..1. then may say after the
// range what to do.
void within(where w, float v, float lo, float hi, std::string_view what, std::string_view then = {});
inline void share(where w, float v, std::string_view what, std::string_view then = {}) {
  within(w, v, 0.0f, 1.0f, what, then);
}
// lo <= v, finite.
void at_least(where w, float v, float lo, std::string_view what);
// lo < v, finite.
void above(where w, float v, float lo, std::string_view what);
// lo < v < hi; then may say after the range why it is so.
void between(where w, float v, float lo, float hi, std::string_view what, std::string_view then = {});
// An integer count or number in lo..hi, or at least lo.
void count(where w, std::int64_t v, std::int64_t lo, std::int64_t hi, std::string_view what);
void count_at_least(where w, std::int64_t v, std::int64_t lo, std::string_view what);

// Largest reflectance plus transmittance taken: 1, with the rounding of a
// scale factor allowed for (45 and 55 times 0.01 add up to just above 1).
inline constexpr float max_scattering = 1.00001f;

// Reflectances and transmittances of one category block of "optics.in",
// read at rho_at and tau_at, after the scale factor: each 0 to 1, and per
// band their sum at most 1 (what a surface scatters cannot exceed what falls
// on it). Values of another file name their owner after the band (of: " of
// polygon 6") and may say what to do after the range (then).
void optics(where rho_at, where tau_at, std::span<const float> rho, std::span<const float> tau,
            std::string_view of = {}, std::string_view then = {});

// Class frequencies of one leaf angle distribution read at w, after the
// scale factor: each at least 0, and a finite sum (the classes are weighted
// by their share of it).
void frequencies(where w, std::span<const float> freq);

// A sun zenith from source (for example "ref.in record 1", "-sza 95")
// must lie from 0 up to below 90 degrees: a sun on or below the horizon
// stops the run, naming the source.
void sun_zenith(float zen, std::string_view source);

// The stop of sun_zenith with the zenith shown as given (a value word as the
// user wrote it) and an explanation appended after it, if any:
//   <source>: the sun zenith <shown> is out of range (0 to below 90 degrees)<tail>
[[noreturn]] void sun_zenith_out_of_range(std::string_view source, std::string_view shown,
                                          std::string_view tail = {});

}  // namespace inrange
