// The scene of the tests of the loop with sub-leaf view tables: a ground
// square under two smaller raised ones, the loop's arguments for it, and
// the sun picture as the whole-scene reflectance driver leaves it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/projection.hpp"
#include "viewfactors/scene_state.hpp"

namespace subleaftest {

// A ground square under two smaller raised ones, all of category 1.
inline std::vector<testscene::polygon> three_layers() {
  using testscene::square;
  return {square(0, 0, 0, 1), square(0.2f, 0, 0.6f, 0.5f), square(-0.1f, 0.1f, 1.2f, 0.3f)};
}

// The loop's arguments for a scene of three_layers: nn directions, the
// reflectance branch with loadb, sun at 30 degrees zenith.
inline viewfactors::alldir_args args_for(const state::sharedef& s, std::int32_t nn, bool loadb) {
  viewfactors::alldir_args a;
  a.nn = nn;
  a.maxhash = static_cast<std::int64_t>(s.pairs.entries.size()) - 1;
  a.map.pix = testscene::mapping(s);
  a.jjc = static_cast<std::int32_t>(s.plai.size()) - 1;
  a.loadb = loadb;
  a.map.dx = a.map.dy = 2.0f;
  a.map.delx = a.map.dely = 3.0f;
  a.infsize = 3;
  a.sunzen = math::rad(30.0f);
  a.sunazim = 0.0f;
  a.map.smin = {-1, -1, 0, 0};
  a.map.smax = {1, 1, 1.2f, 0};
  return a;
}

// The sun picture in pic2 with its element codes in pic_sub, crsubleaf allocated.
inline void sun_picture(state::sharedef& s, const viewfactors::alldir_args& args) {
  state::allocate_subleaf(s, s.nmaxnumleaf, args.jjc);
  state::assign(s.pic2, s.pic.size(), 0);
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic2);
  raster::view_dir v;
  state::clear_zbuffer(s, -9999.0f);
  s.isbrf = 1;
  viewfactors::sun_projection(s, ws, args.sunzen, args.sunazim,
                              viewfactors::direction_vector(args.sunzen, args.sunazim), args.map.pix,
                              args.jjc, args.maxhash, v);
}

}  // namespace subleaftest
