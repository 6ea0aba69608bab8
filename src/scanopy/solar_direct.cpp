// Solar-direct mode: the direct sun on every polygon, "darea.dat".

#include "scanopy/solar_direct.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "chain/chain_files.hpp"
#include "chain/run_record.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"
#include "porous/sunlit_fractions.hpp"
#include "raster/picture_files.hpp"
#include "raster/polygon_entry.hpp"
#include "viewfactors/far_patches.hpp"
#include "viewfactors/infinite_scene.hpp"
#include "viewfactors/projection.hpp"

namespace scanopy {

namespace {

// Texture discs of polygon k's category (none for a category outside the table).
std::int32_t discs_of(const state::sharedef& s, std::int32_t k) {
  const std::int32_t cat = s.fsign[k];
  if (cat < 1 || cat >= static_cast<std::int32_t>(s.ntextures.size())) return 0;
  return s.ntextures[cat];
}

// The products of an earlier solar-direct run that no other run writes, with
// their working names. Removed once every check has passed and before the
// first computation, so that a run killed on the way leaves none that a
// later run would take for this sun's.
void remove_earlier_products() {
  for (const std::string name : {"darea.dat", "subdarea.dat"}) {
    fileops::remove(name);
    fileops::remove(fileops::working_name(name));
  }
}

}  // namespace

void direct_sun_factors(state::sharedef& s, std::int32_t npoly, const float* sun) {
  const std::int32_t n = npoly;
  for (std::int32_t k = 1; k <= n; ++k) {
    const float pint = s.pint[k];
    if (!(pint > 0.0f)) {
      s.darea[k] = 0.0f;
      s.darea[n + k] = 0.0f;
      continue;
    }
    float c = math::dot(s.pnorm[k].data(), sun);
    if (std::fabs(c) > 1.001f) fail::stop("invalid dot product");

    const float lai = s.plai[k];
    const auto up1 = static_cast<float>(s.irea[k]);       // cosine-weighted, side 1 / soil
    const auto lit1 = static_cast<float>(s.irea[n + k]);  // plain, side 1 / soil
    const auto up2 = static_cast<float>(s.irea2[k]);
    const auto lit2 = static_cast<float>(s.irea2[n + k]);
    if (!state::solid_lai(lai) && lai < 0.9f) {
      // porous object: the counters carry the cosine already
      if (discs_of(s, k) > 0 && s.pnorm[k][2] * c < 0.0f) c = s.pnorm[k][2];
      if (c > 0.0f) {
        s.darea[k] = std::min(1.0f, up1 / pint);
        s.xsol[k] = std::min(1.0f, lit1 / pint);
        s.darea[n + k] = std::min(1.0f, up2 / pint);
        s.xsol[n + k] = lit2 / pint;
      } else {
        s.darea[k] = std::min(1.0f, up2 / pint);
        s.xsol[k] = std::min(1.0f, lit2 / pint);
        s.darea[n + k] = std::min(1.0f, up1 / pint);
        s.xsol[n + k] = lit1 / pint;
      }
    } else if (lai > 0.99f) {
      // rough soil
      if (c > 0.0f) {
        s.darea[k] = std::min(1.0f, up1 / pint);
        s.xsol[k] = std::min(1.0f, lit1 / pint);
        s.darea[n + k] = 0.0f;
        s.xsol[n + k] = lit2 / pint;
      } else {
        s.darea[k] = 0.0f;
        s.xsol[k] = std::min(1.0f, lit2 / pint);
        s.darea[n + k] = std::min(1.0f, up1 / pint);
        s.xsol[n + k] = lit1 / pint;
      }
    } else {
      // solid polygon: the cosine applied here
      const float ac = std::fabs(c);
      s.darea[k] = std::min(1.0f, ac * up1 / pint);
      s.xsol[k] = up1 / pint;
      s.xsol[n + k] = up2 / pint;
      s.darea[n + k] = std::min(1.0f, ac * up2 / pint);
    }
  }
}

void write_darea(state::sharedef& s, std::int32_t npoly, float zen, float azim, const float* sun) {
  const std::int32_t n = npoly;
  // written under a working name and moved into place once complete
  fileops::staged result;
  textio::writer out(result.add(darea::file_name));
  darea::write_head(out, n, {math::deg(zen), math::deg(azim)});
  textio::say("    >>iterate each polygon for darea");

  direct_sun_factors(s, n, sun);

  for (std::int32_t i = 1; i <= 2 * n; ++i) {
    const std::int32_t p = i <= n ? i : i - n;
    float f = s.xsol[i];
    if (f > 1.0f) f = 1.0f;
    const auto lit = static_cast<std::int64_t>(f * s.pint[p]);
    if (s.darea[i] == 0.0f) f = 0.0f;
    out.record(darea::facet_record(i, s.darea[i], f, lit, s.pint[p], s.psize[p], p));
  }
  out.record(textio::list() << "");
  out.close();
  result.commit();
  textio::say("    >>darea stored in \"darea.dat\"");
}

void solar_direct(state::sharedef& s, const solar_run& run) {
  const std::int32_t n = run.npoly;
  const float* sun = run.sun.data();

  // per-element pixel counts of porous objects, filled while the sun picture
  // is drawn; a textured pass with the gap options counts the nine cells of
  // every texture disc of a crown drawn as points, which may need more rows
  std::int32_t rows = s.nmaxnumleaf;
  if (state::ishet(s) > 0 && (s.usegap || s.mustgap)) {
    std::int32_t discs = 0;
    for (const std::int16_t t : s.ntextures) discs = std::max<std::int32_t>(discs, t);
    rows = std::max(rows, 9 * std::min<std::int32_t>(discs, s.nmaxnumleaf));
  }
  state::allocate_subleaf(s, rows, n);

  // the far patches' file of a partial-scene run is read after the sun
  // projection, and the porous polygons are listed by it: both checked
  // before the earlier products go
  if (!run.inf) viewfactors::check_far_patches();
  const raster::listed_kinds drawn_kinds{.pictures = true, .points = true, .scale = s.scalea};
  raster::check_element_lists(s, n, drawn_kinds);
  raster::name_undrawn_trunks(s, n, drawn_kinds);
  remove_earlier_products();
  if (!run.words.empty())
    runrec::record({std::string(runrec::solar_direct),
                    run.inf ? runrec::scene_kind::endless : runrec::scene_kind::finite, run.words,
                    chain::optional_inputs_read(!run.inf)});

  // a clean sun picture and pixel totals
  std::fill(s.pic.begin(), s.pic.end(), 0);
  std::fill(s.zbuffer.begin(), s.zbuffer.end(), 0.0f);
  std::fill_n(s.irea.begin() + 1, n, 0);
  std::fill(s.pic_sub.begin(), s.pic_sub.end(), std::int16_t{0});
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  textio::say("  >>doing solar direct light projection");

  // G-functions toward the sun, then the projection, far to near
  porous::g_all(s, run.zen, run.azim);
  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  const viewfactors::pixel_map& map = run.map.pix;
  raster::view_dir view;
  viewfactors::sun_projection(s, ws, run.zen, run.azim, run.sun, map, n, run.maxhash, view);

  // what hides the sun outside the scene itself
  if (run.inf) {
    // the neighbouring tiles of the infinite scene, up to 100 tiles away
    infscene::blocks(100, s.pic, s.pic1, s.mxpic, s.mypic, view.xh, view.yh, view.zh, run.map);
    std::copy(s.pic1.begin(),
              s.pic1.begin() + static_cast<std::ptrdiff_t>(state::image_size(s.mxpic, s.mypic)),
              s.pic.begin());
  } else {
    textio::say("  >>begin do_far");
    s.do_far = true;
    viewfactors::block_far(s, ws, run.zen, run.azim, map, run.map.smin, run.map.smax);
  }

  raster::writepic(0, s.pic.data(), s.mxpic, s.mypic);
  raster::writepicsub(0, s.pic_sub.data(), s.mxpic, s.mypic);

  textio::say("  >>begin hist_for_irad");
  porous::hist_for_irad(s, n, sun);

  write_darea(s, n, run.zen, run.azim, sun);

  if (s.crsubleaf.allocated) {
    s.crsubleaf.release();
    textio::say("    >>deallocate crsubleaf done.");
  }
  textio::say("  >>Specular part done.");
}

}  // namespace scanopy
