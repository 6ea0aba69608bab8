// Inputs of a reflectance run: view file, radiosity files, sunlit areas, soil set-up.

#include "reflectance/reflectance_inputs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <string>

#include "chain/category_map.hpp"
#include "chain/chain_age.hpp"
#include "chain/emission_check.hpp"
#include "chain/failed_solve.hpp"
#include "chain/run_kinds.hpp"
#include "chain/sun_check.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "scene/scene_files.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/hemisphere.hpp"

namespace reflectance {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

const std::string scene_file = "poly.in";
const std::string optics_file = "optics.in";
const std::string ref_file = "ref.in";
const std::string spara_file = "spara.in";
// Used only when the view file lists no direction: a half-width of 3 gives a 7 by 7 grid, (2·3+1)²
// = 49.
constexpr std::int32_t sun_grid = 3;  // half-width of the grid around the sun: 49 directions

// Transmittances of every block of "optics.in", filed by category; the
// reflectances are read and not kept.
void read_transmittances(const state::sharedef& s, bidir_inputs& in) {
  textio::reader rd(optics_file);
  const scenefiles::optics_head head = scenefiles::read_optics_head(rd);
  // mcat and nb come from the header, and later steps depend on them: crown_categories and
  // check_categories are bounded by mcat, and read_ref and the radiosity reading expect nb bands.
  in.mcat = head.mcat;
  in.nb = head.nb;
  rd.skip_record();  // wavelengths
  for (std::int32_t i = 1; i <= head.mcat; ++i) {
    const scenefiles::optics_block blk = scenefiles::read_optics_block(rd, head.nb, head.coef);
    // s.idxcat keeps an unused element 0, so subspan(1) hands over entries 1 onward only. Block i
    // is filed at the category this mapping gives, not at position i, with bidir_categories as the
    // bound.
    const std::int32_t c =
        catmap::filed_category(std::span<const std::int32_t>(s.idxcat).subspan(1), i, bidir_categories, optics_file);
    // blk.tau is 0-based, while taus keeps band 1 at index 1, so band 3 comes from blk.tau[2].
    for (std::int32_t b = 1; b <= head.nb; ++b) in.taus[b][c] = blk.tau[static_cast<std::size_t>(b - 1)];
  }
}

void read_ref(bidir_inputs& in) {
  textio::reader rd(ref_file);
  rd.skip_record();  // sun angles
  rd.skip_record();  // number of view-factor directions
  // read_ref_light is given in.nb, so read_transmittances must already have set the band count.
  const scenefiles::ref_light light = scenefiles::read_ref_light(rd, in.nb);
  in.ispec = light.ispec;
  in.rin = light.rin;
  in.phong = light.phong;
  // the direct irradiance of band 1 stands for every band
  if (in.nb >= 1) in.raddir = (1.0f - light.skyl[0]) * light.radtot[0];
  // Only the value 1 turns the specular term on; every other value prints OFF.
  if (in.ispec == 1) {
    textio::say("    >>specular reflection ON");
    textio::console(flist() << "    >>reflective index = " << in.rin);
    textio::console(flist() << "    >>Phong constant   = " << in.phong);
  } else {
    textio::say("    >>specular reflection OFF");
  }
}

void read_view_file(const state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in) {
  textio::console(flist() << "    >>reading " << s.viewfile);
  // read_view_records also checks the scene BRF name built from s.viewfile, so a bad name stops
  // here before any direction is read.
  const view_records v = read_view_records(s.viewfile, "    >>view directions:", args.single);
  in.fov = v.fov;
  in.csoil = v.csoil;
  in.nn = v.nn;
  in.zenith = v.zenith;
  in.azimuth = v.azimuth;
  // A view file of no directions leaves nn at 0. tilesnew then sets nn and fills zenith and
  // azimuth around args.sunzen and args.sunazim, bounded by viewfactors::max_directions.
  if (in.nn == 0)
    hemi::tilesnew(in.nn, sun_grid, args.sunzen, args.sunazim, in.zenith, in.azimuth,
                   viewfactors::max_directions);
}

void read_radiosity(const viewfactors::alldir_args& args, bidir_inputs& in) {
  const std::string name = radiosity_name(args.single);
  textio::say("    >>reading " + name + "...");
  // in.nb must already hold the band count of "optics.in", because read_radiosity_file stops when
  // the file's own count differs from it.
  read_radiosity_file(name, in.nb, args.jjc, in.bs1, in.bu1, in.bs2, in.bu2);
}

// The optics block of the soil: the last position of record 1 of "cat.rt"
// whose category is the soil's.
std::int32_t soil_block(const catmap::map& map, std::int32_t icats) {
  std::int32_t isoil = 0;
  for (std::int32_t i = 1; i <= map.mcat; ++i)
    if (catmap::category_of_block(map.listed, i) == icats) isoil = i;
  // Blocks are counted from 1, so 0 can only mean that no block matched.
  if (isoil == 0)
    fail::stop(catmap::file_name + ": the soil category " + std::to_string(icats) +
               " has no optics block in record 1");
  return isoil;
}

// Reflectances of the soil's block of "optics.in", as stored.
void read_soil_optics(bidir_inputs& in, std::int32_t isoil) {
  textio::reader rd(optics_file);
  std::int32_t mcat = 0;
  {
    auto st = rd.read();
    // The header is read directly here rather than through read_optics_head, and in.nb is
    // overwritten with the file's band count.
    st >> mcat >> in.nb;
  }
  // The bound keeps the subspan below within the 100 elements of sbrf0.
  if (in.nb < 0 || in.nb > bidir_bands)
    fail::stop(optics_file + ": band count " + std::to_string(in.nb) + " is out of range (0 to " +
               std::to_string(bidir_bands) + ")");
  if (isoil > mcat)
    fail::stop(optics_file + ": the soil's block " + std::to_string(isoil) + " is beyond the " +
               std::to_string(mcat) + " blocks of the file");
  rd.skip_record();  // wavelengths
  // Each earlier block takes three records, so for isoil 3 six records are skipped before the soil
  // block's name.
  for (std::int32_t i = 1; i < isoil; ++i) {
    rd.skip_record();
    rd.skip_record();
    rd.skip_record();
  }
  rd.skip_record();  // name
  // subspan(1, nb) fills sbrf0[1..nb] from the record after the name and leaves element 0
  // untouched.
  rd.read() >> std::span<float>(in.sbrf0).subspan(1, static_cast<std::size_t>(in.nb));
}

}  // namespace

