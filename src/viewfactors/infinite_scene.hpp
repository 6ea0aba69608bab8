// Infinite scene: the scene tile repeats at every shift (n dx, m dy, 0), n and
// m integers. The copies (replicas) that can show in a picture of the tile
// are found by a search over n, m = -R..R, and either painted into the
// picture (the view-factor loop of the infinite scene) or used to clear the
// tile pixels that they hide (`blocks`).
//
// For a direction with view basis xh, yh, zh (zh toward the viewer) the
// replica (n, m) has, in single precision and in this order of operations,
//   screen offset u = xh1 n dx + xh2 m dy,  v = yh1 n dx + yh2 m dy  (m),
//   depth key     k = zh1 n dx + zh2 m dy   (< 0 behind the tile),
//   pixel shift   (u a, v c), as integers truncated toward zero.
// A rear replica has k <= 0, a front replica k >= 0. Replica ids are the
// tile's ids moved N away from zero, sign kept; the pair table folds them back.
//
// Images are the shared flat images (state::pixel), columns 1..mxpic and rows
// 1..mypic searched; row and column 0 are never painted.
//
// Routines: `infproject`, `blocks`.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "raster/polygon_entry.hpp"
#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace infscene {

// Capacity of the direction list of the view-factor loop.
inline constexpr std::int32_t maxdir = 500;
// Most replicas painted per pass of the view-factor loop.
inline constexpr std::int32_t maxmask = 1000;
// Largest search range: beyond it the search (2R + 1 rows per pass and
// direction, every qualifying replica a pass over the footprint in `blocks`)
// can no longer finish in reasonable time, and no direction gains from it.
inline constexpr std::int32_t max_range = 10000;

// Stops the run when the search range R exceeds max_range. A negative R is
// accepted: it searches nothing, as 0 does.
void check_range(std::int32_t range);

// Smallest pixel rectangle holding every non-empty pixel of columns 1..mxpic,
// rows 1..mypic. Empty: maxx = maxy = -1, minx = mxpic + 1, miny = mypic + 1.
struct box {
  std::int32_t minx = 0, maxx = -1;  // columns
  std::int32_t miny = 0, maxy = -1;  // rows
  bool empty() const { return maxx < minx || maxy < miny; }
};
box footprint(const state::int_array& pic, std::int32_t mxpic, std::int32_t mypic);

// Period and reach of the tiling for one picture.
struct tiling {
  float dx = 0.0f, dy = 0.0f;      // period: the tile's extents in x and y, m
  float delx = 0.0f, dely = 0.0f;  // largest replica offset in the picture plane, m
  float a = 0.0f, c = 0.0f;        // pixel scales, pixels per metre
};

// The view basis of the picture (its xh, yh, zh are read).
using view_basis = raster::view_dir;

enum class side { rear, front };

// One qualifying replica: pixel shift as reals and depth key.
struct shift {
  float px = 0.0f, py = 0.0f;  // u a, v c, pixels
  float k = 0.0f;              // depth key, m
};

// The exact test of replica (n, m): true when it lies on the pass's side
// (rear: k <= 0, front: k >= 0), within reach (|u| <= delx, |v| <= dely) and
// its shifted footprint overlaps the footprint (trunc|u a| <= maxx - minx,
// trunc|v c| <= maxy - miny); then out holds its shift and key.
inline bool qualifies(side which, std::int32_t n, std::int32_t m, const view_basis& vb, const tiling& t,
                      const box& fp, shift& out) {
  const float fn = static_cast<float>(n);
  const float fm = static_cast<float>(m);
  // depth side
  const float k = vb.zh[0] * fn * t.dx + vb.zh[1] * fm * t.dy;
  if (which == side::rear ? k > 0.0f : k < 0.0f) return false;
  // reach
  const float u = vb.xh[0] * fn * t.dx + vb.xh[1] * fm * t.dy;
  const float v = vb.yh[0] * fn * t.dx + vb.yh[1] * fm * t.dy;
  if (std::fabs(u) > t.delx || std::fabs(v) > t.dely) return false;
  // footprint overlap (truncation in float: no integer overflow for far shifts)
  const float px = u * t.a;
  const float py = v * t.c;
  if (std::trunc(std::fabs(px)) > static_cast<float>(fp.maxx - fp.minx)) return false;
  if (std::trunc(std::fabs(py)) > static_cast<float>(fp.maxy - fp.miny)) return false;
  out = {px, py, k};
  return true;
}

namespace detail {
// Columns m of row n that may pass `qualifies`: every constraint is linear in
// m, so each gives an interval, widened well beyond the rounding of the
// single-precision test. Returns false when no column can pass.
bool row_columns(side which, std::int32_t n, std::int32_t range, const view_basis& vb, const tiling& t,
                 const box& fp, std::int32_t& mlo, std::int32_t& mhi);
}  // namespace detail

