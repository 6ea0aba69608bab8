// Sunlit shares of porous leaf objects per view direction, for the
// gap-object reflectance loop: every view direction of the view file is
// projected once over the whole scene and its visible pixels are classified
// through the sub-leaves of porous objects against the sun picture; each
// textured crown gets the share of its visible pixels that is sunlit.
//
// Both routines here expect the scene as the whole-scene driver leaves it
// before its direction loop: the sun picture in pic2 with its element codes
// in pic_sub, crsubleaf allocated.
//
// Routines: `gap_sunlit`.
#pragma once

#include <cstdint>

#include "raster/polygon_entry.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/projection.hpp"

namespace legacy {

// One view picture of the gap-object routines, classified: isbrf = 1,
// pic_sub and the depth image cleared to 0, onedir toward (zen, azim) into
// pic (direction number dirno, pairs counted only without args.loadb);
// with args.infbidir blocks into pic1, "beigin hist5new", the whole-scene
// sub-leaf classification (hist5new_scene) of pic1 and pic1 copied over pic;
// otherwise the far patches into pic (do_far raised around them, bounds
// args.map.smin, args.map.smax) and the classification of pic. The sun picture is
// pic2 with the codes of pic_sub_sun, the sun basis xhs, yhs and the sun
// angles theta_sun, phi_sun. irea and irea2 receive the counts of the
// classification; view the view basis.
void gap_view_picture(state::sharedef& s, viewfactors::workspace& ws, const viewfactors::alldir_args& args,
                      std::int32_t dirno, float zen, float azim, const state::point3& xhs,
                      const state::point3& yhs, raster::view_dir& view);

// True for a porous crown whose sunlit pixels the sub-leaf classification
// re-splits by its share: 0.1 < plai < 0.9, both strict.
inline bool gap_crown(float plai) { return plai > 0.1f && plai < 0.9f; }

// True when the "mid" option passes polygon k over: its centre lies more
// than 0.3 dx from the scene centre in x or more than 0.3 dy in y.
bool outside_mid(const state::sharedef& s, std::int32_t k, float dx, float dy);

// Fills fhetsunlit (N x nn, N = args.jjc) for the directions of the view
// file (args.nn receives their count): for a textured scene (ntexture > 0)
// the sunlit share (irea(k) + irea(N + k)) / (that + irea2(k)) of every
// crown with visible pixels, 0 elsewhere. Allocates pic_sub_sun for the run
// and releases it. Stops: pic_sub_sun already allocated, a view file with
// fewer than 0 or more than 2000 directions.
void gap_sunlit(state::sharedef& s, viewfactors::alldir_args& args);

}  // namespace legacy
