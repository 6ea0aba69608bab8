#include "driver/shel.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string_view>

#include "directions/alldir.hpp"
#include "directions/infinite.hpp"
#include "directions/pairtable.hpp"
#include "driver/basemode.hpp"
#include "driver/cmdline.hpp"
#include "driver/diffuse.hpp"
#include "driver/emission.hpp"
#include "driver/getpol.hpp"
#include "driver/normfiles.hpp"
#include "driver/polyinfo.hpp"
#include "driver/porous_attr.hpp"
#include "driver/scenefiles.hpp"
#include "driver/sharing.hpp"
#include "driver/sizing.hpp"
#include "driver/solar.hpp"
#include "foundation/fail.hpp"
#include "foundation/inrange.hpp"
#include "foundation/math.hpp"
#include "foundation/sharedef.hpp"
#include "foundation/textio.hpp"
#include "porous/derived.hpp"
#include "tiled/brdf.hpp"
#include "tiled/subdrive.hpp"

namespace driver {

namespace {

using textio::say;

}  // namespace

void shel(std::span<const std::string> words) {
  // the record is large: keep it on the heap
  auto state_holder = std::make_unique<state::sharedef>();
  state::sharedef& s = *state_holder;
  switches sw;

  // 1: command line
  start_values(sw, s);
  banner();
  if (words.empty()) {
    help();
    fail::stop_normal(std::string(51, '='));
  }
  parse_words(words, sw, s);
  mode_report(sw, s);

  // 2-3: sizes, allocation
  const run_sizes z = read_sizes(s, sw.loadb);
  allocate_all(s, z);

  // 4: the emission mode reads neither "ref.in" nor the scene; the run ends after it
  if (sw.emis) {
    getemis(s, z.n);
    say("  >>Thermal Emittance Part Done.");
    release_all(s);
    return;
  }

  // 5
  clear_all(s, z);

  // 6: sun and directions
  scenefiles::ref_sun ref;
  {
    textio::reader rd("ref.in");
    ref = scenefiles::read_ref_sun(rd);
    if (ref.nn == 0) fail::stop("zero # of direction!");
    // the view-factor runs divide the sky into this many directions
    if (sw.diffuse && !sw.loadb)
      inrange::count_at_least(inrange::at(rd), ref.nn, 1, "the number of directions");
  }
  float zen = ref.zen;
  float azim = ref.azim;

  // 7: sun zenith override
  if (sw.fsza > 0.0f) {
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
  zen = math::rad(zen);
  azim = math::rad(azim);
  const std::array<float, 3> sun{std::sin(zen) * std::cos(azim), std::sin(zen) * std::sin(azim), std::cos(zen)};

  // 10: scene reader
  std::int32_t jj = 0;
  std::int32_t npoly = z.n;
  float dx = 0.0f, dy = 0.0f;
  std::array<float, 4> smin{1e7f, 1e7f, 1e7f, 1e7f};
  std::array<float, 4> smax{-1e7f, -1e7f, -1e7f, -1e7f};
  getpol(s, "poly.in", jj, npoly, dx, dy, z.maxpoint, smin, smax);
  say("    ->right after getpol in shel");

  // 11-12: pixel mapping, shared vertices and edges
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, delx = 0.0f, dely = 0.0f;
  map_and_share(s, z.maxpoint, jj, npoly, z.maxhash, a, b, c, d, delx, dely, dx, dy, smin, smax);

  // 13: polygon information; the mapping now in force goes to the shared state too
  polyinfo(s, npoly, a, b, c, d);
  textio::console(textio::list() << "    ->after polyinfo" << a << b << c << d);
  s.scalea = a;
  s.scaleb = c;
  s.offa = b;
  s.offb = d;

  // 14-15: porous attributes, normals and centres files
  porous_attributes(s, npoly, a, smin, smax);
  normals_files(s, npoly, s.dospec);

  // 16: the derived-scene and base modes end the run before the pair table
  // is set up; without textured categories "hom" has no effect
  if (s.ntexture > 0 && sw.tohom) {
    porous::het2hom(s, npoly);
    fail::stop_normal("  >>HET scene to HOM scene done.");
  }
  if (sw.base) {
    create_basescenes(s, npoly);
    fail::stop_normal("  >>leaf_view*.dat done for porous components");
  }
  if (sw.leafscene) {
    porous::create_leafscene(s, npoly);
    fail::stop_normal("  >>create leaf scene done");
  }

  // 17: row slots of the pair table, in every remaining mode
  pairtab::getfun(s.islot, npoly, npoly, z.maxhash);

  // 18: mode dispatch
  if (sw.diffuse || sw.loadb) {
    if (sw.loadb) {
      // reflectance: the whole scene at once, or sub-scene by sub-scene
      tiled::reflect_run run;
      run.zen = zen;
      run.azim = azim;
      run.sun = sun;
      run.npoly = npoly;
      run.a = a;
      run.b = b;
      run.c = c;
      run.d = d;
      run.dx = dx;
      run.dy = dy;
      run.delx = delx;
      run.dely = dely;
      run.smin = smin;
      run.smax = smax;
      run.inf = sw.inf;
      run.infsize = sw.infsize;
      run.single = sw.single;
      run.corrs = sw.corrs;
      run.capacity = z.maxhash;
      raster::view_dir view;
      if (tiled::whole_scene(s.mustgap, dx, dy))
        tiled::brdf_once(s, run, view);
      else
        tiled::brdf_sub(s, run, view);
    } else {
      dirloop::alldir_args args;
      args.dx = dx;
      args.dy = dy;
      args.delx = delx;
      args.dely = dely;
      args.sunzen = zen;
      args.sunazim = azim;
      args.nn = ref.nn;
      args.infsize = sw.infsize;
      args.maxhash = z.maxhash;
      args.map = {a, b, c, d};
      args.jjc = npoly;
      args.loadb = sw.loadb;
      args.infbidir = sw.inf;
      args.shd = sw.shd;
      args.corrs = sw.corrs;
      args.hs = sw.hotspot;
      args.single = sw.single;
      args.smin = smin;
      args.smax = smax;
      std::int64_t hashstart = 0;  // written by the loop, never read here
      // "inf" without "bidir" and "spec": the periodic scene
      if (sw.inf && !s.dospec)
        infscene::infproject(s, args, hashstart);
      else
        dirloop::alldir(s, args, hashstart);
    }
    if (!sw.loadb)
      write_diffuse(s, npoly, sw.case0);
    else
      say("  >>BRF part done.");
  } else {
    // the word "spec" without "bidir": the sun projection and "darea.dat"
    solar_direct(s, {.zen = zen, .azim = azim, .sun = sun, .a = a, .b = b, .c = c, .d = d, .dx = dx, .dy = dy,
                     .delx = delx, .dely = dely, .smin = smin, .smax = smax, .inf = sw.inf, .npoly = npoly,
                     .maxhash = z.maxhash});
  }

  // 19: end of the run
  release_all(s);
}

}  // namespace driver