// Visits the replicas that qualify for the pass, n = -R..R outer and
// m = -R..R inner, ascending, (0, 0) left out: visit(n, m, shift) returns
// false to end the search. Only the columns of each row that can qualify are
// tested, so a search costs 2R + 1 rows plus its qualifying replicas.
template <class Visit>
void search(side which, std::int32_t range, const view_basis& vb, const tiling& t, const box& fp,
            Visit&& visit) {
  if (fp.empty()) return;
  for (std::int32_t n = -range; n <= range; ++n) {
    std::int32_t mlo = 0, mhi = 0;
    if (!detail::row_columns(which, n, range, vb, t, fp, mlo, mhi)) continue;
    for (std::int32_t m = mlo; m <= mhi; ++m) {
      if (n == 0 && m == 0) continue;
      shift sh;
      if (!qualifies(which, n, m, vb, t, fp, sh)) continue;
      if (!visit(n, m, sh)) return;
    }
  }
}

// The replicas of one pass of the view-factor loop, in painting order.
struct replica_list {
  std::int32_t count = 0;
  std::array<float, maxmask> px{}, py{}, key{};  // search order; key sorted in place
  std::array<std::int32_t, maxmask> order{};     // after sorting: 1-based search positions, far to near
};

// One pass's replica search: collects the qualifying replicas of the side in
// search order, at most maxmask ("too many masks !" ends the search when one
// more qualifies), prints "maximum reached" for each collected replica on the
// border of the search square, then orders them by depth key, ascending and
// stable, so that a nearer replica is painted after a farther one.
void collect(side which, std::int32_t range, const view_basis& vb, const tiling& t, const box& fp,
             replica_list& list);

// Paints the replicas of the list into pic from the tile picture pic1: target
// pixel (x, y) of the part of the footprint box that the shifted footprint
// covers gets the replica id of pic1(x - sx, y - sy) when that is not 0.
// With soil, pixels of soil polygons (soil[|p|] != 0) are left out. Pixels
// outside the footprint box are never painted.
void paste(const replica_list& list, const state::int_array& pic1, state::int_array& pic, std::int32_t mxpic,
           std::int32_t mypic, const box& fp, std::int32_t npoly, const std::vector<std::uint8_t>* soil);

// The view-factor loop of the infinite scene. Uses of args: dx, dy (the
// period), delx, dely (reach), nn (directions), infsize (search range R),
// maxhash, map, jjc (N). Prints "CASE OF INFINITE CANOPY nn =", clears the
// pair table, pint and fd, and per direction i = 1..nn:
//   periodic dump when due; G-function of the direction;
//   1. the tile into pic1 (fresh depth order, sub-element image drawn);
//   2. the rear replicas painted from pic1 into pic, farther ones first;
//   3. the tile into pic over them with pair counting (pint grows), so
//      pairs with replicas behind are counted, folded onto the tile's ids;
//   4. the tile into pic1 again, drawn near to far with ids reversed;
//   5. its front replicas pasted over pic, soil polygons left out;
//   6. visible pixels of the tile's polygons (hist) into the sky counts fd.
// Then the final dump. Returns the dump count, which the caller writes to
// "fileno.dat" after the other outputs of the run. hashstart receives the
// first used entry after the final packing. A search range above max_range
// stops the run before the first direction. The loop has no direction
// selector: the driver refuses one (refuse_selector) before it removes the
// files of an earlier run.
std::optional<std::int32_t> infproject(state::sharedef& s, const viewfactors::alldir_args& args,
                                       std::int64_t& hashstart);

// Stops the run when a direction selector ("-para", ndir other than 0) is
// given for an infinite scene: its loop has no selector, so every run of a
// job array would compute every direction again. The stop names the run's
// words without the selector, the run of every direction.
void refuse_selector(std::int32_t ndir, std::span<const std::string> words);

// One direction of infproject: steps 1 to 6 above at (zen, azim), with the
// loop's fill counter.
void inf_direction(state::sharedef& s, const viewfactors::alldir_args& args, float zen, float azim,
                   std::int32_t& ifull);

// pic1 = the non-empty pixels of pic (columns 1..mxpic, rows 1..mypic) that
// no front replica (k >= 0) of range nmax covers; row and column 0 of pic1
// are 0. pic is not changed. Prints "maximum reached" for each replica used on
// the border of the search square. The period, reach and pixel scales come
// from map (its offsets b and d are not used).
void blocks(std::int32_t nmax, const state::int_array& pic, state::int_array& pic1, std::int32_t mxpic,
            std::int32_t mypic, const state::point3& xh, const state::point3& yh, const state::point3& zh,
            const state::scene_mapping& map);

}  // namespace infscene
