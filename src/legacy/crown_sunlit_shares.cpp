// Sunlit shares of porous leaf objects per view direction. Routines: `gap_sunlit`.

#include "legacy/crown_sunlit_shares.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/subleaf_classify.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/far_patches.hpp"
#include "viewfactors/infinite_scene.hpp"

namespace legacy {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// The view file's directions (radians), positions 1..nn.
struct view_list {
  std::int32_t nn = 0;
  // Indexed from 1; entry 0 is unused.
  std::vector<float> zenith, azimuth;
};

view_list read_view_directions(const state::sharedef& s) {
  const std::string name(textio::trim_right(s.viewfile));
  textio::reader rd(name);
  {
    auto st = rd.read();
    float fov = 0.0f, r = 0.0f;  // read and not used here
    std::string csoil;
    st >> fov >> r;
    st.name(csoil, 1);
  }
  view_list v;
  // Only the first record's values are skipped; its count of records is not checked.
  rd.read() >> v.nn;
  // the direction tables and fhetsunlit hold 2000 directions: a count beyond stops in the reader
  v.zenith.assign(static_cast<std::size_t>(std::clamp(v.nn, 0, viewfactors::max_directions)) + 1, 0.0f);
  v.azimuth.assign(v.zenith.size(), 0.0f);
  reflectance::read_view_directions(rd, name, v.nn, v.zenith, v.azimuth);
  textio::console(flist() << "view directions:" << v.nn);
  return v;
}

}  // namespace

bool outside_mid(const state::sharedef& s, std::int32_t k, float dx, float dy) {
  // With dx = 10, a centre 3.5 away in x exceeds 3 and is passed over.
  return std::fabs(s.pcenter[k][0] - s.xvw[0]) > 0.3f * dx ||
         std::fabs(s.pcenter[k][1] - s.xvw[1]) > 0.3f * dy;
}

void gap_view_picture(state::sharedef& s, viewfactors::workspace& ws, const viewfactors::alldir_args& args,
                      std::int32_t dirno, float zen, float azim, const state::point3& xhs,
                      const state::point3& yhs, raster::view_dir& view) {
  const std::int32_t n = args.jjc;
  const viewfactors::pixel_map& map = args.map.pix;
  s.isbrf = 1;
  // The element codes and depths are cleared so that the previous direction leaves nothing behind
  // for `onedir` and the classification.
  std::fill(s.pic_sub.begin(), s.pic_sub.end(), std::int16_t{0});
  std::fill(s.zbuffer.begin(), s.zbuffer.end(), 0.0f);
  std::int32_t ifull = 0;  // a reflectance projection counts no pairs
  // The pair count written into `ifull` is not used afterwards.
  viewfactors::onedir(s, ws, zen, azim, dirno, args.loadb, map, n,
                      viewfactors::pair_counter{args.maxhash, &ifull}, view);

  const porous::view_sun_frame frame{view.xh.data(), view.yh.data(), xhs.data(), yhs.data(),
                                     map.a,          map.b,          map.c,      map.d};
  // The state holds the sun angles in degrees, while the classification takes radians.
  const float sun_zen = math::rad(s.theta_sun), sun_azim = math::rad(s.phi_sun);
  if (args.infbidir) {
    // pixels hidden by the neighbouring tiles cleared in pic1
    infscene::blocks(args.infsize, s.pic, s.pic1, s.mxpic, s.mypic, view.xh, view.yh, view.zh, args.map);
    textio::say("beigin hist5new");
    porous::hist5new_scene(s, n, porous::picture_pair{s.pic1, s.pic2, s.pic_sub, s.pic_sub_sun}, frame,
                           sun_zen, sun_azim);
    // Both branches leave the classified view picture in `pic`.
    std::copy(s.pic1.begin(), s.pic1.end(), s.pic.begin());
  } else {
    // `do_far` is raised only for the duration of the `block_far` call.
    s.do_far = true;
    viewfactors::block_far(s, ws, zen, azim, map, args.map.smin, args.map.smax);
    s.do_far = false;
    porous::hist5new_scene(s, n, porous::picture_pair{s.pic, s.pic2, s.pic_sub, s.pic_sub_sun}, frame,
                           sun_zen, sun_azim);
  }
}

void gap_sunlit(state::sharedef& s, viewfactors::alldir_args& args) {
  const std::int32_t n = args.jjc;
  textio::console(flist() << "within limite scene projection" << n << args.maxhash);
  // another routine's sun codes would be overwritten here
  if (!s.pic_sub_sun.empty())
    fail::stop("gap_sunlit: the sun sub-element image pic_sub_sun is already allocated");
  // It is sized like `pic_sub`, whose codes it keeps.
  s.pic_sub_sun.allocate(s.pic_sub.size(), "the sun sub-element image pic_sub_sun");

  textio::console(flist() << "sun zen,azim = " << math::deg(args.sunzen) << math::deg(args.sunazim));
  state::point3 xhs{}, yhs{}, zhs{};
  viewing::view2(args.sunzen, args.sunazim, xhs.data(), yhs.data(), zhs.data());
  // This copy must come before the direction loop, because each `gap_view_picture` call clears
  // `pic_sub`.
  std::copy(s.pic_sub.begin(), s.pic_sub.end(), s.pic_sub_sun.begin());
  // Two sets of `n` entries each, starting at index 1.
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  std::fill_n(s.fd.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);

  const view_list views = read_view_directions(s);
  args.nn = views.nn;
  // sized to this view file, so that no direction lies beyond its columns
  if (!s.fhetsunlit.allocated || s.fhetsunlit.rows != n || s.fhetsunlit.cols != views.nn)
    s.fhetsunlit.allocate(n, views.nn,
                          "the sunlit shares fhetsunlit (" + std::to_string(n) +
                              " polygons of \"poly.in\" for each of the " + std::to_string(views.nn) +
                              " directions of the view file)");
  // It is cleared on every call, so crowns that are not textured, not seen, or passed over keep a
  // share of 0.
  std::fill(s.fhetsunlit.v.begin(), s.fhetsunlit.v.end(), 0.0f);

  // One workspace over `pic` serves every direction.
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  for (std::int32_t iac = 1; iac <= views.nn; ++iac) {
    const float zen = views.zenith[static_cast<std::size_t>(iac)];
    const float azim = views.azimuth[static_cast<std::size_t>(iac)];
    textio::console(flist() << "doing direction #" << iac << " zen,azim = " << math::deg(zen)
                            << math::deg(azim));
    raster::view_dir view;
    gap_view_picture(s, ws, args, iac, zen, azim, xhs, yhs, view);

    // sunlit share of every textured crown seen
    if (s.ntexture <= 0) continue;
    for (std::int32_t k = 1; k <= n; ++k) {
      if (s.busemid && outside_mid(s, k, args.map.dx, args.map.dy)) continue;
      if (!gap_crown(s.plai[k])) continue;
      // `lit` is the two sunlit counts of crown k, and `total` adds the shaded count `irea2`. For
      // example, 30 + 10 lit and 60 shaded give 40 / 100 = 0.4.
      const std::int32_t lit = s.irea[k] + s.irea[n + k];
      const std::int32_t total = lit + s.irea2[k];
      // A crown with no visible pixels keeps 0, so there is no division by zero.
      if (total > 0) s.fhetsunlit(k, iac) = static_cast<float>(lit) / static_cast<float>(total);
    }
  }
  // Releasing it here lets the empty check on entry pass on the next call.
  s.pic_sub_sun = {};
}

}  // namespace legacy