std::string radiosity_name(bool single) { return single ? "selfflux.dat" : "radflux.dat"; }

// Both bounds are strict, so an LAI of exactly 0.1 or 0.9 is not a porous crown.
bool porous_crown(float lai) { return lai > 0.1f && lai < 0.9f; }

std::vector<std::int32_t> crown_categories(const state::sharedef& s, std::int32_t n, std::int32_t ncat) {
  // max keeps the size valid for a negative ncat, and the +1 leaves room for the unused element 0.
  std::vector<bool> crowned(static_cast<std::size_t>(std::max(ncat, 0)) + 1, false);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t c = state::get_fsign(s, k);
    // A category outside 1..ncat is passed over here; check_categories stops on it later in
    // read_bidir_inputs.
    if (porous_crown(s.plai[k]) && c >= 1 && c <= ncat) crowned[static_cast<std::size_t>(c)] = true;
  }
  std::vector<std::int32_t> crowns;
  // The flag table removes duplicates and yields increasing order: crowns of categories 4, 2, 4
  // give {2, 4}.
  for (std::int32_t g = 1; g <= ncat; ++g)
    if (crowned[static_cast<std::size_t>(g)]) crowns.push_back(g);
  return crowns;
}

void check_ages(bool single, std::span<const std::int32_t> crowns, const run_sun* sun) {
  std::vector<std::string> files{darea::file_name, radiosity_name(single)};
  for (const std::int32_t g : crowns) files.push_back(porous::table_name(g));
  // All files are passed in one call, so a single stop can name every stale file at once.
  chain::require_current(files, scene_file);
  if (sun) {
    // the products whose radiosities this run weighs, and their emission where
    // there is one, of the kind of scene of this run
    std::vector<chain::combined> parts{{"the view factors", runrec::view_factors},
                                       {"darea.dat", runrec::solar_direct}};
    // "emis.dat" joins the kind check only when the file exists.
    if (textio::reader::exists("emis.dat")) parts.push_back({"emis.dat", runrec::emission});
    chain::require_one_kind(parts, sun->inf ? runrec::scene_kind::endless : runrec::scene_kind::finite,
                            sun->words);
  }
  // radiosities of a solve that ended with status 1 are no finished product
  chain::require_solved(radiosity_name(single));
  // brightness temperatures rest on radiosities solved with the emission of "tc.in"
  chain::require_emission(
      [] {
        // The wavelengths are read inside a callable handed to require_emission, so "optics.in" is
        // opened only if that check calls it.
        textio::reader rd(optics_file);
        const std::int32_t nb = scenefiles::read_optics_head(rd).nb;
        return scenefiles::read_optics_bands(rd, nb).wl;
      },
      true);
}

