// A small scene prepared as the whole-scene driver leaves it before its
// direction loop (sun picture in pic2, its element codes in pic_sub,
// crsubleaf allocated), for the gap-object routines: a solid ground square
// under a porous leaf layer.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "raster/polygon_entry.hpp"
#include "reflectance/whole_scene_driver.hpp"
#include "support/scratch.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/scene_state.hpp"

namespace gaptest {

using state::sharedef;
using testscene::polygon;
using testscene::square;

inline void put(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

inline bool has_line(const std::string& out, const std::string& line) {
  std::istringstream in(out);
  for (std::string ln; std::getline(in, ln);)
    if (ln == line) return true;
  return false;
}

inline std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A porous leaf layer: plai, 0.2 m high, leaves of 15 cm.
inline polygon layer(float x, float y, float z, float h, float plai) {
  polygon p = square(x, y, z, h);
  p.plai = plai;
  return p;
}

struct scene {
  std::unique_ptr<sharedef> holder;
  sharedef& s;
  reflectance::reflect_run run;
  viewfactors::alldir_args args;

  // The polygons at 160 x 160 pixels, 64 pixels per metre, sun at 30 degrees
  // zenith and 0 azimuth; pic_sub_sun is not allocated.
  explicit scene(const std::vector<polygon>& polys, bool inf = false)
      : holder(std::make_unique<sharedef>(testscene::build(polys, 160, 64.0f))), s(*holder) {
    const auto n = static_cast<std::int32_t>(polys.size());
    s.ilad.assign(static_cast<std::size_t>(n) + 1, 1);
    s.pclump.assign(static_cast<std::size_t>(n) + 1, 1.0f);
    for (std::int32_t k = 1; k <= n; ++k)
      if (s.plai[k] > 0.0f) {
        s.ph[k] = 0.2f;
        s.plsize[k] = 15.0f;
      }
    s.nmaxnumleaf = 2000;
    s.draw_picsub = true;  // the run's start value
    s.viewfile = textio::padded("viewbidir.dat", 40);
    s.theta_sun = 30.0f;
    s.phi_sun = 0.0f;
    state::assign(s.pic2, s.pic.size(), 0);
    run.zen = math::rad(30.0f);
    run.azim = 0.0f;
    run.sun = viewfactors::direction_vector(run.zen, run.azim);
    run.npoly = n;
    run.map.pix.a = run.map.pix.c = s.scalea;
    run.map.pix.b = run.map.pix.d = s.offa;
    run.map.dx = run.map.dy = 2.0f;
    run.map.delx = run.map.dely = 4.0f;
    run.map.smin = {-1, -1, 0, 0};
    run.map.smax = {1, 1, 1, 0};
    run.inf = inf;
    run.infsize = 2;
    run.capacity = static_cast<std::int64_t>(s.pairs.entries.size()) - 1;
    sun_picture();
  }
  // Draws the sun picture (again: the view pictures of a routine overwrite pic_sub).
  void sun_picture() {
    raster::view_dir view;
    support::outcome o = support::run([&] {
      const std::int64_t maxhash = reflectance::sun_picture(s, run, view);
      args = reflectance::loop_args(run, maxhash);
    });
    EXPECT_FALSE(o.end) << o.out;
  }
};

}  // namespace gaptest
