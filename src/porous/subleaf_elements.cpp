// Sub-leaf listers of porous crowns, leaf layers and heterogeneous objects (declared in
// elements.hpp). Routines: `list_porous_leaf`, `list_porous_leaf01`, `list_porous_leaf02`,
// `list_hetobj_leaf`.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "porous/gfunction.hpp"
#include "porous/outline.hpp"

namespace porous {
namespace {

constexpr double pi_d = 3.1415925;  // the kernel's pi, in double precision
// Placement attempts after which a lister gives up on a polygon whose
// sub-leaves cannot be placed (a clumping value too small to accept any
// attempt, for instance): far beyond what any placeable crown needs.
constexpr std::int64_t max_attempts = 100'000'000;
constexpr std::int32_t max_discs = 250;  // texture discs per category

// The inside test of a centre (x, y) on polygon outline o: its fan area
// within 5 % of area. A fan area that is not finite (a centre so far off,
// from a very large clumping value, that the sides of its triangles
// overflow) never holds.
bool on_polygon(const outline& o, float x, float y, float area) {
  return std::fabs(o.fan_area(x, y) - area) <= 0.05f * area;
}

// Texture discs of category c accepted for polygon outline o: the discs in
// order up to the first whose offsets sum to 0 or less, each kept when its
// centre lies on the polygon (fan area within 5 % of area). Returns their
// number; accepted[1..] holds them, entry[1..] their numbers in the
// category's table, covered sums their areas pi R^2.
std::int32_t accept_discs(const state::sharedef& s, std::int32_t c, const outline& o, float area,
                          std::array<state::point3, max_discs + 1>& accepted,
                          std::array<std::int32_t, max_discs + 1>& entry, double& covered) {
  std::int32_t count = 0;
  covered = 0.0;
  if (s.ntexture < 1 || s.polyidtodraw != 0 || c < 1 || c > 100) return 0;
  const std::int32_t ndisc = std::min<std::int32_t>(s.ntextures[c], max_discs);
  for (std::int32_t i = 1; i <= ndisc; ++i) {
    const state::point3& d = s.texture[c][i];
    if (d[0] + d[1] <= 0.0f) break;  // end of the disc list
    if (on_polygon(o, o.xmin + d[0], o.ymin + d[1], area)) {
      accepted[++count] = d;
      entry[count] = i;
      covered += pi_d * static_cast<double>(d[2]) * static_cast<double>(d[2]);
    }
  }
  return count;
}

// Sub-leaf count from a real estimate: below 1 or not finite gives 1, above
// the limit gives the limit.
std::int32_t leaf_count(double estimate, std::int32_t limit) {
  std::int32_t n = 1;
  if (std::isfinite(estimate) && estimate >= 1.0)
    n = estimate >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(estimate);
  return std::min(n, limit);
}

// A sub-leaf count n held to at least 9 pixels of leaf area (npix in all)
// per sub-leaf, and to the limit.
std::int32_t pixel_limited(std::int32_t n, std::int64_t npix, std::int32_t limit) {
  if (npix >= 9 * static_cast<std::int64_t>(n)) return n;
  return std::min(static_cast<std::int32_t>(std::max<std::int64_t>(1, npix / 9)), limit);
}

// Pixels of leaf area, trunc(scale^2 * area * lai_e), kept within 64 bits.
std::int64_t leaf_pixels(float scale, float area, double lai_e) {
  const double px = static_cast<double>(scale * scale * area) * lai_e;
  if (!(px > 0.0)) return 0;
  return px >= 1e18 ? std::int64_t{1000000000000000000} : static_cast<std::int64_t>(px);
}

// Inclination (radians) of a sub-leaf from its draw u: class 1 gives class1
// degrees, class i = 2..18 with pdf[i-1] < u <= pdf[i] gives (top - 5i)
// degrees. A draw above the last value (possible only when the distribution
// is left unnormalised) takes class 18.
float class_inclination(const class_table& pdf, float u, std::int32_t class1, std::int32_t top) {
  if (u <= pdf[1]) return math::rad(static_cast<float>(class1));
  for (std::int32_t i = 2; i <= 18; ++i) {
    if (pdf[i - 1] < u && u <= pdf[i]) return math::rad(static_cast<float>(top - 5 * i));
  }
  return math::rad(static_cast<float>(top - 5 * 18));
}

// Centre height of a sub-leaf in a layer of height h above the plane height
// z0: within the layer when the tilted leaf fits, else at mid-height.
float layer_height(state::sharedef& s, float z0, float inclination, float side, float h) {
  const float t = std::sin(inclination) * side;
  if (t < h) return (z0 + 0.25f * t) + rng::ranf(s.generator) * (h - 0.5f * t);
  return z0 + 0.5f * h;
}

// The stop of a lister that placed no sub-leaf `leaf` of polygon p; why
// follows it, when known.
[[noreturn]] void placement_stop(const char* lister, std::int32_t leaf, std::int32_t p,
                                 const std::string& why = {}) {
  fail::stop(std::string(lister) + ": no place found for sub-leaf " + std::to_string(leaf) + " of polygon " +
             std::to_string(p) + " after " + std::to_string(max_attempts) + " attempts" + why);
}

// Why the sub-leaves of polygon p found no place, and what to change: the
// clumping value `clump` where a record of "leaf_clump.in" gave one other
// than 1, a sub-leaf of side `side` (m) wider than the box o that the places
// are drawn over, or a crown beyond the 10000 m from the origin at which
// that box starts. Empty when none of these holds.
std::string no_place_cause(const state::sharedef& s, std::int32_t p, float clump, double side,
                           const outline& o) {
  const auto at = static_cast<std::size_t>(p);
  const std::int32_t record = at < s.clump_record.size() ? s.clump_record[at] : 0;
  if (record > 0 && clump != 1.0f) {
    const std::string value = ": its clumping value " + textio::shortest(clump) + " (leaf_clump.in record " +
                              std::to_string(record) + ")";
    if (clump < 1.0f)
      return value +
             " leaves its sub-leaves no place in the crown: give the polygon a larger value there, "
             "or remove the record (a value of 1)";
    return value +
           " is too large to place a sub-leaf in the crown: give the polygon a value of 1 or less there, "
           "or remove the record";
  }
  if (!std::isfinite(side) || 0.24 * side >= static_cast<double>(o.xmax - o.xmin) ||
      0.24 * side >= static_cast<double>(o.ymax - o.ymin))
    return ": its sub-leaves, of side " + three_digits(side) + " m from the leaf area index " +
           textio::shortest(s.plai[at]) + " and leaf size " + textio::shortest(s.plsize[at]) +
           " cm of its header in poly.in, are wider than the crown: give it a leaf area index of 0.9 or less";
  float xlo = o.p[1][0], ylo = o.p[1][1], xhi = xlo, yhi = ylo;
  for (std::int32_t i = 2; i <= o.nl; ++i) {
    xlo = std::min(xlo, o.p[i][0]);
    xhi = std::max(xhi, o.p[i][0]);
    ylo = std::min(ylo, o.p[i][1]);
    yhi = std::max(yhi, o.p[i][1]);
  }
  if (xlo > 10000.0f || ylo > 10000.0f || xhi < -10000.0f || yhi < -10000.0f)
    return ": the crown lies beyond 10000 m from the origin in x or y, and its sub-leaves are placed over a "
           "box "
           "that reaches from there to the crown: move the scene in poly.in nearer the origin";
  return {};
}

// A crown with texture discs as its sub-leaves are counted: leaf area
// index, the area its discs cover (m^2, times K^2 where the clumping value K
// scales it), leaf size (m), limit and pixels of leaf area; and its discs,
// accepted[1..n] (offsets, radius) with entry[1..n] their numbers in the
// table of category c.
struct clump_crown {
  double lai = 0.0;
  double covered = 0.0;
  float leaf = 0.0f;
  std::int32_t limit = 0;
  std::int64_t npix = 0;
  float clump = 1.0f;
  std::int32_t c = 0;
  std::int32_t n = 0;
  const std::array<state::point3, max_discs + 1>& accepted;
  const std::array<std::int32_t, max_discs + 1>& entry;