void read_darea(std::int32_t n, const std::function<void(std::int32_t, std::int32_t, float, float)>& row,
                const std::string& count_message, const run_sun* sun) {
  textio::reader rd(darea::file_name);
  rd.skip_record();
  std::int32_t count = 0;
  {
    auto st = rd.read();
    // end_layout(1) expects this record to hold the count alone.
    st >> count;
    st.end_layout(1);
  }
  if (count != n) fail::stop(count_message);
  // With a sun, record 3 must match it; without one, record 3 is skipped unread.
  if (sun)
    chain::require_same_sun(darea::read_sun(rd), sun->used, sun->from, true);
  else
    rd.skip_record();
  // Record 4 is skipped, so facet rows start at record 5.
  rd.skip_record();
  // Two rows per polygon are read, one for each of facets 1..2n.
  for (std::int32_t r = 1; r <= 2 * n; ++r) {
    const darea::facet f = darea::read_facet(rd);
    inrange::share(inrange::at(rd), f.factor, "the direct-sun factor");
    inrange::share(inrange::at(rd), f.lit, "the lit fraction");
    // r + 4 is the file record of the row: the first facet row is record 5.
    row(r + 4, f.number, f.factor, f.lit);
  }
}

void sum_darea(state::sharedef& s, std::int32_t n, const std::string& count_message, const run_sun* sun) {
  textio::say("reading darea.dat...");
  const std::size_t need = static_cast<std::size_t>(n) + 1;
  // The tables only ever grow. They are sized n + 1 because polygons count from 1.
  if (s.darea.size() < need) s.darea.resize(need, 0.0f);
  if (s.fd.size() < need) s.fd.resize(need, 0.0f);
  read_darea(
      n,
      [&](std::int32_t record, std::int32_t i, float direct, float lit) {
        if (i < 1 || i > 2 * n)
          fail::stop(darea::file_name + ": facet number " + std::to_string(i) + " in record " + std::to_string(record) +
                     " is out of range (1 to " + std::to_string(2 * n) + ")");
        // Facet numbers above n fold onto a polygon: with n = 10, facet 13 adds to polygon 3.
        const auto k = static_cast<std::size_t>(i <= n ? i : i - n);
        // The row of facet k assigns and the row of facet N + k adds, so the sum holds when facet
        // k's row comes first.
        if (i <= n) {
          s.darea[k] = lit;
          s.fd[k] = direct;
        } else {
          s.darea[k] += lit;
          s.fd[k] += direct;
        }
      },
      count_message, sun);
  textio::say("done.");
}

void check_categories(const state::sharedef& s, std::int32_t n, std::int32_t mcat) {
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t c = state::get_fsign(s, k);
    // The category indexes per-category tables sized from "optics.in", so it must lie within
    // 1..mcat.
    if (c < 1 || c > mcat)
      fail::stop(optics_file + ": polygon " + std::to_string(k) + " is of category " + std::to_string(c) +
                 ", outside the " + std::to_string(mcat) + " categories of the file");
  }
}

std::string scene_brf_name(const std::string& viewfile, bool single) {
  if (single) return "brf_single.dat";
  // Padding to 40 makes substr(9) valid for short names: "viewbidir.dat" yields ".dat" plus
  // blanks, which trim_right removes.
  const std::string view = textio::padded(viewfile, 40);
  const std::string name = "BRF" + std::string(textio::trim_right(std::string_view(view).substr(9)));
  // a name built from input stays a plain name in the working directory
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    fail::stop("\"" + textio::escaped(name) + "\" (from the view file name) is not a plain file name");
  return name;
}

view_records read_view_records(const std::string& viewfile, const std::string& count_text, bool single) {
  // Trailing blanks are dropped before the file is opened.
  const std::string name(textio::trim_right(viewfile));
  // The returned name is discarded; the call is made only so that a bad name stops the run.
  scene_brf_name(viewfile, single);
  view_records v;
  textio::reader rd(name);
  {
    auto st = rd.read();
    std::string c;
    float unused = 0.0f;  // read and not used
    st >> v.fov >> unused;
    st.name(c, 1);
    // An empty csoil becomes a blank, which soil_setup rejects when the soil correction is on.
    v.csoil = c.empty() ? ' ' : c[0];
  }
  inrange::finite(inrange::at(rd), v.fov, "the field of view");
  rd.read() >> v.nn;
  textio::console(flist() << count_text << v.nn);
  // The tables are sized for the maximum whatever nn is, so tilesnew can fill them later when nn
  // is 0.
  v.zenith.assign(viewfactors::max_directions + 1, 0.0f);
  v.azimuth.assign(viewfactors::max_directions + 1, 0.0f);
  read_view_directions(rd, name, v.nn, v.zenith, v.azimuth);
  return v;
}

