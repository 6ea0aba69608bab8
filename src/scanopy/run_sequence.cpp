// Run sequence of scanopy: from the command line through scene preparation to the mode. Routines:
// `shel`.

#include "scanopy/run_sequence.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/chain_age.hpp"
#include "chain/chain_files.hpp"
#include "chain/run_record.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"
#include "foundation/workers.hpp"
#include "porous/derived_scenes.hpp"
#include "raster/pair_table.hpp"
#include "raster/polygon_entry.hpp"
#include "reflectance/tiled_driver.hpp"
#include "reflectance/whole_scene_driver.hpp"
#include "scanopy/base_mode.hpp"
#include "scanopy/command_line.hpp"
#include "scanopy/diffuse_outputs.hpp"
#include "scanopy/output_check.hpp"
#include "scanopy/sizing.hpp"
#include "scanopy/solar_direct.hpp"
#include "scanopy/thermal_emission.hpp"
#include "scene/normals_files.hpp"
#include "scene/polygon_info.hpp"
#include "scene/porous_attributes.hpp"
#include "scene/scene_files.hpp"
#include "scene/scene_reader.hpp"
#include "scene/shared_vertices.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/far_patches.hpp"
#include "viewfactors/hemisphere.hpp"
#include "viewfactors/infinite_scene.hpp"
#include "viewfactors/picture_hold.hpp"
#include "viewfactors/sky_counts.hpp"

