// Files that one run of the chain leaves for a later one: which command
// writes each, whether one still belongs to the scene it was made from, and
// whether the sun it was made for is the sun of the present run.
//
// A file older than a scene file it is made from belongs to an earlier scene
// (or to a copy that did not keep the times); a later run refuses it rather
// than give results that mix two scenes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/textio.hpp"

namespace chain {

// The command that writes name in a working directory ("scanopy spec",
// "tabjoin", ...), or empty for a file that no run of the chain writes (an
// input the user writes).
std::string writer_of(std::string_view name);

// The line that follows a stop for the missing file name, naming the command
// that writes it; empty when no run writes it.
std::string missing_hint(std::string_view name);

// Stops the run when file is older than one of sources (files absent are
// passed over; a missing file itself is no concern here), naming both and the
// remedy:
//   <file> is older than <source>: run <command> again, or touch <file> if the
//   scene is unchanged, for example after a copy that did not keep the times
void require_current(const std::string& file, const std::vector<std::string>& sources);

// The remedy of a set of view-factor files that is not that of one run of
// all directions (the dumps or "pint.dat" of a direction selector run beside
// an earlier run's files, a view-factor run that did not finish), named by
// tabjoin and fluxeq when they stop on one.
inline constexpr std::string_view all_directions_remedy =
    "run the view factors of all directions (scanopy without -para, or the split runs gathered by "
    "tools/gather-split), then tabjoin again";

// Sun directions in degrees.
struct sun_angles {
  float zen = 0.0f;   // zenith
  float azim = 0.0f;  // azimuth
};

// The sun that "darea.dat" was made for: its record 3 ("sun zenith = 30
// ,azimuth = 120"), the next record of rd after the polygon count. A record
// without two numbers stops the run naming it.
sun_angles read_darea_sun(textio::reader& rd);

// Stops the run when the unit vectors toward the suns made (of darea.dat)
// and used (this run's, read from used_from) differ by more than 1e-4 in
// length: the direct-sun factors belong to another sun. At zenith 0 the
// azimuth plays no part.
void require_same_sun(sun_angles made, sun_angles used, std::string_view used_from);

// A sun zenith from source (for example "ref.in record 1", "-sza 95")
// must lie from 0 up to below 90 degrees: a sun on or below the horizon
// stops the run, naming the source.
void check_sun_zenith(float zen, std::string_view source);

}  // namespace chain
