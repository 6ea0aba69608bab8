// "darea.dat", the direct-sun factors of the solar-direct run: the layout of
// its records, written by that run and read back by fluxeq, the emission run
// and the reflectance run.
//
//   record 1            "specular part of E; number of polygons is"   free format
//   record 2            N, the polygon count                          free format
//   record 3            "sun zenith = <zen>,azimuth = <azim>"         free format, degrees
//   record 4            the column heads                              free format
//   records 5..2N+4     one facet record per facet k = 1..2N          i9,2x,2e16.8,2x,i6,2x,2e16.8,2x,i9
//                       facet, direct-sun factor, lit fraction, lit pixels, pixel count of the polygon,
//                       its area, polygon
//   record 2N+5         a blank record
#pragma once

#include <cstdint>

#include "foundation/textio.hpp"

namespace darea {

inline const std::string file_name = "darea.dat";

// Values of a facet record; its readers take the first three.
inline constexpr int facet_values = 7;

// Sun directions in degrees.
struct sun_angles {
  float zen = 0.0f;   // zenith
  float azim = 0.0f;  // azimuth
};

// Records 1 to 4 for N polygons and the sun of the run.
void write_head(textio::writer& out, std::int32_t n, sun_angles sun);

// A facet record: facet i, its direct-sun factor and lit fraction, the lit
// pixels (asterisks beyond six digits), the pixel count and area of its
// polygon p.
textio::fixed facet_record(std::int32_t i, float factor, float lit, std::int64_t lit_pixels, float pixels,
                           float area, std::int32_t p);

// The sun that "darea.dat" was made for: record 3 ("sun zenith = 30
// ,azimuth = 120"), the next record of rd after the polygon count. A record
// without two numbers stops the run naming it.
sun_angles read_sun(textio::reader& rd);

// The values of a facet record that its readers take: the next record of rd,
// which must hold exactly the values of the layout (read_stmt::end_layout).
struct facet {
  std::int32_t number = 0;  // the facet
  float factor = 0.0f;      // direct-sun factor
  float lit = 0.0f;         // lit fraction
};
facet read_facet(textio::reader& rd);

}  // namespace darea
