// Shared state of fluxeq: the sizes, switches and per-polygon, per-facet and
// per-band arrays that the driver fills from the inputs and the solver uses,
// plus the driver's own band and category tables handed to solve.
//
// Numbering: polygons 1..N; per-facet arrays in block numbering (facet k is
// side 1 of polygon k, facet N+k its side 2); vfnum alone in interleaved
// numbering (2k-1 side 1, 2k side 2). All arrays are stored 0-based: entry k
// of a 1-based table is element k-1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chain/category_map.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/large_array.hpp"

namespace solver {

inline constexpr int mxband = 99;  // bands a band table holds
inline constexpr int mxcat = 99;   // category numbers 1..99
inline constexpr int nclass = 18;  // leaf-inclination classes

template <class T>
using array = foundation::large_array<T>;

// Solution and source-term vectors: one value per facet and band.
using unknowns = foundation::large_array<float>;

// Largest polygon count: facet numbers up to 2N are 32-bit table entries.
inline constexpr std::int32_t max_polygons = 1073741823;

// Position of facet k, band b (both 1-based) in the solution and source-term
// vectors of nb bands: bands fastest.
inline std::size_t unknown(int nb, int k, int b) { return static_cast<std::size_t>(k - 1) * nb + (b - 1); }

// Band x category table (first index band), both 1-based.
struct bandcat {
  std::array<float, mxband * mxcat> v{};
  float& operator()(int band, int cat) { return v[(band - 1) + mxband * (cat - 1)]; }
  float operator()(int band, int cat) const { return v[(band - 1) + mxband * (cat - 1)]; }
};

struct sharedef {
  std::int32_t maxpoly = 0;  // N, polygon count of "poly.in"
  std::int32_t maxcat = 0;   // category count, "optics.in" record 1
  std::int32_t maxband = 0;  // band count, "optics.in" record 1
  std::int64_t maxcoef = 0;  // capacity of the table chunk ja/an, entries
  std::int64_t maxp6 = 0;    // unknowns: 2 x N x maxband
  bool c_vfsum = false;      // word "vf": write "vfsum.dat"
  bool pint_cor = false;     // word "old": no porous self-view terms
  bool c_skip = false;       // word "skip": no sum pass and no output pass
  float fisc = 0.0f;         // weight of the porous self-view term
  int threads = 1;           // threads of the band loop (1: the reference)

  // Every array is sized from the counts of "poly.in" and "optics.in".
  array<std::int8_t> fsign;   // N: category of each polygon
  array<float> fd;            // 2N: sky fraction
  array<float> pint;          // 2N: pixel total, at least 1
  array<float> darea;         // 2N: direct-sun factor
  array<float> pnorm;         // 3N: unit normal (x, y, z per polygon)
  array<float> pcenter;       // 3N: centre, m
  array<float> perc;          // N: lit share of each polygon
  array<float> emis;          // maxband x 2N: emission of the shaded part
  array<float> elit;          // maxband x 2N: emission of the sunlit part
  array<std::int32_t> vfnum;  // 2N, interleaved: entries of the merged table
  array<std::int32_t> ja;     // maxcoef: table chunk, seen facet
  array<std::int32_t> an;     // maxcoef: table chunk, pixel count
  array<float> plai;          // N: leaf area index (0 for solid polygons)
  array<std::int32_t> isc;    // N: self-view count

  std::array<float, mxcat> fra_upper{};                            // upper-side fraction per category
  std::array<float, mxcat> fra_lower{};                            // lower-side fraction per category
  float xleft = 0.0f, xright = 0.0f, ybottom = 0.0f, ytop = 0.0f;  // scene box of the centres, m
  std::array<float, mxcat * nclass> plad{};  // leaf angle distribution (category, class)
  bool sun_given = false;                    // word "-sza" given
  float sun_zen = 0.0f;                      // its sun zenith, degrees (0 to below 90)
  // Largest view-factor sum of a facet that the sweeps update (entries in the
  // table, pixel total 2 or more) as the sweeps count it: its table counts,
  // plus its self-view count where the sweeps add it (porous polygons, not
  // with "old"), over the pixel total. Set by the check of the merged table,
  // before any sweep.
  float largest_vf_sum = 0.0f;

  // Emission tables at (band, facet), both 1-based, bands fastest.
  std::size_t band_facet(int b, int k) const {
    return static_cast<std::size_t>(b - 1) + std::size_t(maxband) * (k - 1);
  }
  float& emis_at(int b, int k) { return emis[band_facet(b, k)]; }
  float& elit_at(int b, int k) { return elit[band_facet(b, k)]; }
  float emis_at(int b, int k) const { return emis[band_facet(b, k)]; }
  float elit_at(int b, int k) const { return elit[band_facet(b, k)]; }
  float& plad_at(int cat, int j) { return plad[static_cast<std::size_t>(cat - 1) + mxcat * (j - 1)]; }
  float plad_at(int cat, int j) const { return plad[static_cast<std::size_t>(cat - 1) + mxcat * (j - 1)]; }
};

// Reflectance and transmittance of a porous polygon of category cat: both
// leaf faces mixed by the category's side fractions, in this order of operations.
inline void mix_faces(const sharedef& sd, int cat, float& rho, float& tau) {
  const float fu = sd.fra_upper[cat - 1];
  const float fl = sd.fra_lower[cat - 1];
  const float r0 = rho, t0 = tau;
  rho = r0 * (fl * fl + fu * fu) + 2.0f * t0 * fl * fu;
  tau = t0 * (fl * fl + fu * fu) + 2.0f * r0 * fl * fu;
}

// The driver's own tables: filled by the input stage, passed to solve.
struct bandtabs {
  std::vector<std::int32_t> listed;       // [i-1] category of "optics.cat" entry i ("cat.rt" record 1)
  std::vector<catmap::first_use> uses;    // the first polygon of each category, in polygon order
  std::vector<int> soil;                  // categories named "soil..." in "cat.rt" (catmap::getcat)
  bandcat rhos;                           // reflectance (band, category)
  bandcat taus;                           // transmittance (band, category)
  std::array<float, mxband> skyl{};       // diffuse share per band
  std::array<float, mxband> radtot{};     // total irradiance per band
  std::array<float, mxband> raddir{};     // direct irradiance per band
  std::array<float, mxband> raddif{};     // diffuse irradiance per band
  float f = 0.0f;                         // relaxation factor
  float eps = 0.0f;                       // convergence tolerance
  std::int32_t maxiter = 0;               // sweep limit of one band
  bool fixed_sweeps = false;              // tolerance or limit 0: fixed sweeps asked for
  std::int32_t nb = 0;                    // band count
  std::vector<float> wl;                  // [b-1] wavelength of band b, nm ("optics.in" record 2)
  std::array<float, 3> sun{};             // unit vector toward the sun
  darea::sun_angles sun_used;             // its angles, degrees
  std::string sun_from;                   // where they come from ("ref.in record 1", "-sza 30")
};

}  // namespace solver
