// Files of earlier runs that hold values per polygon, read back: the
// polygon count they were made for, and the normals and centres files
// "pnorm.dat" and "pcenter.dat" that tabjoin, fluxeq and the emission run
// read.
//
// Routines: `wrong_polygon_count`, `read_points`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/textio.hpp"

namespace polyfiles {

// The stop for a polygon count that a file of an earlier run holds in the
// given record (count) and that is not n, the count of "poly.in" record 3:
// the reader's own line first when it has one (described), then
//   <file> record <r> holds the polygon count <count> where poly.in record 3
//   holds <n>: the file is damaged or belongs to another run
// and the file named as damaged (fail::stop_damaged).
[[noreturn]] void wrong_polygon_count(const textio::reader& rd, long record, std::int64_t count,
                                      std::int64_t n, std::string_view described = {});

// "pnorm.dat" (unit normals) or "pcenter.dat" (centres).
enum class points { normals, centres };

// Reads the normals or centres of the npoly polygons of "poly.in" into out,
// three components a polygon (polygon p at 3 (p - 1)). Record 1 must hold
// npoly (wrong_polygon_count, with the reader's own line above or below for
// a count above or below it), each later record exactly three components
// (textio::read_stmt::end_layout): normal components within -1.001 to 1.001
// (the rounding of the normalisation allowed for), centre coordinates
// finite. The records after the last polygon are not read.
void read_points(points which, std::int32_t npoly, std::span<float> out, std::string_view above,
                 std::string_view below = {});

}  // namespace polyfiles
