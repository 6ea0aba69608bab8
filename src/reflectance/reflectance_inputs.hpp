// Inputs of the reflectance loop, read once per reflectance run before its
// first view direction, in this order: the direct-sun file "darea.dat" (only
// checked against the scene and its sun), the transmittances of "optics.in", the
// illumination and specular settings of "ref.in", the view file, the
// radiosity table of the solver, the base-scene tables and, with the soil
// correction ("anis"), the soil reflectance set-up.
//
// View file (free format; name in the shared member viewfile):
//   record 1        fov (degrees), a real not used, csoil (one character,
//                   quoted or not: "m" soil.brf, "c" spara.in)
//   record 2        nn, the number of view directions, 0 to 2000
//   records 3..     zenith and azimuth of one view direction, degrees
// A view file of 0 directions gives the 49 directions around the sun.
//
// "soil.brf" (soil correction with csoil "m"): a title record, then one
// record per view direction in view-file order: the view zenith (not used)
// and the soil reflectance of bands 1..nb. The reading leaves it open after
// its title; the loop reads one record per direction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/darea_file.hpp"
#include "foundation/textio.hpp"
#include "porous/base_tables.hpp"
#include "reflectance/soil_model.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace reflectance {

// The measured soil reflectance file of the soil correction (csoil 'm').
inline const std::string soilbrf_name = "soil.brf";

// Band and category tables of the loop hold 99 entries from index 1.
inline constexpr std::int32_t bidir_bands = 99;
inline constexpr std::int32_t bidir_categories = 99;

// Everything the reflectance loop reads before its first direction. Tables
// indexed by band, category or direction number have an unused element 0.
struct bidir_inputs {
  state::point3 xhs{}, yhs{}, zhs{};  // view basis of the sun direction, zhs toward the sun
  std::int32_t mcat = 0;              // number of category blocks of "optics.in"
  std::int32_t nb = 0;                // number of bands (radiosity table, "optics.in" with the soil set-up)
  // [b][c] transmittance of band b in category c, times coef, filed by "cat.rt" record 1
  std::array<std::array<float, bidir_categories + 1>, bidir_bands + 1> taus{};
  float raddir = 0.0f;         // direct irradiance of band 1, (1 - skyl(1)) radtot(1)
  std::int32_t ispec = 0;      // 1: specular term on
  float rin = 0.0f;            // refractive index of the specular term
  float phong = 0.0f;          // Phong exponent of the specular term
  float fov = 0.0f;            // sensor field of view, degrees (1 or more: sampling inside it)
  char csoil = ' ';            // soil-correction source: 'm' "soil.brf", 'c' "spara.in"
  std::int32_t nn = 0;         // number of view directions (49 when the view file lists none)
  std::vector<float> zenith;   // [1..nn] view zenith, radians (2001 elements)
  std::vector<float> azimuth;  // [1..nn] view azimuth, radians (2001 elements)
  // (b, k) radiance of band b = 1..nb, polygon k = 1..N: sunlit and shaded part of side 1 and side 2
  state::real_table bs1, bu1, bs2, bu2;
  porous::basescene_table fgapview;  // base-scene values per category and view direction
  // soil correction
  bool corrs = false;                          // on: "anis" given and the scene has a soil category
  std::int32_t icats = 0;                      // soil category: position of the "soil" record in "cat.rt"
  std::array<float, bidir_bands + 1> sbrf0{};  // [b] soil's "optics.in" reflectance, no coef
  std::array<float, bidir_bands + 1> asoil{};  // [b] single-scattering albedo of the soil ("spara.in")
  soil::cjmnd jmnd;                            // soil model parameters ("spara.in")
  // "soil.brf" after its title (csoil 'm'); a copy of the inputs shares the reader
  std::shared_ptr<textio::reader> soilbrf_file;
  // accumulation over the run, cleared here
  std::array<float, bidir_bands + 1> tsum{};  // [b] hemispheric sum of the BRF
  std::int32_t indexmax = 0;                  // largest category met
};

