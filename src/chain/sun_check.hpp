// The sun of the direct-sun factors: the sun "darea.dat" was made for
// against the sun of the run that reads it.
#pragma once

#include <string_view>

#include "foundation/darea_file.hpp"

namespace chain {

// Stops the run when the unit vectors toward the suns made (of darea.dat)
// and used (this run's, read from used_from: "ref.in record 1" or "-sza 30")
// differ by more than 1e-4 in length: the direct-sun factors belong to
// another sun. The stop names the solar-direct run to repeat with the words
// it was run with and this run's "-sza" (runwords.dat); a reflectance run
// adds that "-sza" gives it another sun. At zenith 0 the azimuth plays no
// part.
void require_same_sun(darea::sun_angles made, darea::sun_angles used, std::string_view used_from,
                      bool reflectance = false);

}  // namespace chain
