// Point rendering of porous objects (gap objects). Routines: `plotgapobj`, `plotgaptrunk`.

#include "raster/point_rendering.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/random.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/outline.hpp"
#include "raster/images.hpp"
#include "raster/pair_table.hpp"
#include "state/view_transform.hpp"

namespace raster {

namespace {

constexpr double pi_d = 3.1415925;             // pi of the disc covers and point angles, double
constexpr float disc_crown_enlarge = 1.571f;   // area of a disc crown over its polygon (not pi/2)
constexpr std::int32_t max_discs = 250;        // texture discs per category
constexpr std::int64_t max_misses = 10000000;  // rejected points in a row before giving up

// What both point renderers take from the polygon before drawing.
struct gap_polygon {
  std::int32_t p = 0;                               // polygon number
  porous::outline o;                                // corners, bounding box, plane, area A
  float r = 0.0f;                                   // crown radius, m
  float lai = 0.0f;                                 // L
  float h = 0.0f;                                   // layer height, m
  float fdir = 0.0f;                                // |z of the unit normal|
  std::int32_t ilad = 0;                            // crown shape: <= 0 a disc crown
  std::int32_t itot = 0;                            // texture discs inside
  std::array<state::point3, max_discs + 1> disc{};  // [k] x offset, y offset, radius of disc k = 1..itot, m
  double cover = 0.0;                        // F: covered (crown) or projected trunk area of the discs, m^2
  float xh[3] = {}, yh[3] = {}, zh[3] = {};  // view basis of the direction
};

enum class renderer { crown, trunk };

// True when the texture pattern is mirrored along an axis for a polygon
// whose box starts at lo, the pattern repeating every period: odd repeats
// are mirrored. A zero period gives no mirroring.
bool mirrored(float lo, float period) {
  const float q = lo / period;
  return std::trunc(q - std::trunc(q / 2.0f) * 2.0f) == 1.0f;
}

// The set-up both renderers share. False when nothing is to be drawn
// (polygon 0 or a plane that is vertical); nl is set once the polygon is known.
bool set_up(state::sharedef& s, renderer kind, float zen, float azim, std::int32_t ics, int& nl,
            gap_polygon& g) {
  g.p = ics < 0 ? -ics : ics;
  if (g.p < 1) return false;
  // corners, box and plane; a vertical plane has no height function
  const bool ok = porous::read_outline(s, g.p, g.o);
  nl = g.o.nl;
  if (!ok) return false;

  g.lai = s.plai[g.p];
  g.r = s.pr[g.p];
  g.h = s.ph[g.p];
  g.ilad = s.ilad[g.p];
  g.fdir = std::fabs(s.pnorm[g.p][2]);
  if (g.ilad <= 0) {
    // disc crown: the circle of 1.571 times the polygon's area
    g.o.area = disc_crown_enlarge * g.o.area;
    g.r = std::sqrt(g.o.area / math::pi);
  }

  // texture discs of the category whose centres lie inside the polygon
  const std::int32_t cat = s.fsign[g.p];
  if (s.ntexture >= 1 && s.polyidtodraw == 0 && cat >= 1 &&
      cat < static_cast<std::int32_t>(s.ntextures.size())) {
    const float tx = s.xytextures[cat][0], ty = s.xytextures[cat][1];
    const bool mx = mirrored(g.o.xmin, tx), my = mirrored(g.o.ymin, ty);
    const std::int32_t n = s.ntextures[cat] < max_discs ? s.ntextures[cat] : max_discs;
    for (std::int32_t i = 1; i <= n; ++i) {
      const state::point3& t = s.texture[cat][i];
      const float x = mx ? tx - t[0] : t[0];
      const float y = my ? ty - t[1] : t[1];
      if (x + y <= 0.0f) break;  // the disc list ends here
      const float excess = g.o.fan_area(g.o.xmin + x, g.o.ymin + y) - g.o.area;
      const bool inside =
          kind == renderer::crown ? excess <= 0.01f * g.o.area : std::fabs(excess) <= 0.05f * g.o.area;
      if (!inside) continue;
      g.disc[++g.itot] = {x, y, t[2]};
      const double rr = static_cast<double>(t[2]);
      if (kind == renderer::crown) {
        g.cover = g.cover + pi_d * rr * rr;
      } else {
        // a vertical cylinder of radius R and height h seen from zenith zen
        const double zd = static_cast<double>(zen);
        g.cover =
            g.cover + (2.0 * static_cast<double>(g.h) * rr * std::sin(zd) + pi_d * rr * rr * std::cos(zd));
      }
    }
  }

  // fixed seed of the polygon; the seeding draw is discarded
  s.iseed = g.p + 100000;
  rng::ranf(s.generator, s.iseed);
  viewing::view2(zen, azim, g.xh, g.yh, g.zh);
  return true;
}

// The point (u1, u2) of the box of outline o, in x and y; true when it lies
// on the polygon.
bool box_point(const porous::outline& o, float u1, float u2, float& x, float& y) {
  x = o.xmin + (o.xmax - o.xmin) * u1;
  y = o.ymin + (o.ymax - o.ymin) * u2;
  return std::fabs(o.fan_area(x, y) - o.area) <= 0.05f * o.area;
}

[[noreturn]] void no_point_inside(std::int32_t p) {
  fail::stop("plotgapobj: no point falls inside polygon " + std::to_string(p));
}

// A point count as an integer; negative or non-finite counts draw nothing.
std::int32_t point_count(double m) {
  if (!(m >= 0.0)) return 0;
  if (m >= 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(m);
}

// Points of a crown drawn over its whole box (no texture discs inside): its
// expected projected leaf area in pixels at scale pixels per metre, gap the
// G-function of its category toward the direction.
std::int32_t box_crown_points(const gap_polygon& g, float scale, double gap) {
  return point_count(static_cast<double>(g.fdir) * static_cast<double>(g.lai * g.o.area) *
                     static_cast<double>(scale) * static_cast<double>(scale) * gap);
}

// Where the points of one call go.
struct point_sink {
  state::sharedef& s;
  std::int32_t* pic;      // id image drawn into
  std::int16_t* pic_sub;  // sub-element image, null when it is not allocated
  std::int32_t maxpoly;   // N
  std::int64_t maxhash;   // pair-table capacity
  bool dovf;              // pair counting
  std::int32_t ics;       // drawn id

  // Reports (-ics, owner); the point renderers keep their new entries out
  // of the projection's fill counter.
  void pair(std::int32_t owner) const {
    std::int32_t counter = 0;
    pairtab::addq(s, maxpoly, maxhash, -ics, owner, 1, counter, maxpoly);
  }

  // One more point for row `row` of polygon p in crsubleaf, where it has one;
  // a row that an element beyond an earlier picture marked counts from 0.
  void tally(std::int32_t row, std::int32_t p) const {
    state::real_table& t = s.crsubleaf;
    if (t.allocated && row >= 1 && row <= t.rows && p <= t.cols) t(row, p) = std::max(t(row, p), 0.0f) + 1.0f;
  }

  // Pixel (i, j) of a point at (u, w) in screen metres; false when it falls
  // off columns 1..mxpic, rows 1..mypic.
  bool pixel_of(float u, float w, std::int32_t& i, std::int32_t& j) const {
    i = pixel_trunc(s.scalea * u + s.offa);
    j = pixel_trunc(s.scaleb * w + s.offb);
    return i >= 1 && j >= 1 && i <= s.mxpic && j <= s.mypic;
  }
};

std::int16_t* sub_image_of(state::sharedef& s) {
  return static_cast<std::size_t>(s.pic_sub.size()) == state::image_size(s.mxpic, s.mypic) ? s.pic_sub.data()
                                                                                           : nullptr;
}

}  // namespace

void plotgapobj(state::sharedef& s, float zen, float azim, int& nl, std::int32_t ics, std::int32_t& ibase,
                state::int_array& pic, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t& jarea,
                double gap, bool dovf) {
  gap_polygon g;
  if (!set_up(s, renderer::crown, zen, azim, ics, nl, g)) {
    if (g.p >= 1) jarea = 0;
    return;
  }
  jarea = 0;
  const std::int32_t p = g.p;
  const point_sink out{s, pic.data(), sub_image_of(s), maxpoly, maxhash, dovf, ics};

  // points: the expected projected leaf area in pixels
  std::int32_t m;
  if (g.itot == 0) {
    m = box_crown_points(g, s.scalea, gap);
  } else {
    m = point_count(gap * (static_cast<double>(s.scalea * s.scalea * g.lai) * g.cover));
    const float clump = s.pclump[p];
    if (clump > 0.01f && clump <= 1.0f)
      m = point_count(static_cast<double>(clump * static_cast<float>(m) * clump));
  }
  if (s.polyidtodraw > 0) {
    textio::console(textio::list() << "plotgap" << s.polyidtodraw << "using" << m << " pixels");
  }

  const float xmid = (g.o.xmin + g.o.xmax) / 2.0f, ymid = (g.o.ymin + g.o.ymax) / 2.0f;
  std::int32_t k = 0;       // disc of the point, cycling over the discs inside
  std::int64_t misses = 0;  // rejected points since the last accepted one
  for (std::int32_t n = 0; n < m;) {
    const float u1 = rng::ranf(s.generator);
    const float u2 = rng::ranf(s.generator);
    float x, y;        // the point
    float cx, cy;      // its clump centre (the point itself over the whole polygon)
    double rho = 0.0;  // its distance from the clump centre
    if (g.ilad >= 1 && g.itot > 0) {
      // clump around the next disc
      k = k % g.itot + 1;
      if (s.pclump[p] <= 0.0f) s.pclump[p] = 1.0f;
      rho = static_cast<double>(std::sqrt(u1 + 0.001f) * g.disc[k][2] * s.pclump[p]);
      const double phi = 2.0 * pi_d * static_cast<double>(u2);
      cx = g.o.xmin + g.disc[k][0];
      cy = g.o.ymin + g.disc[k][1];
      x = static_cast<float>(static_cast<double>(cx) + rho * std::cos(phi));
      y = static_cast<float>(static_cast<double>(cy) + rho * std::sin(phi));
    } else if (g.ilad >= 1) {
      // anywhere over the polygon: a point of the box, kept when inside
      const bool inside = box_point(g.o, u1, u2, x, y);
      cx = x;
      cy = y;
      if (!inside) {
        if (++misses >= max_misses) no_point_inside(p);
        continue;
      }
      misses = 0;
    } else {
      // disc crown over the circle about the box centre
      rho =
          static_cast<double>(g.fdir) * static_cast<double>(g.r) * std::sqrt(static_cast<double>(u1) + 0.001);
      const double phi = 2.0 * pi_d * static_cast<double>(u2);
      cx = xmid;
      cy = ymid;
      x = static_cast<float>(static_cast<double>(cx) + rho * std::cos(phi));
      y = static_cast<float>(static_cast<double>(cy) + rho * std::sin(phi));
    }
    ++n;

    // height, element code and table row of the point
    float z;
    std::int16_t code = 1;
    std::int32_t row = 1;
    if (g.itot > 0) {
      z = g.o.height(cx, cy);
      // cell of the 3 x 3 grid about the clump centre; a clump of radius 0 has only the middle cell
      std::int32_t col = 2, line = 2;
      if (rho != 0.0) {
        col = static_cast<std::int32_t>(1.5 * (static_cast<double>(x - cx) + rho) / rho) + 1;
        line = static_cast<std::int32_t>(1.5 * (static_cast<double>(y - cy) + rho) / rho) + 1;
        if (col > 3) col = 3;
        if (line > 3) line = 3;
      }
      code = static_cast<std::int16_t>(100 * k + 10 * col + line);
      const std::int32_t cell = 3 * col + line - 3;
      row = (cell - 1) * g.itot + k;
    } else {
      z = g.o.height(x, y);
    }
    z = z + rng::ranf(s.generator) * g.h;  // somewhere in the layer above the plane

    // pixel and depth
    const float pt[3] = {x, y, z};
    float u, w, depth;
    viewing::look3(s.xvw.data(), pt, g.xh, g.yh, g.zh, u, w, depth);
    std::int32_t i, j;
    if (!out.pixel_of(u, w, i, j)) continue;
    const std::size_t at = state::pixel(s.mxpic, i, j);

    // depth test: an empty pixel is taken, an owned one by a nearer point
    // (farther in the reverse projection); only a winning point leaves its
    // code, which is its number while a reflectance or base run draws
    const std::int32_t owner = out.pic[at];
    if (owner == 0 || (s.reverse_project ? depth < s.zbuffer[at] : depth > s.zbuffer[at])) {
      s.zbuffer[at] = depth;
      if (owner != 0 && dovf) out.pair(owner);
      out.pic[at] = ics;
      if (out.pic_sub) out.pic_sub[at] = !dovf && s.isbrf > 0 ? static_cast<std::int16_t>(n) : code;
    }
    out.tally(row, p);
    ++jarea;
  }
  ++ibase;
}

void check_gap_points(state::sharedef& s, std::int32_t p) {
  // set_up seeds the generator: the state is put back as it was
  const rng::uniform generator = s.generator;
  const std::int32_t seed = s.iseed;
  gap_polygon g;
  int nl = 0;
  // a crown drawn over the whole box of its polygon: the points that
  // plotgapobj draws first from the polygon's seed, until one falls inside.
  // A crown that draws no point in any projection passes: its count is taken
  // at the largest G-function of any direction (a mean of |cos|, at most 1,
  // with room for its rounding)
  constexpr double largest_g = 1.001;
  if (set_up(s, renderer::crown, 0.0f, 0.0f, p, nl, g) && g.ilad >= 1 && g.itot == 0 &&
      box_crown_points(g, s.scalea, largest_g) > 0) {
    for (std::int64_t misses = 1;; ++misses) {
      const float u1 = rng::ranf(s.generator);
      const float u2 = rng::ranf(s.generator);
      float x, y;
      if (box_point(g.o, u1, u2, x, y)) break;
      if (misses >= max_misses) no_point_inside(p);
    }
  }
  s.generator = generator;
  s.iseed = seed;
}

void plotgaptrunk(state::sharedef& s, float zen, float azim, int& nl, std::int32_t ics, std::int32_t& ibase,
                  state::int_array& pic, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t& jarea,
                  double /*gap*/, bool dovf) {
  gap_polygon g;
  if (!set_up(s, renderer::trunk, zen, azim, ics, nl, g)) {
    if (g.p >= 1) jarea = 0;
    return;
  }
  jarea = 0;
  const point_sink out{s, pic.data(), sub_image_of(s), maxpoly, maxhash, dovf, ics};
  if (g.itot > 0) {
    const std::int32_t m = point_count(static_cast<double>(s.scalea * s.scaleb) * g.cover / g.itot);
    if (g.ilad <= 0) {
      // disc crown: the trunks stand about the square of the crown's circle
      const double half = static_cast<double>(g.fdir) * static_cast<double>(g.r);
      const double xc = (static_cast<double>(g.o.xmin) + g.o.xmax) / 2.0,
                   yc = (static_cast<double>(g.o.ymin) + g.o.ymax) / 2.0;
      g.o.xmin = static_cast<float>(xc - half);
      g.o.ymin = static_cast<float>(yc - half);
    }
    // each trunk's section across the view
    const float psi = azim + 1.57f;
    const float cpsi = std::cos(psi), spsi = std::sin(psi);
    for (std::int32_t k = 1; k <= g.itot; ++k) {
      for (std::int32_t n = 0; n < m; ++n) {
        const float u1 = rng::ranf(s.generator);
        const float u2 = rng::ranf(s.generator);
        const float rho = (2.0f * u1 - 1.0f) * g.disc[k][2];
        const float x = (g.o.xmin + g.disc[k][0]) + rho * cpsi;
        const float y = (g.o.ymin + g.disc[k][1]) + rho * spsi;
        const float pt[3] = {x, y, g.h * u2 + g.o.height(x, y)};
        float u, w;
        viewing::look(s.xvw.data(), pt, g.xh, g.yh, u, w);
        std::int32_t i, j;
        if (!out.pixel_of(u, w, i, j)) continue;
        const std::size_t at = state::pixel(s.mxpic, i, j);
        // no depth test: the point takes the pixel, meeting its owner
        const std::int32_t owner = out.pic[at];
        if (owner != 0 && dovf) out.pair(owner);
        out.pic[at] = ics;
        if (!dovf && out.pic_sub) out.pic_sub[at] = static_cast<std::int16_t>(k);
        out.tally(k, g.p);
        ++jarea;
      }
    }
  }
  ++ibase;
}

}  // namespace raster
