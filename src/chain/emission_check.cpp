// The emission that thermal bands beside "tc.in" need.

#include "chain/emission_check.hpp"

#include <algorithm>
#include <string>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "foundation/run_end.hpp"

namespace chain {

// Finds the first thermal band, then stops at any later band that is solar. For example, with
// wavelengths {500, 3500, 800}, first is 1 and band index 2 is solar, so the stop reads "band 3
// (800 nm) ... after the thermal band 2 (3500 nm)". With no thermal band, first equals the size
// and the loop never runs.
void require_band_order(const textio::reader& rd, std::span<const float> wl) {
  std::size_t first = 0;  // the first thermal band, 0-based
  while (first < wl.size() && !thermal_band(wl[first])) ++first;
  for (std::size_t b = first + 1; b < wl.size(); ++b) {
    if (thermal_band(wl[b])) continue;
    // A negative wavelength is named as a broad band, not in nm.
    const std::string thermal = wl[first] < 0.0f ? "a broad band, " + textio::shortest(wl[first])
                                                 : textio::shortest(wl[first]) + " nm";
    fail::stop(std::string(rd.name()) + ": band " + std::to_string(b + 1) + " (" + textio::shortest(wl[b]) +
               " nm) in record " + std::to_string(rd.record_no()) +
               " is a solar band after the thermal band " + std::to_string(first + 1) + " (" + thermal +
               "): list the solar bands (below 3000 nm) first, then the thermal ones (3000 nm or more, or "
               "negative for a broad band)");
  }
}

// Returns before calling wavelengths() when "tc.in" is absent or "emis.dat" is present, so the
// bands are only read when they can matter.
void require_emission(const std::function<std::vector<float>()>& wavelengths, bool solved) {
  const std::string emission_file = "emis.dat";
  if (!present(temperatures) || present(emission_file)) return;
  const std::vector<float> wl = wavelengths();
  // Solar bands alone need no emission.
  if (std::none_of(wl.begin(), wl.end(), thermal_band)) return;
  const directory dir;
  std::string text = emission_file + " is written by " +
                     steps_text({recorded_step(dir, runrec::emission)}, false) + " from " +
                     std::string(temperatures) + ": run it first";
  // Only a reflectance run that weighs solved radiosities also has to run the solver again.
  if (solved) text += ", then " + steps_text({solver_step(dir)});
  fail::stop(text + " (or move " + std::string(temperatures) + " away to solve without emission)");
}

}  // namespace chain
