// Command line of scanopy: start values of the run switches, the banner, the
// help text, the keyword table and the mode and resolution report lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "state/shared_state.hpp"

namespace scanopy {

// Run switches and settings held by the main program for the whole run.
struct switches {
  bool diffuse = true;     // diffuse (view-factor) work wanted; "spec" clears it
  bool loadb = false;      // "bidir": reflectance mode
  bool inf = false;        // "inf": infinite (periodically repeated) scene
  bool corrs = false;      // "anis": non-Lambertian soil correction of the reflectance runs
  bool hotspot = false;    // "hs": hot-spot switch of the view-factor direction loop
  bool single = false;     // "sgl", "single": single-scattering products
  bool leafscene = false;  // "leafs": leafs derived-scene mode
  bool tohom = false;      // "HOM", "hom": hom derived-scene mode
  bool base = false;       // "comp", "base": base mode
  bool emis = false;       // "emis": emission mode
  bool case0 = false;      // "case0": the view-factor run writes no "fd.dat"
  bool shd = false;        // "shd": handed to the view-factor direction loop, which does not use it
  std::int32_t infsize = 200;  // "-infsize": replications of the infinite scene in each direction
  float fsza = -1.0f;          // "-sza": sun zenith override, degrees (0 to below 90); -1 when not given
  bool sza = false;            // "-sza" given: zenith fsza and azimuth 0 replace the sun of "ref.in"
};

inline constexpr int max_size = 23169;  // largest "-size": (size + 1)^2 4-byte pixels stay below 2^31 bytes
inline constexpr std::size_t max_view_file = 40;  // characters of the "-file" name

// Start values of the run switches and of the shared state, in the order the
// main program sets them.
void start_values(switches& sw, state::sharedef& s);

// The four banner lines.
void banner();

// The help text printed when the program gets no words or "-h" / "--help":
// the 25 lines of the usage as it has always stood, then one line for each
// word they leave out.
void help();

// The words as the command line reads them: the blanks (and tabs) before and
// after each word are no part of it (usage::bare). A run records these.
std::vector<std::string> bare_words(std::span<const std::string> words);

// Turns the words (numbered from 1 as words[0..n-1]) into switches and shared
// settings through the keyword table. Each word is compared whole, blanks
// before and after it aside; a word with a blank inside matches no keyword
// and no "mid" rule. A word that no rule reads (neither a keyword, nor the
// value word after a value keyword, nor a word of the "mid" rule, nor one of
// the words accepted without effect) stops the run with the help text,
// before any file is read; so do (without the help text) a "-size" that
// cannot make an image, an "-infsize" below 1, a value word of "-para",
// "-infsize" or "-size" longer than 6 characters, a value word of these or
// of "-sza" that is not one number alone (usage::one_number; a value keyword
// as the last word has none), a "-sza" zenith outside 0 to below 90 degrees
// and a "-file" name that is not a plain file name of at most 40 characters.
void parse_words(std::span<const std::string> words, switches& sw, state::sharedef& s);

// Mode report, option lines, resolution report and the sun zenith override
// line. The first line names the run that the words run, in the order the
// run sequence tests them: the emission run before every other mode word;
// the base tables and the leaf scene with the line they have alone (that of
// the view-factor code); then the reflectance run ("bidir", also beside
// "spec"), the direct sun, and the view factors.
void mode_report(const switches& sw, const state::sharedef& s);

}  // namespace scanopy
