// Infinite scene: the projection of a periodic scene. Routines: `infproject`, `blocks`.

#include "viewfactors/infinite_scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "chain/run_record.hpp"
#include "foundation/geometry.hpp"
#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"
#include "raster/pair_table.hpp"
#include "viewfactors/hemisphere.hpp"
#include "viewfactors/parallel_directions.hpp"
#include "viewfactors/sky_counts.hpp"

namespace infscene {

namespace {

using state::pixel;

textio::list flist() { return textio::list(textio::list::style::counted); }

// Intersects [mlo, mhi] with the reals m for which lo <= A + B m <= hi, the
// bounds first widened by tol. Returns false when nothing is left.
bool narrow(double A, double B, double lo, double hi, double tol, double& mlo, double& mhi) {
  lo -= tol;
  hi += tol;
  if (B == 0.0) return A >= lo && A <= hi;
  double t1 = (lo - A) / B;
  double t2 = (hi - A) / B;
  if (B < 0.0) std::swap(t1, t2);
  mlo = std::max(mlo, t1);
  mhi = std::min(mhi, t2);
  return mlo <= mhi;
}

}  // namespace

void check_range(std::int32_t range) {
  if (range > max_range)
    fail::stop("-infsize " + std::to_string(range) + " is too large: a replica search beyond " +
               std::to_string(max_range) + " tile widths each way cannot finish in reasonable time");
}

box footprint(const state::int_array& pic, std::int32_t mxpic, std::int32_t mypic) {
  box fp{mxpic + 1, -1, mypic + 1, -1};
  for (std::int32_t j = 1; j <= mypic; ++j) {
    const std::int32_t* row = pic.data() + pixel(mxpic, 0, j);
    for (std::int32_t i = 1; i <= mxpic; ++i) {
      if (row[i] == 0) continue;
      fp.minx = std::min(fp.minx, i);
      fp.maxx = std::max(fp.maxx, i);
      fp.miny = std::min(fp.miny, j);
      fp.maxy = std::max(fp.maxy, j);
    }
  }
  return fp;
}

namespace detail {

bool row_columns(side which, std::int32_t n, std::int32_t range, const view_basis& vb, const tiling& t,
                 const box& fp, std::int32_t& mlo, std::int32_t& mhi) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The single-precision test adds two products of at most a few roundings
  // each (relative error below 2e-7 of their magnitudes); 1e-6 of the
  // magnitudes involved keeps every column that the test can pass.
  const double fn = n;
  const double rm = range;
  auto tol = [&](double A, double B, double bound) {
    return 1e-6 * (std::fabs(A) + std::fabs(B) * rm + bound) + 1e-30;
  };
  double lo = -rm, hi = rm;

  // depth side
  const double ak = double(vb.zh[0]) * fn * t.dx, bk = double(vb.zh[1]) * t.dy;
  const bool side_ok = which == side::rear ? narrow(ak, bk, -inf, 0.0, tol(ak, bk, 0.0), lo, hi)
                                           : narrow(ak, bk, 0.0, inf, tol(ak, bk, 0.0), lo, hi);
  if (!side_ok) return false;
  // reach and footprint overlap along u, then along v
  const double au = double(vb.xh[0]) * fn * t.dx, bu = double(vb.xh[1]) * t.dy;
  const double av = double(vb.yh[0]) * fn * t.dx, bv = double(vb.yh[1]) * t.dy;
  if (!narrow(au, bu, -double(t.delx), t.delx, tol(au, bu, t.delx), lo, hi)) return false;
  if (!narrow(av, bv, -double(t.dely), t.dely, tol(av, bv, t.dely), lo, hi)) return false;
  if (t.a != 0.0f) {
    const double reach = (double(fp.maxx - fp.minx) + 1.0) / std::fabs(double(t.a));
    if (!narrow(au, bu, -reach, reach, tol(au, bu, reach), lo, hi)) return false;
  }
  if (t.c != 0.0f) {
    const double reach = (double(fp.maxy - fp.miny) + 1.0) / std::fabs(double(t.c));
    if (!narrow(av, bv, -reach, reach, tol(av, bv, reach), lo, hi)) return false;
  }
  // one more column each way, inside the search square
  mlo = static_cast<std::int32_t>(std::max(std::floor(lo) - 1.0, -rm));
  mhi = static_cast<std::int32_t>(std::min(std::ceil(hi) + 1.0, rm));
  return mlo <= mhi;
}

}  // namespace detail

void collect(side which, std::int32_t range, const view_basis& vb, const tiling& t, const box& fp,
             replica_list& list) {
  list.count = 0;
  search(which, range, vb, t, fp, [&](std::int32_t n, std::int32_t m, const shift& sh) {
    if (list.count == maxmask) {
      textio::say("too many masks !");
      return false;
    }
    if (std::max(std::abs(n), std::abs(m)) == range) textio::say("maximum reached");
    list.px[list.count] = sh.px;
    list.py[list.count] = sh.py;
    list.key[list.count] = sh.k;
    ++list.count;
    return true;
  });
  // far to near; equal keys keep the search order
  math::sort(list.order.data(), list.key.data(), list.count, maxmask);
}

