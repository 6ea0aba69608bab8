// The derived-scene modes of scanopy. Both read "poly.in" again and write a
// scene in its layout beside "LAD.out", the element inclinations of the
// porous polygons they expand:
// - leafs: "poly_real.in", every porous polygon replaced by one solid
//   quadrilateral per sub-leaf or trunk face, every other polygon copied;
// - hom: "poly_HOM.in", every texture disc inside a heterogeneous crown
//   turned into one square porous polygon, trunk objects into their solid
//   faces, large solid polygons cut into the 1 m squares (and strips of the
//   width that remains) that cover their bounding box, small ones copied.
// Both run after scene preparation on the prepared shared state; npoly is
// the polygon count of the run. A scene file is written under a scratch
// name and renamed into place once complete. Every check comes before the
// first file is written: a header value too wide for its field (the stop
// names the record of "poly.in", "texture.in" or "leaf_clump.in" that gives
// it), sub-leaves without a place, or more polygons than a 32-bit count
// holds end the run with "LAD.out" and the scenes as they were.
//
// Routines: `create_leafscene`, `het2hom`, `getpolyinfo`.
#pragma once

#include <cstdint>

#include "porous/outline.hpp"
#include "state/shared_state.hpp"

namespace porous {

// The leafs mode: "LAD.out" (one record per expanded polygon) and
// "poly_real.in", with the progress lines "number of polygons will be ",
// "estimated polygon number is " and "created polygon number is ".
void create_leafscene(state::sharedef& s, std::int32_t npoly);

// The hom mode: "LAD.out" (one record per trunk object), then
// "poly_HOM.in", once the scene has been sized and checked. Does nothing
// without textured categories.
void het2hom(state::sharedef& s, std::int32_t npoly);

// Corners, bounding box, plane and area of polygon ipoly: 0.0 when the
// plane was set, -1.0 when the polygon stands vertical (or has fewer than
// three corners), with no plane and no area.
float getpolyinfo(const state::sharedef& s, std::int32_t ipoly, outline& o);

}  // namespace porous