  // What the count takes the area of a disc times: K^2 where the clumping
  // value K scales it, else 1.
  double area_scale() const {
    return clump > 0.01f && clump <= 1.0f ? static_cast<double>(clump * clump) : 1.0;
  }

  // The sub-leaf side (m) where the discs cover `area` m^2 as the count takes it.
  double side_over(double area) const {
    if (!(area > 0.0)) return 0.0;
    const std::int32_t count = pixel_limited(leaf_count(lai * area / leaf / leaf, limit), npix, limit);
    return std::sqrt(lai * area / count);
  }

  // The sub-leaf side (m) with disc i given radius r.
  double side(std::int32_t i, double r) const {
    const double old_r = accepted[i][2];
    return side_over(covered + area_scale() * pi_d * (r * r - old_r * old_r));
  }
};

// Where the clumped sub-leaves of a disc with offsets d lie on polygon crown
// q (outline o): the distance (m) of the disc centre from the scene centre
// xvw across, and how far above or below xvw its crown's layer reaches; the
// clumping value of q spreads them K R about the centre.
struct disc_place {
  double across = 0.0;
  double up = 0.0;
  double clump = 1.0;

  // The farthest (m) from the scene centre a sub-leaf centre of the disc at
  // radius r lies.
  double farthest(double r) const { return std::hypot(across + clump * r, up); }
};

disc_place place_of(const state::sharedef& s, std::int32_t q, const outline& o, const state::point3& d) {
  const double below = static_cast<double>(o.height(o.xmin + d[0], o.ymin + d[1])) - s.xvw[2];
  return {std::hypot(static_cast<double>(o.xmin + d[0]) - s.xvw[0],
                     static_cast<double>(o.ymin + d[1]) - s.xvw[1]),
          std::max(std::fabs(below), std::fabs(below + s.ph[q])),
          s.pclump[q] > 0.0f ? static_cast<double>(s.pclump[q]) : 1.0};
}

// The largest radius r in 0..top whose farthest(r) (m), growing with r,
// lies within reach; -1 where farthest(0) does not.
template <class Farthest>
double largest_within(const Farthest& farthest, double top, float reach) {
  double lo = 0.0, hi = top;
  if (farthest(lo) > reach) return -1.0;
  // halving down to radii that a clumping value up to 1e38 makes a reach of metres
  for (int step = 0; step < 160; ++step) {
    const double mid = 0.5 * (lo + hi);
    (farthest(mid) > reach ? hi : lo) = mid;
  }
  return lo;
}

// The largest radius up to its present one that keeps the sub-leaves of
// disc i of crown k within reach (m) of the scene centre xvw, in every
// polygon crown of its category that takes the disc (their sub-leaves lie
// within K R of its centre across and up to their layer height above it, of
// the side that crown k gives them); -1 where none does.
double disc_radius_within(const state::sharedef& s, const clump_crown& k, std::int32_t i, float reach) {
  const state::point3& d = s.texture[k.c][k.entry[i]];
  std::vector<disc_place> places;
  for (std::int32_t q = 1; q < static_cast<std::int32_t>(s.fsign.size()); ++q) {
    outline o;
    if (s.fsign[q] != k.c || s.plai[q] < 0.1f || s.ilad[q] <= 0 || !read_outline(s, q, o)) continue;
    if (!on_polygon(o, o.xmin + d[0], o.ymin + d[1], o.area)) continue;
    places.push_back(place_of(s, q, o, d));
  }
  // the farthest corner of a sub-leaf of the disc at radius r
  const auto farthest = [&](double r) {
    double far = 0.0;
    for (const disc_place& at : places) far = std::max(far, at.farthest(r));
    return far + k.side(i, r) * std::sqrt(0.5);
  };
  return largest_within(farthest, d[2], reach);
}

// The largest radius X, up to that of its largest disc, at which the
// clumped sub-leaves of crown p (outline o) lie within reach (m) of the
// scene centre xvw when every disc of the crown larger than X takes radius
// X (their places as disc_radius_within takes them, of the side that the
// discs so cut give them); -1 where none does: the centre of one of its
// discs, with its layer, lies beyond.
double cap_within(const state::sharedef& s, std::int32_t p, const outline& o, const clump_crown& k,
                  float reach) {
  std::vector<disc_place> places;
  double largest = 0.0;
  for (std::int32_t i = 1; i <= k.n; ++i) {
    places.push_back(place_of(s, p, o, k.accepted[i]));
    largest = std::max(largest, static_cast<double>(k.accepted[i][2]));
  }
  // the farthest corner of a sub-leaf with every disc cut to radius x
  const auto farthest = [&](double x) {
    double far = 0.0, area = 0.0;
    for (std::int32_t i = 1; i <= k.n; ++i) {
      const double r = std::min(static_cast<double>(k.accepted[i][2]), x);
      far = std::max(far, places[static_cast<std::size_t>(i - 1)].farthest(r));
      area += k.area_scale() * pi_d * (r * r);
    }
    return far + k.side_over(area) * std::sqrt(0.5);
  };
  return largest_within(farthest, largest, reach);
}

// Why the clumped sub-leaves of crown p, one of which reaches `far` m from
// the scene centre xvw, lie beyond the `reach` m that the pictures of the
// view factors can hold, and what to change: the disc that spreads them
// farthest beyond, with the radius that keeps them within
// (disc_radius_within, rounded down to the millimetre), or, where a
// clumping value above 1 spreads them, the largest clumping value that does
// (its reach K R alone counts: above 1 it leaves the side as it is); where
// no one disc does, the sub-leaves are too wide, from discs that cover far
// more than the crown, and the discs above the radius to which cutting them
// all keeps the sub-leaves within are named with it (cap_within). Empty
// where no radius of its discs keeps them within: the centre of one of its
// discs lies beyond, or so near the reach that no radius of a millimetre or
// more does. `least` is how far from xvw the centres of its discs, with
// its layer, lie.
std::string beyond_pictures_advice(const state::sharedef& s, std::int32_t p, const outline& o,
                                   const clump_crown& k, double side, double far, double least, float reach) {
  if (least > reach) return {};
  std::int32_t over = 0;
  double most = 0.0, excess = 0.0;
  for (std::int32_t i = 1; i <= k.n; ++i) {
    const double radius = k.accepted[i][2];
    const double within = disc_radius_within(s, k, i, reach);
    if (within >= 0.0 && radius - within > excess) {
      over = i;
      most = within;
      excess = radius - within;
    }
  }
  const std::string beyond = beyond_pictures(far, reach) + ": ";
  const auto record = [&](std::int32_t i) { return s.texture_record[k.c][k.entry[i]]; };
  const auto down = [](double v) { return std::floor(v * 1000.0) / 1000.0; };  // to the millimetre
  const auto at = static_cast<std::size_t>(p);
  const std::int32_t clump_record = at < s.clump_record.size() ? s.clump_record[at] : 0;
  const bool spread = clump_record > 0 && k.clump > 1.0f;
  if (over > 0) {
    const double radius = k.accepted[over][2];
    const std::string disc =
        "texture.in record " + std::to_string(record(over)) + ": the disc of radius " +
        textio::shortest(k.accepted[over][2]) +
        (spread ? " (times the clumping value " + textio::shortest(k.clump) + " of polygon " +
                      std::to_string(p) + ", leaf_clump.in record " + std::to_string(clump_record) + ")"
                : std::string()) +
        " spreads the sub-leaves of polygon " + std::to_string(p) + " to " + beyond;
    // the reach K R that keeps them within, and what gives it
    const double kept = most * k.clump;
    if (spread && kept >= radius)
      return disc + "give polygon " + std::to_string(p) + " a clumping value of at most " +
             textio::shortest(down(kept / radius)) + " in leaf_clump.in record " +
             std::to_string(clump_record);
    if (spread && down(kept) >= 0.001)
      return disc + "give polygon " + std::to_string(p) +
             " a clumping value of 1 or less in leaf_clump.in record " + std::to_string(clump_record) +
             ", and the disc a radius of at most " + textio::shortest(down(kept)) +
             " in that record of texture.in";
    if (!spread && down(most) >= 0.001)
      return disc + "give the disc a radius of at most " + textio::shortest(down(most)) + " in that record";
  }
  // every disc above the radius that, given to each, keeps them within
  const double cap = down(cap_within(s, p, o, k, reach));
  if (cap < 0.001) return {};
  std::vector<std::int32_t> cut;
  for (std::int32_t i = 1; i <= k.n; ++i)
    if (k.accepted[i][2] > cap) cut.push_back(record(i));
  std::string records = std::to_string(cut.front());
  for (std::size_t j = 1; j < cut.size(); ++j)
    records += (j + 1 < cut.size() ? ", " : " and ") + std::to_string(cut[j]);
  const bool one = cut.size() == 1;
  return "texture.in record" + std::string(one ? " " : "s ") + records + ": the texture discs of category " +
         std::to_string(k.c) + " cover " + three_digits(k.covered / static_cast<double>(o.area)) +
         " times the area of polygon " + std::to_string(p) + ", which makes its sub-leaves " +
         three_digits(side) + " m wide, and they reach " + beyond + "give the disc" +
         (one ? " of that record" : "s of these records") + " a radius of at most " + textio::shortest(cap);
}

// What list_leaves finds of the sub-leaves that texture discs gather in
// clumps against a reach (m) from the scene centre xvw: where one reaches
// beyond it, why and what to change (beyond_pictures_advice).
struct clumps_probe {
  float reach = 0.0f;
  bool gathered = false;  // texture discs gather the crown's sub-leaves
  double least = 0.0;     // and the centres of its discs, with its layer, lie this far from xvw at most, m
  std::string advice;     // empty while every clumped sub-leaf lies within, or where no disc value keeps them
};

// Settings of the earlier listers, which differ only in these.
struct earlier_kind {
  const char* name;      // lister name for messages
  std::int32_t rows;     // list capacity
  std::int32_t pixels;   // least pixels of leaf area per sub-leaf
  std::int32_t class1;   // inclination of class 1, degrees
  std::int32_t top;      // class i stands for (top - 5i) degrees
  bool use_limit;        // count from nmaxnumleaf (else the capacity)
  std::int32_t give_up;  // failed attempts in a row that end the listing; 0: none
};

// The earlier sub-leaf listers: no texture discs or clumps, count from the
// capacity limited by pixels, fresh draws per attempt (x, y fractions, then
// for a placed sub-leaf its inclination, azimuth and height).
void earlier_lister(state::sharedef& s, const earlier_kind& kind, std::int32_t& nl, std::int32_t ics,
                    float& flen, float& fwd, std::int32_t& num_leaf, element_list& list) {
  const std::int32_t p = std::abs(ics);
  num_leaf = 0;
  if (p == 0) return;
  std::int32_t c = s.fsign[p];
  class_table pdf{};
  getpdflad(s, c, pdf);
  outline o;
  const bool ok = read_outline(s, p, o);
  nl = o.nl;
  if (!ok) return;
  const double lai_e = static_cast<double>(s.plai[p]) * std::fabs(s.pnorm[p][2]);
  const float h = s.ph[p];
  const bool disc_crown = s.ilad[p] <= 0;
  float area = o.area;
  float reach = 0.0f;  // disc crown: radius of the footprint
  if (disc_crown) {
    area = 1.57f * area;
    reach = std::fabs(s.pnorm[p][2]) * std::sqrt(area / math::pi);
  }
  const std::int32_t limit = kind.use_limit ? std::min<std::int32_t>(s.nmaxnumleaf, kind.rows) : kind.rows;
  std::int32_t n = std::max(limit, 0);
  const std::int64_t npix = leaf_pixels(s.scalea, area, lai_e);
  if (npix < static_cast<std::int64_t>(kind.pixels) * n) {
    n = static_cast<std::int32_t>(std::max<std::int64_t>(1, npix / kind.pixels));
  }
  n = std::min(n, limit);
  if (n < 1) return;
  const float side = static_cast<float>(std::sqrt(lai_e * static_cast<double>(area) / n));
  flen = side;
  fwd = side;
  const float xmid = (o.xmin + o.xmax) / 2.0f;
  const float ymid = (o.ymin + o.ymax) / 2.0f;
  if (disc_crown) {
    o.xmin = xmid - reach;
    o.xmax = xmid + reach;
    o.ymin = ymid - reach;
    o.ymax = ymid + reach;
  }
  s.iseed = p + 100000;
  rng::ranf(s.generator, s.iseed);  // reseeding; its number is not used
  std::int32_t j = 0;
  std::int64_t attempts = 0;
  std::int32_t failed = 0;
  while (j < n) {
    if (kind.give_up > 0 && failed >= kind.give_up) {
      textio::console(textio::list(textio::list::style::counted) << "wrong listing for " << p);
      break;
    }
    if (++attempts > max_attempts) placement_stop(kind.name, j + 1, p);
    const float fx = rng::ranf(s.generator);
    const float fy = rng::ranf(s.generator);
    const float xc = (o.xmin + 0.2f * side) + fx * ((o.xmax - o.xmin) - 0.4f * side);
    const float yc = (o.ymin + 0.2f * side) + fy * ((o.ymax - o.ymin) - 0.4f * side);
    bool inside = false;
    if (disc_crown) {
      const double dx = static_cast<double>(xc) - static_cast<double>(xmid);
      const double dy = static_cast<double>(yc) - static_cast<double>(ymid);
      inside = dx * dx + dy * dy <= static_cast<double>(reach) * static_cast<double>(reach);
    } else {
      inside = on_polygon(o, xc, yc, area);
    }
    if (!inside) {
      ++failed;
      continue;
    }
    failed = 0;
    const float inclination = class_inclination(pdf, rng::ranf(s.generator), kind.class1, kind.top);
    const float azimuth = 2.0f * math::pi * rng::ranf(s.generator);
    ++j;
    list[j] = {0.0f, xc, yc, layer_height(s, o.height(xc, yc), inclination, side, h), inclination, azimuth};
  }
  num_leaf = j;
}

// The sub-leaves of list_porous_leaf; with report, the count line of a
// polygon drawn alone; with a probe, the farthest of its clumped sub-leaves
// measured against the probe's reach.
void list_leaves(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                 std::int32_t& num_leaf, element_list& list, bool report, clumps_probe* probe) {
  const std::int32_t p = std::abs(ics);
  num_leaf = 0;
  if (p == 0 || s.mustgap) return;
  const double lai = s.plai[p];
  std::int32_t c = s.fsign[p];
  const float h = s.ph[p];
  const float leaf = s.plsize[p] / 100.0f;
  const bool disc_crown = s.ilad[p] <= 0;  // else a polygon crown
  const float nz = s.pnorm[p][2];
  class_table pdf{};
  getpdflad(s, c, pdf);  // also reads category 0 as 1

  // corners, box, plane, area
  outline o;
  const bool ok = read_outline(s, p, o);
  nl = o.nl;
  if (!ok) return;
  float area = o.area;
  float radius = 0.0f;
  if (disc_crown) {
    area = 1.57f * area;
    radius = std::sqrt(area / math::pi);
  }

  // texture discs on the polygon, their covered area
  std::array<state::point3, max_discs + 1> discs{};
  std::array<std::int32_t, max_discs + 1> entry{};
  double covered = 0.0;
  const std::int32_t ndisc = accept_discs(s, c, o, area, discs, entry, covered);

  // sub-leaf count
  const double lai_e = lai * static_cast<double>(std::fabs(nz));
  const std::int64_t npix = leaf_pixels(s.scalea, area, lai_e);
  const std::int32_t limit = std::min<std::int32_t>(s.nmaxnumleaf, max_elements);
  std::int32_t n = 0;
  if (ndisc >= 1) {
    const float clump = s.pclump[p];
    if (clump > 0.01f && clump <= 1.0f) covered = covered * static_cast<double>(clump * clump);
    n = leaf_count(lai * covered / leaf / leaf, limit);
  } else {
    n = leaf_count(lai_e * static_cast<double>(area) / leaf / leaf, limit);
  }
  if (report && s.polyidtodraw > 0) {
    textio::console(textio::list(textio::list::style::counted)
                    << "    >>list" << s.polyidtodraw << "using" << n << " leaves");
  }

  // a disc crown spreads over the square around its circle
  const float xmid = (o.xmin + o.xmax) / 2.0f;
  const float ymid = (o.ymin + o.ymax) / 2.0f;
  const float reach = std::fabs(nz) * radius;
  if (disc_crown) {
    o.xmin = xmid - reach;
    o.xmax = xmid + reach;
    o.ymin = ymid - reach;
    o.ymax = ymid + reach;
  }

  n = pixel_limited(n, npix, limit);
  const double side =
      ndisc >= 1 ? std::sqrt(lai * covered / n) : std::sqrt(lai_e * static_cast<double>(area) / n);
  flen = static_cast<float>(side);
  fwd = flen;

  // the four blocks of draws: inclinations, azimuths, x and y fractions
  s.iseed = p + 1000;
  rng::ranf(s.generator, s.iseed);  // reseeding; its number is not used
  std::array<float, max_elements + 1> incl_draw;
  std::array<float, max_elements + 1> azimuth;
  std::array<float, max_elements + 1> xfrac;
  std::array<float, max_elements + 1> yfrac;
  for (std::int32_t i = 1; i <= max_elements; ++i) incl_draw[i] = rng::ranf(s.generator);
  for (std::int32_t i = 1; i <= max_elements; ++i) azimuth[i] = 2.0f * math::pi * rng::ranf(s.generator);
  for (std::int32_t i = 1; i <= max_elements; ++i) xfrac[i] = rng::ranf(s.generator);
  for (std::int32_t i = 1; i <= max_elements; ++i) yfrac[i] = rng::ranf(s.generator);

  if (s.pclump[p] <= 0.0f) s.pclump[p] = 1.0f;
  const float clump = s.pclump[p];
  const bool clumped = ndisc >= 1 && !disc_crown;

  // placement
  std::int32_t j = 0;
  std::int64_t k = 0;
  std::int32_t m = 0;
  double farthest = 0.0;  // of the clumped sub-leaves' corners from the scene centre, m
  while (j < n) {
    if (++k > max_attempts)
      placement_stop("list_porous_leaf", j + 1, p, no_place_cause(s, p, clump, side, o));
    float fx = 0.0f;
    float fy = 0.0f;
    if (k <= 2998) {
      fx = clump * xfrac[k + 1];
      fy = clump * yfrac[k + 1];
    } else {
      fx = clump * rng::ranf(s.generator);
      fy = clump * rng::ranf(s.generator);
    }
    float xc = (o.xmin + 0.12f * flen) + fx * ((o.xmax - o.xmin) - 0.24f * flen);
    float yc = (o.ymin + 0.12f * flen) + fy * ((o.ymax - o.ymin) - 0.24f * flen);
    float zc = 0.0f;
    if (clumped) {
      // clumps: the attempts inside the circle of the clumping square go to the discs in turn
      const float gx = fx - clump / 2.0f;
      const float gy = fy - clump / 2.0f;
      if (!(2.0f * std::sqrt((gx * gx + gy * gy) + 1e-5f) < clump)) continue;
      m = m % ndisc + 1;
      const state::point3& d = discs[m];
      xc = (o.xmin + d[0]) + 2.0f * d[2] * gx;
      yc = (o.ymin + d[1]) + 2.0f * d[2] * gy;
      zc = rng::ranf(s.generator) * h + o.height(o.xmin + d[0], o.ymin + d[1]);
    } else if (disc_crown) {
      const double dx = static_cast<double>(xc) - static_cast<double>(xmid);
      const double dy = static_cast<double>(yc) - static_cast<double>(ymid);
      if (!(dx * dx + dy * dy <= static_cast<double>(reach) * static_cast<double>(reach))) continue;
    } else if (!on_polygon(o, xc, yc, area)) {
      continue;
    }
    const float inclination = class_inclination(pdf, incl_draw[j + 1], 88, 92);
    ++j;
    // a disc crown with discs takes its height like a crown without discs
    if (!clumped) zc = layer_height(s, o.height(xc, yc), inclination, flen, h);
    list[j] = {0.0f, xc, yc, zc, inclination, azimuth[j]};
    if (clumped && probe) {
      // the sub-leaf's farthest corner from the scene centre
      const double ex = xc - s.xvw[0], ey = yc - s.xvw[1], ez = zc - s.xvw[2];
      farthest = std::max(farthest, std::sqrt((ex * ex + ey * ey) + ez * ez) + side * std::sqrt(0.5));
    }
  }
  num_leaf = j;
  if (probe && clumped) {
    probe->gathered = true;
    for (std::int32_t i = 1; i <= ndisc; ++i)
      probe->least = std::max(probe->least, place_of(s, p, o, discs[i]).farthest(0.0));
  }
  if (probe && farthest > probe->reach)
    probe->advice =
        beyond_pictures_advice(s, p, o, {lai, covered, leaf, limit, npix, clump, c, ndisc, discs, entry},
                               side, farthest, probe->least, probe->reach);
}

// list_leaves of polygon p without its console line, the state left as it
// was found: the generator, its seed and a clumping value of 0 or below,
// which a listing sets to 1.
leaf_listing relist_leaves(state::sharedef& s, std::int32_t p, element_list& list, clumps_probe* probe) {
  const rng::uniform generator = s.generator;
  const std::int32_t seed = s.iseed;
  const float clump = s.pclump[p];
  leaf_listing listed;
  list_leaves(s, listed.nl, p, listed.flen, listed.fwd, listed.num, list, false, probe);
  s.generator = generator;
  s.iseed = seed;
  s.pclump[p] = clump;
  return listed;
}

}  // namespace

void list_porous_leaf(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                      std::int32_t& num_leaf, element_list& list) {
  listing_clock clock(s);
  list_leaves(s, nl, ics, flen, fwd, num_leaf, list, true, nullptr);
  clock.book();
}

leaf_listing check_porous_leaf(state::sharedef& s, std::int32_t p, element_list& list) {
  return relist_leaves(s, p, list, nullptr);
}

double corner_reach(const state::sharedef& s, const std::array<float, 6>& row, const leaf_listing& listed) {
  const double ex = row[1] - s.xvw[0], ey = row[2] - s.xvw[1], ez = row[3] - s.xvw[2];
  return std::sqrt((ex * ex + ey * ey) + ez * ez) +
         0.5 * std::hypot(static_cast<double>(listed.flen), static_cast<double>(listed.fwd));
}

std::string three_digits(double v) {
  std::ostringstream o;
  o << std::setprecision(3) << v;
  return o.str();
}

std::string beyond_pictures(double far, double reach) {
  return three_digits(far) + " m from the centre of the scene, beyond the " + three_digits(reach) +
         " m that the pictures of the view factors can hold";
}

reach_advice beyond_reach(state::sharedef& s, std::int32_t p, element_list& list, float reach) {
  clumps_probe probe{reach, false, 0.0, {}};
  const leaf_listing listed = relist_leaves(s, p, list, &probe);
  reach_advice r{std::move(probe.advice), probe.gathered, probe.least, 0.0};
  for (std::int32_t j = 1; j <= std::min(listed.num, max_elements); ++j)
    r.far = std::max(r.far, corner_reach(s, list[j], listed));
  return r;
}

void list_hetobj_leaf(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                      std::int32_t& num_leaf, element_list& list) {
  listing_clock clock(s);
  const std::int32_t p = std::abs(ics);
  num_leaf = 0;
  if (p == 0) return;
  outline o;
  const bool ok = read_outline(s, p, o);
  nl = o.nl;
  if (!ok) return;
  if (s.ntexture < 1 || s.polyidtodraw != 0) {
    num_leaf = 1;
    return;
  }
  const std::int32_t c = s.fsign[p] == 0 ? 1 : s.fsign[p];
  std::array<state::point3, max_discs + 1> discs{};
  std::array<std::int32_t, max_discs + 1> entry{};
  double covered = 0.0;
  const std::int32_t ndisc = accept_discs(s, c, o, o.area, discs, entry, covered);
  for (std::int32_t j = 1; j <= ndisc; ++j) {
    const float x = o.xmin + discs[j][0];
    const float y = o.ymin + discs[j][1];
    list[j] = {0.0f, x, y, o.height(x, y), 0.0f, 0.0f};
  }
  if (ndisc >= 1) {
    flen = discs[1][2];
    fwd = flen;
  }
  num_leaf = ndisc;
  clock.book();
}

void list_porous_leaf01(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                        std::int32_t& num_leaf, element_list& list) {
  static constexpr earlier_kind kind{"list_porous_leaf01", 50, 8, 90, 98, false, 50};
  earlier_lister(s, kind, nl, ics, flen, fwd, num_leaf, list);
}

void list_porous_leaf02(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                        std::int32_t& num_leaf, element_list& list) {
  static constexpr earlier_kind kind{"list_porous_leaf02", 2000, 25, 90, 95, true, 0};
  earlier_lister(s, kind, nl, ics, flen, fwd, num_leaf, list);
}

}  // namespace porous
