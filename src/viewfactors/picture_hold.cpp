// Pictures of a view-factor run that hold every sub-leaf it draws.

#include "viewfactors/picture_hold.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "state/value_trial.hpp"
#include "viewfactors/hemisphere.hpp"

namespace viewfactors {

namespace {

// A sub-leaf that may leave the pictures, with the listing of its crown.
struct far_leaf {
  std::int32_t p = 0;
  std::array<float, 6> row{};
  porous::leaf_listing listed;
};

// The radius (m) about the scene centre xvw within which every point lies
// inside the pictures of s widened by grow pixels on every side, in every
// direction, with a pixel to spare (the pixel mapping's scale and offsets).
double held_radius(const state::sharedef& s, std::int32_t grow) {
  const double g = grow;
  const double offa = static_cast<double>(s.offa) + g, offb = static_cast<double>(s.offb) + g;
  const double mx = s.mxpic + 2.0 * g, my = s.mypic + 2.0 * g;
  // a pixel column x = a u + b is drawn from 1 to below mxpic + 1; one pixel spare
  const double pixels = std::min({offa - 1.0, mx + 1.0 - offa, offb - 1.0, my + 1.0 - offb}) - 1.0;
  const double scale =
      std::max(std::fabs(static_cast<double>(s.scalea)), std::fabs(static_cast<double>(s.scaleb)));
  return pixels > 0.0 && scale > 0.0 ? pixels / scale : 0.0;
}

// The growth on every side that makes the pictures of s `widest` pixels wide.
std::int32_t widest_growth(const state::sharedef& s, std::int32_t widest) {
  return std::max((widest - std::max(s.mxpic, s.mypic)) / 2, 0);
}

// What the pictures of s need to hold the sub-leaves of every crown.
struct hold_need {
  std::int32_t pixels = 0;            // growth on every side
  std::int32_t polygon = 0;           // the crown whose sub-leaves need most of it
  bool fits = true;                   // the growth keeps the pictures within the widest
  double far = 0.0;                   // where it does not: the farthest corner of a sub-leaf from xvw, m
  std::vector<std::int32_t> refused;  // and the crowns the widest pictures cut off, farthest beyond first
};

// The growth of the pictures of s, at its pixel mapping, that lets the scan
// draw every sub-leaf of every crown that the projections of `kinds` draw
// in each of the views, for pictures at most `widest` pixels wide.
hold_need growth_needed(state::sharedef& s, std::int32_t npoly, const raster::listed_kinds& kinds,
                        const std::vector<raster::view_dir>& views, std::int32_t widest) {
  // the sub-leaves whose corners reach beyond the sphere that every picture shows whole
  const double inner = held_radius(s, 0);
  std::vector<far_leaf> far;
  double farthest = 0.0;
  {
    auto list = std::make_unique<porous::element_list>();
    for (std::int32_t p = 1; p <= npoly; ++p) {
      porous::leaf_listing listed;
      if (!raster::list_drawn_crown(s, p, kinds, *list, listed)) continue;
      for (std::int32_t j = 1; j <= std::min(listed.num, porous::max_elements); ++j) {
        const double reach = porous::corner_reach(s, (*list)[j], listed);
        if (reach <= inner) continue;
        far.push_back({p, (*list)[j], listed});
        farthest = std::max(farthest, reach);
      }
    }
  }

  // grow until the scan draws each of them in every direction
  hold_need need;
  for (;;) {
    std::int32_t most = 0, polygon = 0;
    for (const far_leaf& leaf : far)
      for (const raster::view_dir& view : views) {
        const std::int32_t beyond = raster::element_overshoot(s, view, leaf.row, leaf.listed, need.pixels);
        if (beyond > most) {
          most = beyond;
          polygon = leaf.p;
        }
      }
    if (most == 0) return need;
    if (need.polygon == 0) need.polygon = polygon;
    const std::int64_t grown = std::int64_t{need.pixels} + most;
    if (s.mxpic + 2 * grown > widest || s.mypic + 2 * grown > widest) break;
    need.pixels = static_cast<std::int32_t>(grown);
  }

  // beyond the widest pictures: the crowns they cut off
  need.fits = false;
  need.far = farthest;
  const std::int32_t grow = widest_growth(s, widest);
  std::map<std::int32_t, std::int32_t> beyond;  // crown: pixels beyond
  for (const far_leaf& leaf : far)
    for (const raster::view_dir& view : views) {
      const std::int32_t b = raster::element_overshoot(s, view, leaf.row, leaf.listed, grow);
      if (b > 0) beyond[leaf.p] = std::max(beyond[leaf.p], b);
    }
  for (const auto& [p, b] : beyond) need.refused.push_back(p);
  std::stable_sort(need.refused.begin(), need.refused.end(),
                   [&](std::int32_t p, std::int32_t q) { return beyond.at(p) > beyond.at(q); });
  return need;
}

// The unit of the third significant digit of v > 0.
double third_digit(double v) { return std::pow(10.0, std::floor(std::log10(v)) - 2.0); }

// v rounded down to three significant digits.
float three_digits_down(double v) {
  const double unit = third_digit(v);
  return static_cast<float>(std::floor(v / unit) * unit);
}

// The largest pixel scale, of three significant digits, below that of s, at
// which pictures that place the scene centre at pixel (offa, offb) hold the
// sub-leaves of every crown, as the crowns list them at that scale; 0 where
// none is found. A first scale shrinks what the pictures hold onto the
// farthest sub-leaf (what they hold goes as 1 / scale, and sub-leaves grow a
// little at a smaller one) until one holds; halving between it and the last
// that does not then finds the largest. The state is left as it was.
float holding_scale(state::sharedef& s, std::int32_t npoly, const raster::listed_kinds& kinds,
                    const std::vector<raster::view_dir>& views, std::int32_t widest, float offa, float offb,
                    const limit_at_scale& limit_at) {
  // whether the pictures hold every sub-leaf at scale x; what they hold and
  // the farthest sub-leaf, m, where they do not
  double held = 0.0, far = 0.0;
  const auto holds = [&](float x) {
    // s with another pixel scale, scene-centre pixels and sub-leaf limit
    const std::int16_t limit = limit_at(x);
    const state::value_trial<float> scalea(s.scalea, x), scaleb(s.scaleb, x), at_a(s.offa, offa),
        at_b(s.offb, offb);
    const state::value_trial<std::int16_t> limit_trial(s.nmaxnumleaf, limit);
    raster::listed_kinds at = kinds;
    at.scale = x;
    const hold_need need = growth_needed(s, npoly, at, views, widest);
    held = held_radius(s, widest_growth(s, widest));
    far = need.far;
    return need.fits;
  };
  float fails = s.scalea, x = s.scalea;
  for (int step = 0;; ++step) {
    if (step == 100) return 0.0f;
    if (holds(x)) break;
    if (!(held > 0.0)) return 0.0f;
    fails = x;
    x = three_digits_down(std::min(static_cast<double>(x) * held / far, 0.99 * x));
    if (!(x > 0.0f)) return 0.0f;
  }
  // halving between x, which holds, and `fails`, which does not, on scales of three digits
  for (int step = 0; step < 40; ++step) {
    float mid = three_digits_down(0.5 * (static_cast<double>(x) + fails));
    if (mid <= x) mid = three_digits_down(static_cast<double>(x) + 1.5 * third_digit(x));
    if (mid >= fails) break;
    (holds(mid) ? x : fails) = mid;
  }
  return x;
}

// The stop of a run whose widest pictures cannot hold the sub-leaves of
// the crowns `need` names (the crown that needs most of the growth first):
// a texture disc or clumping value that keeps them within, the first that
// one of those crowns takes; otherwise, as no disc can, the pixel scale of
// "ref.in" record 7 that holds every crown's sub-leaves, or, where the
// scene-centre pixels of records 8 and 9 leave the pictures no room about
// it, those records at 0 (the middle), with a scale where the run's does
// not do.
[[noreturn]] void stop_beyond(state::sharedef& s, std::int32_t npoly, const raster::listed_kinds& kinds,
                              const std::vector<raster::view_dir>& views, std::int32_t widest,
                              const hold_need& need, const limit_at_scale& limit_at) {
  const double held = held_radius(s, widest_growth(s, widest));
  std::vector<std::int32_t> crowns{need.polygon};
  for (const std::int32_t p : need.refused)
    if (p != need.polygon) crowns.push_back(p);
  // the crown that the widest pictures cut off farthest, as the scale stop names it
  const std::int32_t named = need.refused.empty() ? need.polygon : need.refused.front();
  porous::reach_advice crown;
  for (const std::int32_t p : crowns) {
    porous::reach_advice r = raster::crown_beyond_reach(s, p, kinds, static_cast<float>(held));
    if (!r.advice.empty()) fail::stop(r.advice);
    if (p == named) crown = std::move(r);
  }
  const std::string reach = "the sub-leaves of polygon " + std::to_string(named) + " reach ";
  const float scale = holding_scale(s, npoly, kinds, views, widest, s.offa, s.offb, limit_at);
  if (scale > 0.0f)
    fail::stop("ref.in record 7: " + reach + porous::beyond_pictures(crown.far, held) +
               " at the pixel scale " + textio::shortest(s.scalea) +
               (crown.gathered
                    ? ", and no texture disc or clumping value keeps them within (the centres of its "
                      "discs lie " +
                          porous::three_digits(crown.least) + " m from it)"
                    : std::string()) +
               ": give the record a pixel scale of at most " + textio::shortest(scale));
  // no scale holds them about the centre that records 8 and 9 place
  const float middle = holding_scale(s, npoly, kinds, views, widest, 0.5f * static_cast<float>(s.mxpic),
                                     0.5f * static_cast<float>(s.mypic), limit_at);
  const std::int32_t grow = widest_growth(s, widest);
  const std::string centre =
      "ref.in records 8 and 9: they place the centre of the scene at pixel (" + textio::shortest(s.offa) +
      ", " + textio::shortest(s.offb) + "), where the pictures of the view factors, even grown to " +
      std::to_string(s.mxpic + 2 * grow) + " x " + std::to_string(s.mypic + 2 * grow) +
      ", hold nothing about it, and " + reach + porous::three_digits(crown.far) + " m from it";
  if (middle == s.scalea) fail::stop(centre + ": give both records the value 0");
  if (middle > 0.0f)
    fail::stop(centre + ": give both records the value 0, and record 7 a pixel scale of at most " +
               textio::shortest(middle));
  fail::stop(centre + ", and no pixel scale holds them at this resolution");
}

}  // namespace

picture_growth hold_sub_leaves(state::sharedef& s, std::int32_t npoly, const raster::listed_kinds& kinds,
                               std::int32_t nn, std::int32_t maxdir, std::int32_t widest,
                               const limit_at_scale& limit_at) {
  // the directions of the run, each as its projection sees it
  std::vector<float> zenith(static_cast<std::size_t>(maxdir) + 1),
      azimuth(static_cast<std::size_t>(maxdir) + 1);
  hemi::tile_directions(nn, zenith, azimuth, maxdir);
  std::vector<raster::view_dir> views;
  for (std::int32_t i = 1; i <= nn; ++i) views.push_back(raster::make_view(zenith[i], azimuth[i]));

  const hold_need need = growth_needed(s, npoly, kinds, views, widest);
  if (!need.fits) stop_beyond(s, npoly, kinds, views, widest, need, limit_at);
  const picture_growth growth{need.pixels, need.polygon};
  if (growth.pixels > 0)
    textio::say("  >>the pictures grow by " + std::to_string(growth.pixels) + " pixels on every side, to " +
                std::to_string(s.mxpic + 2 * growth.pixels) + " x " +
                std::to_string(s.mypic + 2 * growth.pixels) +
                ", at the same scale, to hold the sub-leaves of polygon " + std::to_string(growth.polygon) +
                " and every other");
  return growth;
}

}  // namespace viewfactors