// The sun a reflectance run uses, in degrees, and where it comes from
// ("ref.in record 1", "-sza 40"): "darea.dat" must have been made for it.
// With it the run's kind of scene and words: the products it combines must
// come from runs on the same kind (finite or endless), and a stop names the
// run with its words.
struct run_sun {
  darea::sun_angles used;
  std::string from;
  bool inf = false;                // the run draws the endless scene
  std::vector<std::string> words;  // the words of the run, after "scanopy"
};

// The radiosity file of a reflectance run: "selfflux.dat" with single,
// "radflux.dat" otherwise.
std::string radiosity_name(bool single);

// A porous crown (leaf area index above 0.1 and below 0.9): the polygons
// whose sunlit pixels the base-scene table of their category splits.
bool porous_crown(float lai);

// The categories 1..ncat of the porous crowns among polygons 1..n, in
// increasing order: those whose base-scene tables the run uses, checks and
// reads. The table of any other category would serve no polygon (a scene
// made of explicit leaves by "leafs" has none), and the base run writes
// none for a category without a crown.
std::vector<std::int32_t> crown_categories(const state::sharedef& s, std::int32_t n, std::int32_t ncat);

// The files of earlier runs that a reflectance run reads, checked at once
// against the files they are made from (chain::require_current, one stop
// naming every file that is older than one of them, or dated in the future):
// "darea.dat", the radiosity file (radiosity_name(single)) and the base-scene
// tables of the categories crowns (crown_categories) that are present. With
// sun, the view factors, the direct sun and the emission behind them must
// come from runs on the kind of scene of this run (chain::require_one_kind).
// Then the radiosity file must not be that of a solve that failed
// (chain::require_solved), and, last, where "tc.in" stands beside a thermal
// band of "optics.in", "emis.dat" must be there: the brightness temperatures
// would rest on radiosities solved without its emission
// (chain::require_emission). Called before the first of them is read.
void check_ages(bool single, std::span<const std::int32_t> crowns, const run_sun* sun = nullptr);

// Reads "darea.dat" of a scene of n polygons and hands every facet row to
// row: its record number, facet number, direct-sun factor and lit fraction.
// Stops with count_message when its count is not n (its age is checked with
// the run's other files, check_ages). With sun given, record 3 must hold the sun that sun->used
// is (darea::read_sun, chain::require_same_sun); without, record 3 is
// passed over.
void read_darea(std::int32_t n, const std::function<void(std::int32_t, std::int32_t, float, float)>& row,
                const std::string& count_message = "invalid number of polygons in darea.dat",
                const run_sun* sun = nullptr);

// "darea.dat" summed per polygon: darea(k) and fd(k) receive the lit
// fraction and the direct-sun factor of facet k plus those of facet N + k.
// Prints "reading darea.dat..." and "done."; a facet number outside 1..2N
// stops naming the record. Stops as read_darea, with count_message when the
// count is not n.
void sum_darea(state::sharedef& s, std::int32_t n, const std::string& count_message,
               const run_sun* sun = nullptr);

// The soil reflectance set-up of the soil correction, into in: prints lead +
// "non-Lambertian of soil ON", finds the "soil" category of "cat.rt", reads
// its "optics.in" reflectances as stored into sbrf0 (in.nb becomes the band
// count of "optics.in"), then opens "soil.brf" after its title (csoil 'm')
// or reads "spara.in" (csoil 'c'); in.corrs = args.corrs. Without a soil
// category it prints "no cat for the soil, we skip correction !!" and leaves
// the correction off. Stops as read_bidir_inputs states.
void soil_setup(const viewfactors::alldir_args& args, bidir_inputs& in, std::string_view lead = "    >>");

// Every polygon 1..n of s is of a category 1..mcat, the categories of
// "optics.in" that index the loops' per-category tables; else a stop naming
// the file.
void check_categories(const state::sharedef& s, std::int32_t n, std::int32_t mcat);