void paste(const replica_list& list, const state::int_array& pic1, state::int_array& pic, std::int32_t mxpic,
           std::int32_t mypic, const box& fp, std::int32_t npoly, const std::vector<std::uint8_t>* soil) {
  for (std::int32_t r = 0; r < list.count; ++r) {
    const std::int32_t q = list.order[r] - 1;
    const std::int32_t sx = static_cast<std::int32_t>(list.px[q]);
    const std::int32_t sy = static_cast<std::int32_t>(list.py[q]);
    // the part of the footprint box that the shifted footprint covers
    const std::int32_t x0 = std::max(fp.minx, fp.minx + sx), x1 = std::min(fp.maxx, fp.maxx + sx);
    const std::int32_t y0 = std::max(fp.miny, fp.miny + sy), y1 = std::min(fp.maxy, fp.maxy + sy);
    if (x0 > mxpic || y0 > mypic || x1 < 1 || y1 < 1) continue;
    for (std::int32_t y = y0; y <= y1; ++y) {
      const std::int32_t* from = pic1.data() + pixel(mxpic, x0 - sx, y - sy);
      std::int32_t* to = pic.data() + pixel(mxpic, x0, y);
      for (std::int32_t i = 0; i <= x1 - x0; ++i) {
        const std::int32_t p = from[i];
        if (p == 0) continue;
        // soil polygons of the reverse picture stay out of the front pass
        if (soil != nullptr && (*soil)[p > 0 ? p : -p] != 0) continue;
        to[i] = p > 0 ? p + npoly : p - npoly;
      }
    }
  }
}

void blocks(std::int32_t nmax, const state::int_array& pic, state::int_array& pic1, std::int32_t mxpic,
            std::int32_t mypic, const state::point3& xh, const state::point3& yh, const state::point3& zh,
            const state::scene_mapping& map) {
  check_range(nmax);
  // the tile's own pixels
  std::fill(pic1.begin(), pic1.end(), 0);
  for (std::int32_t j = 1; j <= mypic; ++j) {
    const std::size_t row = pixel(mxpic, 0, j);
    for (std::int32_t i = 1; i <= mxpic; ++i)
      if (pic[row + i] != 0) pic1[row + i] = pic[row + i];
  }
  const box fp = footprint(pic, mxpic, mypic);

  view_basis vb;
  vb.xh = xh;
  vb.yh = yh;
  vb.zh = zh;
  const tiling t{map.dx, map.dy, map.delx, map.dely, map.pix.a, map.pix.c};
  search(side::front, nmax, vb, t, fp, [&](std::int32_t n, std::int32_t m, const shift& sh) {
    if (std::max(std::abs(n), std::abs(m)) == nmax) textio::say("maximum reached");
    const std::int32_t sx = static_cast<std::int32_t>(sh.px);
    const std::int32_t sy = static_cast<std::int32_t>(sh.py);
    // the picture range the shifted picture covers
    std::int32_t x0 = sx < 0 ? 1 : sx + 1, x1 = sx < 0 ? mxpic + sx : mxpic;
    std::int32_t y0 = sy < 0 ? 1 : sy + 1, y1 = sy < 0 ? mypic + sy : mypic;
    if (x0 > mxpic || y0 > mypic || x1 < 1 || y1 < 1) return true;
    // only the shifted footprint can hold covering pixels
    x0 = std::max(x0, fp.minx + sx), x1 = std::min(x1, fp.maxx + sx);
    y0 = std::max(y0, fp.miny + sy), y1 = std::min(y1, fp.maxy + sy);
    for (std::int32_t y = y0; y <= y1; ++y) {
      const std::int32_t* cover = pic.data() + pixel(mxpic, x0 - sx, y - sy);
      std::int32_t* out = pic1.data() + pixel(mxpic, x0, y);
      for (std::int32_t i = 0; i <= x1 - x0; ++i)
        if (cover[i] != 0) out[i] = 0;
    }
    return true;
  });
}

