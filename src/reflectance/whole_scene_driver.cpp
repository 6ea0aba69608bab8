// Whole-scene reflectance driver. Routines: `brdf_once`.

#include "reflectance/whole_scene_driver.hpp"

#include <algorithm>

#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"
#include "raster/polygon_entry.hpp"
#include "reflectance/directional_products.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "reflectance/reflectance_loop.hpp"
#include "viewfactors/infinite_scene.hpp"
#include "viewfactors/projection.hpp"

namespace reflectance {

bool whole_scene(bool mustgap, float dx, float dy) { return mustgap || std::max(dx, dy) < tiled_extent; }

std::int64_t reflect_maxhash(std::int32_t n, std::int64_t capacity) {
  const float fn = static_cast<float>(n);
  const float product = fn * (1000.0f + 0.001f * fn);
  const auto maxhash = static_cast<std::int64_t>(product);
  // "spec" sizes the table smaller; the loop clears maxhash entries of it
  return std::min(maxhash, capacity);
}

std::int64_t sun_picture(state::sharedef& s, const reflect_run& run, raster::view_dir& view) {
  const std::int32_t n = run.npoly;
  const std::int64_t maxhash = reflect_maxhash(n, run.capacity);

  // clean pictures and counts (sizes in 64 bits: no resolution limit)
  std::fill(s.zbuffer.begin(), s.zbuffer.end(), 0.0f);
  std::fill_n(s.irea.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
  state::prepare_brf_pictures(s, n);

  textio::console(textio::list() << "projecting into SUN direction...");
  porous::g_all(s, run.zen, run.azim);

  // the sun picture, far to near, pixel totals of both facets
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic2);
  const viewfactors::pixel_map& map = run.map.pix;
  viewfactors::sun_projection(s, ws, run.zen, run.azim, run.sun, map, n, maxhash, view);

  // infinite scene: what the neighbouring tiles hide from the sun, as the
  // solar-direct run clears it
  if (run.inf) {
    infscene::blocks(100, s.pic2, s.pic1, s.mxpic, s.mypic, view.xh, view.yh, view.zh, run.map);
    std::copy(s.pic1.begin(),
              s.pic1.begin() + static_cast<std::ptrdiff_t>(state::image_size(s.mxpic, s.mypic)),
              s.pic2.begin());
  }

  return maxhash;
}

viewfactors::alldir_args loop_args(const reflect_run& run, std::int64_t maxhash) {
  viewfactors::alldir_args args;
  args.map = run.map;
  args.sunzen = run.zen;
  args.sunazim = run.azim;
  args.nn = 0;
  args.infsize = run.infsize;
  args.maxhash = maxhash;
  args.jjc = run.npoly;
  args.loadb = true;
  args.infbidir = run.inf;
  args.shd = false;
  args.shh = false;
  args.corrs = run.corrs;
  args.hs = false;
  args.single = run.single;
  return args;
}

void brdf_once(state::sharedef& s, const reflect_run& run, raster::view_dir& view) {
  const viewfactors::alldir_args args = loop_args(run, reflect_maxhash(run.npoly, run.capacity));
  // every input read and checked before the first projection
  const run_sun sun{{s.theta_sun, s.phi_sun}, run.sun_from, run.inf, run.words};
  bidir_inputs in = read_bidir_inputs(s, args, "    >>", &sun);
  check_run_inputs(s, args, in);
  // the porous polygons, listed once as the sun and view pictures list them
  raster::check_element_lists(s, run.npoly, {.pictures = true, .points = true, .scale = s.scalea});
  // then no product of an earlier run is left to pass for this one's
  remove_earlier_products(s.viewfile, run.single, true);
  sun_picture(s, run, view);
  // the view directions, classified against the sun picture
  reflectance::alldir(s, args, in);
}

}  // namespace reflectance