// Name of the scene BRF file: "brf_single.dat" with single, else "BRF" +
// the view file name (40 characters) from its 10th character, trailing
// blanks dropped ("BRF.dat" for "viewbidir.dat"). A name that would not be a
// plain file name of the working directory (holding "/", or "." or "..")
// stops the run naming it.
std::string scene_brf_name(const std::string& viewfile, bool single);

// The view file's records: record 1 (fov, a real not used, csoil), the
// direction count (0 to 2000, printed after count_text) and the directions,
// converted to radians into [1..nn] of 2001-element tables. A count out of
// range, or a field of view or angle that is not finite, stops naming the
// file. Before the records, the scene BRF name that the run will take from
// the view file's name (scene_brf_name, single: "brf_single.dat") is checked,
// so a name that cannot be a product stops the run before its first direction.
struct view_records {
  float fov = 0.0f;
  char csoil = ' ';
  std::int32_t nn = 0;
  std::vector<float> zenith, azimuth;
};
view_records read_view_records(const std::string& viewfile, const std::string& count_text, bool single);

// The direction rows of view file name after its count nn: nn (0 to the loop's 2000 directions, else a stop
// naming the file) pairs of zenith and azimuth in degrees, each finite, stored in radians at [1..nn] of
// zenith and azimuth, which the caller has sized.
void read_view_directions(textio::reader& rd, const std::string& name, std::int32_t nn,
                          std::vector<float>& zenith, std::vector<float>& azimuth);

// The radiosity table name ("radflux.dat" or "selfflux.dat") for n polygons:
// per polygon a side-1 and a side-2 record of the polygon number, the sunlit
// and the shaded radiosity of every band. A band count other than
// nb_optics, that of "optics.in", stops naming both files (the table's age
// is checked with the run's other files, check_ages).
void read_radiosity_file(const std::string& name, std::int32_t nb_optics, std::int32_t n,
                         state::real_table& bs1, state::real_table& bu1, state::real_table& bs2,
                         state::real_table& bu2);

// Reads the inputs of a reflectance run for the scene of s (N = args.jjc
// polygons, categories fsign, the "cat.rt" filing idxcat, the view file name
// viewfile) with the sun direction args.sunzen, args.sunazim (radians) and the
// options args.corrs ("anis") and args.single ("single": "selfflux.dat"
// instead of "radflux.dat"). Prints its progress lines on standard output.
// With sun given, "darea.dat" must have been made for that sun.
//
// Stops: "invalid number of polygons in darea.dat", "cannot handle multiple
// soil types for sbrf!!", "wrong choice for soil brf correction!", one stop
// for every file of an earlier run that is older than a file it is made from
// (check_ages: "darea.dat", the radiosity table, the base-scene tables), and,
// naming the file, a "darea.dat" made for another sun, a view file of more
// than 2000 or fewer than 0 directions, a radiosity table whose band count is
// not that of "optics.in", a polygon whose category lies outside the
// categories of "optics.in", a base-scene table made for other view
// directions, and a soil category that "cat.rt" record 1 does not file.
// "no cat for the soil, we skip correction !!" turns the soil correction off
// and goes on. Missing or short files are unchecked input failures.
// soil_lead opens the soil set-up's first line.
bidir_inputs read_bidir_inputs(const state::sharedef& s, const viewfactors::alldir_args& args,
                               std::string_view soil_lead = "    >>", const run_sun* sun = nullptr);

// The soil model of "spara.in" (csoil 'c') evaluated for the sun of args and
// view directions istar..iend of in, in the arithmetic of the samples: a
// factor that is negative or not finite, or a soil reflectance of "optics.in"
// of 0 or below (the factor would not be a ratio to it), stops the run
// naming "spara.in", the band and the direction.
void check_soil_model(const viewfactors::alldir_args& args, const bidir_inputs& in, std::int32_t istar,
                      std::int32_t iend);

}  // namespace reflectance