void read_view_directions(textio::reader& rd, const std::string& name, std::int32_t nn, std::vector<float>& zenith,
                          std::vector<float>& azimuth) {
  // The check runs before the loop, so writes to [1..nn] stay inside tables of max_directions + 1
  // elements.
  if (nn < 0 || nn > viewfactors::max_directions)
    fail::stop(name + ": " + std::to_string(nn) + " view directions, the loop takes 0 to " +
               std::to_string(viewfactors::max_directions));
  for (std::int32_t d = 1; d <= nn; ++d) {
    float zen = 0.0f, azim = 0.0f;
    rd.read() >> zen >> azim;
    inrange::finite(inrange::at(rd), zen, "a view zenith");
    inrange::finite(inrange::at(rd), azim, "a view azimuth");
    // Angles are stored in radians, while the file holds degrees.
    zenith[static_cast<std::size_t>(d)] = math::rad(zen);
    azimuth[static_cast<std::size_t>(d)] = math::rad(azim);
  }
}

void read_radiosity_file(const std::string& name, std::int32_t nb_optics, std::int32_t n,
                         state::real_table& bs1, state::real_table& bu1, state::real_table& bs2,
                         state::real_table& bu2) {
  textio::reader rd(name);
  std::int32_t nb = 0;
  {
    auto st = rd.read();  // the band count and the word "wvbands"
    st >> nb;
    // end_layout(2) expects exactly two fields: the count and the word.
    st.end_layout(2);
  }
  // with fewer bands the later steps would use bands never read
  if (nb != nb_optics)
    fail::stop(name + ": " + std::to_string(nb) + " bands, while \"" + optics_file + "\" has " +
               std::to_string(nb_optics));
  rd.skip_record();  // caption
  const std::string what = "the radiosities of \"" + name + "\" (" + std::to_string(nb) +
                           " bands for each of the " + std::to_string(n) + " polygons of \"poly.in\")";
  // Each of the four tables gets nb by n entries; what describes them in a failure.
  for (state::real_table* t : {&bs1, &bu1, &bs2, &bu2}) t->allocate(nb, n, what);
  // one record per side, side 1 then side 2 of each polygon in polygon order,
  // "(i6,<2*nb>(e14.6,2x))": polygon number, sunlit bands 1..nb, shaded bands 1..nb
  auto side = [&](state::real_table& lit, state::real_table& shd, std::int32_t p) {
    std::int32_t number = 0;
    {
      auto st = rd.read();
      st >> number;
      for (std::int32_t b = 1; b <= nb; ++b) st >> lit(b, p);
      for (std::int32_t b = 1; b <= nb; ++b) st >> shd(b, p);
      // Each row must hold exactly 1 + 2·nb fields: 7 when nb is 3.
      st.end_layout(1 + 2 * nb);
    }
    // a row of another polygon would hand its radiosities to this one
    rd.require_number("polygon", number, p);
    // Finiteness is checked only after the polygon number has matched.
    for (std::int32_t b = 1; b <= nb; ++b) {
      inrange::finite(inrange::at(rd), lit(b, p), "a sunlit radiosity");
      inrange::finite(inrange::at(rd), shd(b, p), "a shaded radiosity");
    }
  };
  // Polygon p takes two records after the two header records, so its side-1 row is record 2p + 1;
  // polygon 3 is on record 7.
  for (std::int32_t p = 1; p <= n; ++p) {
    side(bs1, bu1, p);
    side(bs2, bu2, p);
  }
}

void soil_setup(const viewfactors::alldir_args& args, bidir_inputs& in, std::string_view lead) {
  textio::say(std::string(lead) + "non-Lambertian of soil ON");
  const catmap::map map = catmap::read(true, args.jjc);
  const std::vector<int> positions = catmap::getcat(map, "soil");
  // More than one "soil" record stops the run.
  if (positions.size() > 1) fail::stop("cannot handle multiple soil types for sbrf!!");
  if (positions.empty()) {
    textio::say("no cat for the soil, we skip correction !!");
    // The early return skips the last line of this function, so in.corrs keeps its value and the
    // correction stays off.
    return;
  }
  // The position of the "soil" record is taken as the soil category.
  in.icats = positions[0];
  // This also overwrites in.nb with the band count of "optics.in".
  read_soil_optics(in, soil_block(map, in.icats));
  // csoil comes from the view file, so read_view_file must have run before this function.
  if (in.csoil == 'm') {
    // The unique_ptr converts into the shared_ptr member, so copies of the inputs share one
    // reader.
    in.soilbrf_file = std::make_unique<textio::reader>(soilbrf_name);
    in.soilbrf_file->skip_record();  // title
  } else if (in.csoil == 'c') {
    // "spara.in" is read by soil_brf into asoil and jmnd.
    soil::soil_brf(in.nb, in.asoil, in.jmnd);
  } else {
    fail::stop("wrong choice for soil brf correction!");
  }
  in.corrs = args.corrs;
}