namespace scanopy {

namespace {

using textio::say;

// Runs whose words may lead to the loops on several threads: the view factors
// of every direction (finite or "inf"; a selector run computes its one
// direction alone) and the reflectance runs; "hom" runs the view factors on a
// scene without textured categories.
bool may_run_on_threads(const switches& sw, const state::sharedef& s) {
  return !sw.emis && !sw.base && !sw.leafscene && (sw.loadb || (sw.diffuse && s.ndir == 0));
}

// The record of this run's products in "runwords.dat": the kind of scene they
// are of, the run's words and, for a run that reads the scene, the scene
// files it read of those a run reads only when there.
void record_run(std::span<const std::string> words, std::string_view product, runrec::scene_kind kind,
                std::vector<std::string> inputs = {}) {
  runrec::record(
      {std::string(product), kind, std::vector<std::string>(words.begin(), words.end()), std::move(inputs)});
}

// The kind of scene a run draws.
runrec::scene_kind drawn(bool inf) { return inf ? runrec::scene_kind::endless : runrec::scene_kind::finite; }

}  // namespace

prepared_scene prepare_scene(state::sharedef& s, const switches& sw, const run_sizes& z) {
  prepared_scene p;
  // 5
  clear_all(s, z);

  // 6: sun and directions
  {
    textio::reader rd("ref.in");
    p.ref = scenefiles::read_ref_sun(rd);
    if (p.ref.nn == 0) fail::stop("zero # of direction!");
  }
  float zen = p.ref.zen;
  float azim = p.ref.azim;

  // 7: sun zenith override: any value given, 0 included
  if (sw.sza) {
    zen = sw.fsza;
    azim = 0.0f;
  }
  s.theta_sun = zen;
  s.phi_sun = azim;

  // 8
  if (!sw.diffuse) {
    textio::console(textio::list() << "    >>sun zenith  is " << zen << sw.fsza);
    textio::console(textio::list() << "    >>sun azimuth is " << azim);
  }

  // 9: radians and the unit vector toward the sun
  p.zen = math::rad(zen);
  p.azim = math::rad(azim);
  p.sun = {std::sin(p.zen) * std::cos(p.azim), std::sin(p.zen) * std::sin(p.azim), std::cos(p.zen)};

  // 10: scene reader
  std::int32_t jj = 0;
  p.npoly = z.n;
  scene::getpol(s, "poly.in", jj, p.npoly, p.map.dx, p.map.dy, z.maxpoint, p.map.smin, p.map.smax);
  say("    ->right after getpol in shel");

  // 11-12: pixel mapping, shared vertices and edges
  state::scene_mapping& m = p.map;
  scene::map_and_share(s, z.maxpoint, jj, p.npoly, z.maxhash, m.pix.a, m.pix.b, m.pix.c, m.pix.d, m.delx,
                       m.dely, m.dx, m.dy, m.smin, m.smax);

  // 13: polygon information; the mapping now in force goes to the shared state too
  scene::polyinfo(s, p.npoly, 0.5f * m.delx, m.pix.a, m.pix.b, m.pix.c, m.pix.d);
  textio::console(textio::list() << "    ->after polyinfo" << m.pix.a << m.pix.b << m.pix.c << m.pix.d);
  s.scalea = m.pix.a;
  s.scaleb = m.pix.c;
  s.offa = m.pix.b;
  s.offb = m.pix.d;

  // 14-15: porous attributes, normals and centres files
  scene::porous_attributes(s, p.npoly, m.pix.a, m.smin, m.smax);
  scene::normals_files(s, p.npoly, s.dospec);
  return p;
}

reflectance::reflect_run reflect_setup(const prepared_scene& p, const switches& sw, const run_sizes& z) {
  reflectance::reflect_run run;
  run.zen = p.zen;
  run.azim = p.azim;
  run.sun = p.sun;
  run.npoly = p.npoly;
  run.map = p.map;
  run.inf = sw.inf;
  run.infsize = sw.infsize;
  run.single = sw.single;
  run.corrs = sw.corrs;
  run.capacity = z.maxhash;
  if (sw.sza) run.sun_from = "-sza " + textio::shortest(sw.fsza);
  return run;
}

void shel(std::span<const std::string> given) {
  // the record is large: keep it on the heap
  auto state_holder = std::make_unique<state::sharedef>();
  state::sharedef& s = *state_holder;
  switches sw;
  // the words as they are read, and recorded: blanks around a word are no part of it
  const std::vector<std::string> words = bare_words(given);

  // 1: command line
  start_values(sw, s);
  banner();
  if (words.empty() || usage::asks_help(words)) {
    help();
    fail::stop_normal(std::string(51, '='));
  }
  parse_words(words, sw, s);
  // their thread count (CANOPY_THREADS) is checked with the words, before any
  // file is read or an earlier product removed; the loops read the same value
  if (may_run_on_threads(sw, s)) workers::threads();
  mode_report(sw, s);
  // nothing but files where the run writes, before it reads or writes any
  require_clear_outputs(sw, s);

  // the scene files that every run but emis reads are the inputs of the
  // view-factor files: one dated in the future would leave every product of
  // this run older than it at once
  if (!sw.emis) chain::require_current({}, "poly.in", {"fd.dat"});

  // 2-3: sizes, allocation
  const run_sizes z = read_sizes(s, sw.loadb);
  allocate_all(s, z);

  // 4: the emission mode reads neither "ref.in" nor the scene; the run ends
  // after it. Its emission is of the kind of scene of the direct sun it read.
  if (sw.emis) {
    getemis(s, z.n);
    const std::optional<runrec::run_line> sun = runrec::recorded(runrec::solar_direct);
    record_run(words, runrec::emission, sun ? sun->kind : runrec::scene_kind::unknown);
    say("  >>Thermal Emittance Part Done.");
    release_all(s);
    return;
  }

  // 5-15: the scene prepared
  const prepared_scene p = prepare_scene(s, sw, z);
  const std::int32_t npoly = p.npoly;

  // 16: the derived-scene and base modes end the run before the pair table
  // is set up; without textured categories "hom" has no effect
  if (s.ntexture > 0 && sw.tohom) {
    porous::het2hom(s, npoly);
    record_run(words, runrec::derived_scene, drawn(sw.inf), chain::optional_inputs_read(false));
    fail::stop_normal("  >>HET scene to HOM scene done.");
  }
  if (sw.tohom) {
    const std::string none = "  >>hom: no textured category in the scene, no poly_HOM.in written";
    // the run its other words ask for: the view factors when no other mode word is given
    if (!sw.diffuse || sw.loadb || sw.base || sw.leafscene)
      say(none);
    else if (s.ndir == 0)
      say(none + "; this is a whole view-factor run, as scanopy without hom");
    else
      say(none + "; this is a view-factor run of direction " + std::to_string(s.ndir) +
          " alone, as scanopy -para " + std::to_string(s.ndir) + " without hom");
  }
  if (sw.base) {
    create_basescenes(s, npoly);
    record_run(words, runrec::base_tables, drawn(sw.inf), chain::optional_inputs_read(false));
    fail::stop_normal("  >>leaf_view*.dat done for porous components");
  }
  if (sw.leafscene) {
    porous::create_leafscene(s, npoly);
    record_run(words, runrec::derived_scene, drawn(sw.inf), chain::optional_inputs_read(false));
    fail::stop_normal("  >>create leaf scene done");
  }

  // 17: row slots of the pair table, in every remaining mode
  pairtab::getfun(s.pairs.islot, npoly, npoly, z.maxhash);

  // 18: mode dispatch
  if (sw.diffuse || sw.loadb) {
    if (sw.loadb) {
      // reflectance: the whole scene at once, or sub-scene by sub-scene
      reflectance::reflect_run run = reflect_setup(p, sw, z);
      run.words.assign(words.begin(), words.end());
      raster::view_dir view;
      if (reflectance::whole_scene(s.mustgap, p.map.dx, p.map.dy))
        reflectance::brdf_once(s, run, view);
      else
        reflectance::brdf_sub(s, run, view);
      record_run(words, runrec::reflectance, drawn(sw.inf), chain::optional_inputs_read(!sw.inf));
    } else {
      viewfactors::alldir_args args;
      args.map = p.map;
      args.sunzen = p.zen;
      args.sunazim = p.azim;
      args.nn = p.ref.nn;
      args.infsize = sw.infsize;
      args.maxhash = z.maxhash;
      args.jjc = npoly;
      args.loadb = sw.loadb;
      args.infbidir = sw.inf;
      args.shd = sw.shd;
      args.corrs = sw.corrs;
      args.hs = sw.hotspot;
      args.single = sw.single;
      std::int64_t hashstart = 0;  // written by the loop, never read here
      // "inf" without "bidir" and "spec": the periodic scene, which has no
      // direction selector
      const bool periodic = sw.inf && !s.dospec;
      // the run divides the sky into nn directions ("ref.in" record 2); the
      // other modes read nn and leave it unused. Every check that the loop
      // makes of words, values and files comes before the files of an
      // earlier run are removed: the count, the selector, the replication
      // range, the categories of leaf layers, the whole-scene file of a
      // partial-scene run and the sub-leaves and points of the porous
      // polygons, listed once as the projections will list them.
      inrange::count_at_least(inrange::where{"ref.in", 2}, p.ref.nn, 1, "the number of directions");
      if (periodic) {
        infscene::refuse_selector(s.ndir, words);
        infscene::check_range(sw.infsize);
      } else {
        std::int32_t istar = 0, iend = 0;
        viewfactors::select_directions(s.ndir, p.ref.nn, istar, iend);
        viewfactors::check_far_patches();
      }
      hemi::check_count(p.ref.nn, periodic ? infscene::maxdir : viewfactors::max_directions);
      viewfactors::check_share_categories(s, npoly);
      // the periodic scene draws the tile as a picture too
      const raster::listed_kinds drawn_kinds{
          .view_factors = true, .pictures = periodic, .points = true, .scale = s.scalea};
      raster::check_element_lists(s, npoly, drawn_kinds);
      raster::name_undrawn_trunks(s, npoly, drawn_kinds);
      // pictures that hold every sub-leaf, in every direction of the
      // hemisphere (a run of one direction draws the pictures of all)
      const std::int32_t widest = std::min(2 * std::max(s.mxpic, s.mypic), max_size);
      const viewfactors::picture_growth growth = viewfactors::hold_sub_leaves(
          s, npoly, drawn_kinds, p.ref.nn, periodic ? infscene::maxdir : viewfactors::max_directions, widest,
          [&s, npoly](float scale) { return scene::subleaf_limit(s, npoly, scale); });
      widen_pictures(s, args.map.pix, growth.pixels);
      clear_earlier_run(s.ndir, sw.case0);
      // the record of the products, once those of an earlier run are gone:
      // a run killed later leaves none that the record misnames
      record_run(words, runrec::view_factors, drawn(periodic), chain::optional_inputs_read(!periodic));
      const std::optional<std::int32_t> files =
          periodic ? infscene::infproject(s, args, hashstart) : viewfactors::alldir(s, args, hashstart);
      write_diffuse(s, npoly, sw.case0);
      // last: the mark of a complete set of dumps and diffuse outputs
      if (files) pairtab::write_fileno(*files);
    }
    if (sw.loadb) say("  >>BRF part done.");
  } else {
    // the word "spec" without "bidir": the sun projection and "darea.dat"
    solar_direct(s, {.zen = p.zen,
                     .azim = p.azim,
                     .sun = p.sun,
                     .map = p.map,
                     .inf = sw.inf,
                     .npoly = npoly,
                     .maxhash = z.maxhash,
                     .words = std::vector<std::string>(words.begin(), words.end())});
  }

  // 19: end of the run
  release_all(s);
}

}  // namespace scanopy
