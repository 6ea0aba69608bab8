// Point rendering of porous objects (gap objects): a crown or a trunk object
// drawn as random points of one pixel each instead of elements. The number
// of points is the expected projected leaf (or trunk) area in pixels, so the
// pixels left empty between them are the gaps. Points are placed over the
// polygon, in clumps around the texture discs of its category inside it, or
// on the vertical sections of one trunk per disc. The seed depends only on
// the polygon, so the same polygon drawn again gives the same points.
//
// Codes left in the sub-element image (written whatever draw_picsub says),
// by a crown's point only where it wins the depth test, by a trunk's point
// wherever it lands (trunk points take their pixels without a test):
//   crown without discs inside      1
//   crown with discs inside         100 * disc + 10 * cell column + cell row
//   crown, image mode, isbrf > 0    the point number (low 16 bits) instead
//   trunk object, image mode        the trunk number
// With pair counting a point that takes an owned pixel reports
// (-ics, owner); its new entries do not raise the projection's fill counter.
//
// Routines: `plotgapobj`, `plotgaptrunk`.
#pragma once

#include <cstdint>
#include <vector>

#include "state/shared_state.hpp"

namespace raster {

// Draws polygon |ics| as a crown of random points into the id image pic,
// the shared depth and sub-element images and crsubleaf. gap is the
// G-function of its category for the direction (zen, azim); maxpoly (N) and
// maxhash (pair-table capacity) serve pair counting, which dovf switches on.
// nl receives the polygon's vertex count; jarea the number of points that
// fell inside the picture; ibase is advanced by 1 unless nothing could be
// drawn (polygon id 0 or a vertical polygon).
void plotgapobj(state::sharedef& s, float zen, float azim, int& nl, std::int32_t ics, std::int32_t& ibase,
                state::int_array& pic, std::int32_t maxpoly, std::int64_t maxhash,
                std::int32_t& jarea, double gap, bool dovf);

// The first points of polygon p drawn as a crown, without drawing them, so
// that a run can meet the stop "plotgapobj: no point falls inside polygon"
// before it changes any file: a crown without discs inside takes points of
// its box, and the stop comes when the points that plotgapobj draws first
// from the polygon's seed all fall off the polygon. A crown whose point
// count at s.scalea comes to 0 for every G-function up to 1 draws none and
// passes. Only the first point is sought: a crown of which a very small
// share of its box lies on it may find it and stop later, on a later point.
// The generator is left as it was.
void check_gap_points(state::sharedef& s, std::int32_t p);

// Draws trunk object |ics| as random points on the vertical sections of one
// trunk per texture disc inside it; no depth test: each point takes its
// pixel. Arguments as plotgapobj; gap is not used.
void plotgaptrunk(state::sharedef& s, float zen, float azim, int& nl, std::int32_t ics, std::int32_t& ibase,
                  state::int_array& pic, std::int32_t maxpoly, std::int64_t maxhash,
                  std::int32_t& jarea, double gap, bool dovf);

}  // namespace raster