bidir_inputs read_bidir_inputs(const state::sharedef& s, const viewfactors::alldir_args& args,
                               std::string_view soil_lead, const run_sun* sun) {
  const std::int32_t n = args.jjc;
  bidir_inputs in;
  textio::say("doing BRDF part...");
  textio::say("    >>reading darea.dat, optics.in, ref.in ...");
  // the categories of "optics.in" that porous crowns are of name the base
  // tables that the run reads: every file of an earlier run is checked
  // before the first is read
  read_transmittances(s, in);
  const std::vector<std::int32_t> crowns = crown_categories(s, n, in.mcat);
  // Ages are checked before any product file is read.
  check_ages(args.single, crowns, sun);
  // "darea.dat" must belong to this scene (and this sun); its values are not used here
  read_darea(
      n, [](std::int32_t, std::int32_t, float, float) {}, "invalid number of polygons in darea.dat", sun);

  textio::console(flist() << "    >>sun zen,azim = " << math::deg(args.sunzen) << math::deg(args.sunazim));
  // The sun basis goes into xhs, yhs and zhs through their raw data pointers.
  viewing::view2(args.sunzen, args.sunazim, in.xhs.data(), in.yhs.data(), in.zhs.data());

  check_categories(s, n, in.mcat);
  read_ref(in);

  // The run accumulators start from zero.
  in.tsum.fill(0.0f);
  in.indexmax = 0;

  // The view file is read before the base-scene tables, which need its directions, and before
  // soil_setup, which needs csoil.
  read_view_file(s, args, in);
  read_radiosity(args, in);
  const porous::view_directions views{std::string(textio::trim_right(s.viewfile)), in.zenith, in.azimuth};
  // Base-scene tables are read only for the crown categories found above.
  porous::read_basescenes(in.fgapview, in.nn, in.mcat, views, crowns);
  // Without args.corrs, in.corrs stays false.
  if (args.corrs) soil_setup(args, in, soil_lead);
  return in;
}

void check_soil_model(const viewfactors::alldir_args& args, const bidir_inputs& in, std::int32_t istar,
                      std::int32_t iend) {
  std::array<float, bidir_bands + 1> sbrf{};
  // istar..iend is inclusive, and both are direction numbers 1..nn.
  for (std::int32_t d = istar; d <= iend; ++d) {
    // the first sample of a direction takes its listed angles
    const float zen = in.zenith[static_cast<std::size_t>(d)];
    const float azim = in.azimuth[static_cast<std::size_t>(d)];
    // Zeniths are passed as cosines and azimuths as stored, in radians.
    soil::soil_factor(in.nb, std::cos(args.sunzen), args.sunazim, std::cos(zen), azim, in.asoil, in.sbrf0,
                      sbrf, in.jmnd);
    for (std::int32_t b = 1; b <= in.nb; ++b) {
      const float ref = in.sbrf0[static_cast<std::size_t>(b)];
      const float f = sbrf[static_cast<std::size_t>(b)];
      const std::string where = spara_file + ": the soil factor of band " + std::to_string(b) +
                                " in view direction " + std::to_string(d) + " (zenith " +
                                textio::angle_text(math::deg(zen)) + ", azimuth " +
                                textio::angle_text(math::deg(azim)) + ")";
      // the factor is the model's reflectance over the soil's Lambertian one
      if (!(ref > 0.0f))
        fail::stop(where + " is a ratio to the soil's reflectance in " + optics_file + ", which is " +
                   textio::shortest(ref) + ": it must be above 0");
      // !(f >= 0) also catches NaN, and isfinite adds a check for infinity.
      if (!(f >= 0.0f) || !std::isfinite(f))
        fail::stop(where + " is " + textio::shortest(f) +
                   ": the model's peak width and Legendre coefficients (record 1) give no reflectance there");
    }
  }
}

}  // namespace reflectance
