// Readers and writers of the scene and settings files shared by the three
// programs: "poly.in", "optics.in", "leaf_lad.in" and "ref.in" (record by
// record, so each reader keeps its own reading order), and the writer of
// the category map "cat.rt" (its reader, and the rule that files the
// blocks of the per-category files under its categories, are catmap's).
//
// All files are read in free format (textio::reader). A missing file or an
// unreadable record is an unchecked failure; counts and category numbers that
// would index past a fixed table end the run with a message naming the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/textio.hpp"

namespace scenefiles {

inline constexpr int max_bands = 99;       // band tables of the direction loop, tiled driver and solver
inline constexpr int max_categories = 99;  // per-category tables and the idxcat list
inline constexpr int lad_categories = 40;  // leaf angle table of scanopy
inline constexpr int lad_classes = 18;     // 5-degree leaf inclination classes
inline constexpr int name_length = 10;     // characters kept of a category name

// ---------------------------------------------------------------- "poly.in"

// Records 1 to 3: scene extents (m) and polygon count; one read each.
struct poly_head {
  float dx = 0.0f;       // extent along x, m (scene readers replace it by the vertex extent)
  float dy = 0.0f;       // extent along y, m
  std::int32_t n = 0;    // number of polygons
};
poly_head read_poly_head(textio::reader& rd);

// Header record of one polygon: fourteen values in one read.
struct poly_header {
  std::int32_t nl = 0;             // number of vertices, 3 or 4
  std::int32_t ivis = 0;           // visibility code
  std::array<float, 3> rho{};      // reflectance in bands 1..3 (positions 3, 5, 7)
  std::array<float, 3> tau{};      // transmittance in bands 1..3 (positions 4, 6, 8)
  float plai = 0.0f;               // leaf area index of a porous object, 0 solid
  std::int32_t ilad = 0;           // crown shape code (written as an integer)
  float pr = 0.0f;                 // crown radius, m
  float ph = 0.0f;                 // layer height, m
  float plsize = 0.0f;             // leaf size, cm
  float plthick = 0.0f;            // sixth porous attribute
};
poly_header read_poly_header(textio::reader& rd);

// Vertex record: x, y, z (m) in one read; each finite.
std::array<float, 3> read_vertex(textio::reader& rd);

// ---------------------------------------------------------------- "optics.in"

// Record 1: category count, band count, scale factor. Counts outside 0..99
// end the run with a message naming the file.
struct optics_head {
  std::int32_t mcat = 0;  // number of category blocks
  std::int32_t nb = 0;    // number of bands
  float coef = 0.0f;      // factor applied to every reflectance and transmittance
};
optics_head read_optics_head(textio::reader& rd);

// Record 2: a label and the nb band wavelengths (nm) in one read; each
// finite, and the solar bands before the thermal ones (chain::thermal_band):
// a solar band after a thermal band stops the run naming the record, since
// the emission run takes each band by its own wavelength and the
// reflectance run ends its solar bands at the first thermal band.
struct optics_bands {
  std::string label;      // up to 80 characters
  std::vector<float> wl;  // [0..nb-1] wavelength of band 1..nb, nm; negative: broad thermal band
};
optics_bands read_optics_bands(textio::reader& rd, std::int32_t nb);

// One category block: name record, nb reflectances, nb transmittances (one
// read each), both multiplied by coef and then checked (inrange::optics).
struct optics_block {
  std::string name;        // category name, 10 characters kept
  std::vector<float> rho;  // [0..nb-1] reflectance times coef
  std::vector<float> tau;  // [0..nb-1] transmittance times coef
};
optics_block read_optics_block(textio::reader& rd, std::int32_t nb, float coef);

// The whole file: record 1, record 2 and every block, in file order.
struct optics_file {
  optics_head head;
  optics_bands bands;
  std::vector<optics_block> blocks;  // [i-1] block i = 1..mcat
};
optics_file read_optics(const std::string& path);

// ---------------------------------------------------------------- "cat.rt"

// Writes the map in its fixed layout:
//   record 1:            (mcat+1)i3            mcat, idxcat(1..mcat)
//   records 2..mcat+1:   i2,2x,a10,nb'(f6.4,2x,f6.4,2x)   c, name, reference optics
//   record mcat+2:       free format           N
//   record mcat+3:       free format           category of polygons 1..N
// names[c-1], rho[c-1], tau[c-1] belong to category c; nbp = bands written.
void write_category_map(const std::string& path, std::span<const std::int32_t> idxcat,
                        std::span<const std::string> names, std::span<const std::array<float, 3>> rho,
                        std::span<const std::array<float, 3>> tau, int nbp, std::span<const std::int32_t> cats);

// ---------------------------------------------------------------- "leaf_lad.in"

// Record 1: block count, class count (must be 18 for its readers), factor
// (finite).
struct lad_head {
  std::int32_t nf = 0;   // number of blocks
  std::int32_t nw = 0;   // number of angle classes
  float coef = 0.0f;     // factor applied to every frequency
};
lad_head read_lad_head(textio::reader& rd);

// Name record of a category block: one word, 10 characters kept.
std::string read_block_name(textio::reader& rd);

// Title record of "optics.cat", "leaf_lad.in" and "shoot.in": read as one
// word and ignored. Like every read it passes over blank records to find its
// word, so a blank line before the title does not shift the blocks.
void read_title(textio::reader& rd);

// Frequency record(s) of a block: the 18 class frequencies in one read, times
// coef; [j-1] holds class j = 1..18. Checked by inrange::frequencies.
std::array<float, lad_classes> read_lad_freq(textio::reader& rd, float coef);

// ---------------------------------------------------------------- "ref.in"

// Records 1 and 2: sun zenith and azimuth (degrees, finite; the zenith 0 to
// below 90), number of directions (checked by the runs that use it).
struct ref_sun {
  float zen = 0.0f;     // sun zenith, degrees
  float azim = 0.0f;    // sun azimuth, degrees
  std::int32_t nn = 0;  // number of directions of the view-factor modes
};
ref_sun read_ref_sun(textio::reader& rd);

// Records 3 to 12 as the reflectance and view-factor loops read them, one
// read per record, the reader standing at record 3: the nb sky fractions, the
// nb total irradiances, then the first value of each of records 5 to 12.
// Checked: sky fractions 0 to 1, irradiances at least 0, every real finite,
// and with the specular term on (ispec 1) a Phong exponent of at least 0.
struct ref_light {
  std::vector<float> skyl;    // [b-1] share of diffuse sky light in band b = 1..nb
  std::vector<float> radtot;  // [b-1] total irradiance of band b
  float f = 0.0f;             // relaxation factor of the radiosity iteration
  float eps = 0.0f;           // convergence threshold
  float xa = 0.0f;            // pixel-mapping scale override (0: none)
  float xb = 0.0f;            // x offset override (0: none)
  float xd = 0.0f;            // y offset override (0: none)
  std::int32_t ispec = 0;     // 1: specular reflection on
  float rin = 0.0f;           // refractive index
  float phong = 0.0f;         // Phong exponent
};
ref_light read_ref_light(textio::reader& rd, std::int32_t nb);

}  // namespace scenefiles
