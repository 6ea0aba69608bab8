// Range checks of values read from input files and the stop that reports them.

#include "foundation/inrange.hpp"

#include <cmath>

#include "foundation/run_end.hpp"

namespace inrange {

namespace {

[[noreturn]] void refuse(where w, std::string_view what, const std::string& value, const std::string& range,
                         std::string_view then = {}) {
  fail::stop(textio::escaped(w.file) + ": " + std::string(what) + " " + value + " in record " +
             std::to_string(w.record) + " is out of range (" + range + ")" + std::string(then));
}

std::string text(float v) { return textio::shortest(v); }

}  // namespace

void finite(where w, float v, std::string_view what) {
  // std::isfinite refuses NaN and both infinities alike, each shown through textio::shortest.
  if (!std::isfinite(v)) refuse(w, what, text(v), "a finite number");
}

void within(where w, float v, float lo, float hi, std::string_view what, std::string_view then) {
  // The test is written negated so that a NaN, for which both comparisons are false, is refused
  // too: v = NaN with lo 0, hi 1 fails v >= lo and stops the run.
  if (!(v >= lo && v <= hi)) refuse(w, what, text(v), text(lo) + " to " + text(hi), then);
}

void at_least(where w, float v, float lo, std::string_view what) {
  // The isfinite term matters only above: +infinity passes v >= lo but is still refused.
  if (!(v >= lo && std::isfinite(v))) refuse(w, what, text(v), "at least " + text(lo) + ", finite");
}

void above(where w, float v, float lo, std::string_view what) {
  if (!(v > lo && std::isfinite(v))) refuse(w, what, text(v), "above " + text(lo) + ", finite");
}

void between(where w, float v, float lo, float hi, std::string_view what, std::string_view then) {
  // Both bounds are strict, so v equal to lo or hi is refused, and a NaN fails both comparisons.
  if (!(v > lo && v < hi)) refuse(w, what, text(v), "above " + text(lo) + " and below " + text(hi), then);
}

void count(where w, std::int64_t v, std::int64_t lo, std::int64_t hi, std::string_view what) {
  // Integers have no NaN, so plain inclusive bounds suffice: v = hi passes, hi + 1 stops.
  if (v < lo || v > hi) refuse(w, what, std::to_string(v), std::to_string(lo) + " to " + std::to_string(hi));
}

void count_at_least(where w, std::int64_t v, std::int64_t lo, std::string_view what) {
  if (v < lo) refuse(w, what, std::to_string(v), "at least " + std::to_string(lo));
}

void optics(where rho_at, where tau_at, std::span<const float> rho, std::span<const float> tau,
            std::string_view of, std::string_view then) {
  // Only the bands both spans hold are checked. Per band the reflectance, the transmittance and
  // then their sum are checked, so the first value out of range stops the run. Example: 45 and 55
  // scaled by 0.01 sum just above 1 and pass under max_scattering.
  for (std::size_t i = 0; i < rho.size() && i < tau.size(); ++i) {
    const std::string band = " of band " + std::to_string(i + 1) + std::string(of);
    within(rho_at, rho[i], 0.0f, 1.0f, "the reflectance" + band, then);
    within(tau_at, tau[i], 0.0f, 1.0f, "the transmittance" + band, then);
    within(tau_at, rho[i] + tau[i], 0.0f, max_scattering, "the reflectance plus transmittance" + band,
                then);
  }
}

void frequencies(where w, std::span<const float> freq) {
  // The sum is taken in float in class order; every term can be finite while the sum overflows, as
  // two classes of 3e38 give infinity, which the final check refuses.
  float sum = 0.0f;
  for (std::size_t j = 0; j < freq.size(); ++j) {
    at_least(w, freq[j], 0.0f, "the frequency of inclination class " + std::to_string(j + 1));
    sum = sum + freq[j];
  }
  finite(w, sum, "the sum of the class frequencies");
}

void sun_zenith(float zen, std::string_view source) {
  // 0 is accepted and 90 is not; a NaN fails both comparisons and reaches the stop.
  if (zen >= 0.0f && zen < 90.0f) return;
  sun_zenith_out_of_range(source, textio::shortest(zen));
}

void sun_zenith_out_of_range(std::string_view source, std::string_view shown, std::string_view tail) {
  fail::stop(std::string(source) + ": the sun zenith " + std::string(shown) +
             " is out of range (0 to below 90 degrees)" + std::string(tail));
}

}  // namespace inrange