void inf_direction(state::sharedef& s, const viewfactors::alldir_args& args, float zen, float azim,
                   std::int32_t& ifull) {
  const std::int32_t n = args.jjc;
  const state::point3 dir = viewfactors::direction_vector(zen, azim);
  const viewfactors::pair_counter pairs{args.maxhash, &ifull};
  std::int32_t not_counted = 0;  // projections without pairs leave it alone
  const viewfactors::pair_counter no_pairs{args.maxhash, &not_counted};
  viewfactors::workspace tile = viewfactors::shared_workspace(s, s.pic1);
  viewfactors::workspace view = viewfactors::shared_workspace(s, s.pic);
  std::fill(s.pic.begin(), s.pic.end(), 0);
  std::fill(s.pic1.begin(), s.pic1.end(), 0);
  std::fill_n(s.irea.begin() + 1, n, 0);

  // 1: the tile alone, with a fresh depth order and its view basis
  view_basis vb;
  state::set_picsub(s, true);
  state::clear_zbuffer(s, -9999.0f);
  textio::say("********* project 1 begin PIC1 ************");
  viewfactors::project(s, tile, zen, azim, dir, args.map.pix, n, {true, false, false, false}, no_pairs, vb);
  textio::say("************ project 1 end PIC1 **********");
  const box fp = footprint(s.pic1, s.mxpic, s.mypic);
  const tiling t{args.map.dx, args.map.dy, args.map.delx, args.map.dely, args.map.pix.a, args.map.pix.c};

  // 2: rear replicas, farther ones first
  replica_list list;
  collect(side::rear, args.infsize, vb, t, fp, list);
  paste(list, s.pic1, s.pic, s.mxpic, s.mypic, fp, n, nullptr);

  // 3: the tile over them with pair counting; replica pixels keep the far
  // depth, so every tile pixel drawn there pairs with the replica behind
  state::set_picsub(s, false);
  state::clear_zbuffer(s, -9999.0f);
  textio::say("************** project 2 begin PIC*************");
  viewfactors::project(s, view, zen, azim, dir, args.map.pix, n, {false, true, false, false}, pairs, vb);
  state::printtime(s);
  textio::say("************** project 2 end PIC**************");

  // 4: the tile near to far with reversed ids
  std::fill(s.pic1.begin(), s.pic1.end(), 0);
  state::clear_zbuffer(s, 9999.0f);
  state::set_reverse_project(s, true);
  viewfactors::project(s, tile, zen, azim, dir, args.map.pix, n, {false, false, true, false}, no_pairs, vb);
  textio::say("*************** project 3 end PIC1***************");
  state::set_reverse_project(s, false);

  // 5: front replicas over the picture, soil left out, on the footprint of step 1
  collect(side::front, args.infsize, vb, t, fp, list);
  paste(list, s.pic1, s.pic, s.mxpic, s.mypic, fp, n, &s.soilhigh);

  // 6: visible pixels of the tile's own polygons, then the sky counts
  viewfactors::hist(s, view, n, dir);
  viewfactors::set_fd(s, n, zen, dir, view.irea, view.irea2, s.fd);
}

void refuse_selector(std::int32_t ndir, std::span<const std::string> words) {
  if (ndir != 0)
    fail::stop("-para " + std::to_string(ndir) +
               ": an infinite scene cannot be split by direction (its loop computes every direction in every "
               "run); run " + runrec::command(runrec::without(words, "-para")) + " for every direction");
}

std::optional<std::int32_t> infproject(state::sharedef& s, const viewfactors::alldir_args& args,
                                       std::int64_t& hashstart) {
  const std::int32_t n = args.jjc;
  const std::int64_t m = args.maxhash;
  textio::console(flist() << "CASE OF INFINITE CANOPY nn =" << args.nn);
  check_range(args.infsize);

  // an empty pair table, no dump yet; sums from zero
  s.pairs.clear(m);
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  std::fill_n(s.fd.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  std::int32_t ifull = 0;
  std::int32_t ifile = 0;

  std::vector<float> zenith(maxdir + 1), azimuth(maxdir + 1);
  hemi::tiles(args.nn, zenith, azimuth, maxdir);
  viewfactors::check_share_categories(s, n);

  // direction i on state w: opening line, then (after a due dump) the direction
  const auto opening = [](std::int32_t i) { textio::console(flist() << "doing direction #iac =" << i); };
  const auto direction = [&](state::sharedef& w, std::int32_t i, std::int32_t& wfull) {
    const float zen = zenith[i];
    const float azim = azimuth[i];
    textio::console(flist() << "doing direction #" << i << " zen,azim = " << math::deg(zen)
                            << math::deg(azim));
    porous::g_all(w, zen, azim);
    inf_direction(w, args, zen, azim, wfull);
  };

  // several directions: side by side on the workers
  const int nworkers = viewfactors::direction_workers(s, args.nn);
  if (nworkers > 1) {
    const std::int32_t files = viewfactors::parallel_directions(s, args, nworkers, 1, args.nn, zenith,
                                                                azimuth, opening, direction, hashstart);
    textio::console(flist() << files << " table file(s) generated.");
    return files;
  }

  for (std::int32_t i = 1; i <= args.nn; ++i) {
    opening(i);
    if (pairtab::dump_due(ifull, m))
      pairtab::dumptables(s, m, pairtab::dump_kind::periodic, hashstart, ifile, ifull);
    direction(s, i, ifull);
  }

  pairtab::dumptables(s, m, pairtab::dump_kind::final, hashstart, ifile, ifull);
  textio::console(flist() << ifile << " table file(s) generated.");
  return ifile;
}

}  // namespace infscene
