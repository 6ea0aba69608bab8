// Base-scene tables: for one category of porous polygons and every direction
// of a view file, how a standard 1 m x 1 m leaf layer of that category looks
// from that direction. The base mode writes one table per category; the
// reflectance run reads all of them once into its table fgapview.
//
// File "leaf_view" + category in two digits + ".dat" (CR LF records):
//   record 1   free format        number of direction records, " directions"
//   record 2   free format        "zen  azim (frac up,down,shd) delta_sun(up,down)"
//   record 3.. (F6.2,2X,F6.2,5E13.4)  zenith, azimuth (degrees), then
//              frac up, frac down, shd, delta_sun up, delta_sun down
// An angle too wide for F6.2 (an azimuth of -180) is written as asterisks;
// the reader takes both angle fields as words and compares those it can
// read with the directions of the run.
//
// Routines: `read_basescenes`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace porous {

// Values of one row: frac up, frac down, shd, delta_sun up, delta_sun down.
inline constexpr int basescene_values = 5;

// Name of the table of category g = 1..99, "leaf_view07.dat".
std::string table_name(std::int32_t g);

// One direction record of a table.
struct basescene_row {
  float zen = 0.0f;                         // view zenith, degrees
  float azim = 0.0f;                        // view azimuth, degrees
  std::array<float, basescene_values> v{};  // frac up, frac down, shd, delta_sun up, delta_sun down
};

// Writes the table of category g with one record per row, in order. The file
// is written under a scratch name and renamed into place, so a table is
// never seen half written.
void write_basescene(std::int32_t g, std::span<const basescene_row> rows);

// The reflectance run's table fgapview: 5 values per category g = 1..ncat and
// view direction d = 1..nnview; entry (i, g, d), i = 1..5, is value i of row d
// of category g's table.
struct basescene_table {
  std::int32_t ncat = 0;
  std::int32_t nnview = 0;
  std::vector<float> v;  // (i, g, d) at (i - 1) + 5 ((g - 1) + ncat (d - 1))

  float& operator()(std::int32_t i, std::int32_t g, std::int32_t d) { return v[at(i, g, d)]; }
  float operator()(std::int32_t i, std::int32_t g, std::int32_t d) const { return v[at(i, g, d)]; }
  std::size_t at(std::int32_t i, std::int32_t g, std::int32_t d) const {
    return static_cast<std::size_t>(i - 1) +
           basescene_values * (static_cast<std::size_t>(g - 1) +
                               static_cast<std::size_t>(ncat) * static_cast<std::size_t>(d - 1));
  }
};

// The view directions of the run that reads the tables: the view file's
// name (for messages) and the zenith and azimuth of directions 1..nnview in
// radians, at [1..nnview].
struct view_directions {
  std::string file;
  std::span<const float> zenith, azimuth;
};

// Largest difference, degrees, between a table row's angle and the angle of
// the run's direction of the same position.
inline constexpr float angle_tolerance = 0.01f;

// Sizes the table to 5 x ncat x nnview (ncat 0..99, nnview >= 0) and fills it
// from the tables of categories 1..ncat: rows matched to directions by
// position, later rows not read. A category without a table gets
// (1, 0, 0, 0, 0) in every direction, and so does one whose table lists 0
// directions (a base run of a view file without directions), with a warning
// line naming it. A row whose zenith or azimuth differs from that of views'
// direction of its position by more than angle_tolerance (a table made for
// another view file; a field of asterisks is not compared) stops the run
// naming both, and so does a table with fewer rows than nnview. Each record
// holds exactly the values of its layout (textio::read_stmt::end_layout), the
// shares 0 to 1 and the three shares of a row sum to 1 within the rounding of
// their four digits; a value out of range stops naming the file and record.
// The tables' age against the scene is the caller's check, made with the
// other files of earlier runs that its run reads. A row that is not numeric is
// an unchecked input failure naming the file.
void read_basescenes(basescene_table& table, std::int32_t nnview, std::int32_t ncat,
                     const view_directions& views);
// The same for the tables of the categories read alone (in 1..ncat), each
// other category of the table taking the row of a category without a table:
// a table that no polygon of the run uses is not read.
void read_basescenes(basescene_table& table, std::int32_t nnview, std::int32_t ncat,
                     const view_directions& views, std::span<const std::int32_t> read);

}  // namespace porous
