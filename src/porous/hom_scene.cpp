// The hom mode: a heterogeneous scene turned into a scene of plain porous
// squares, one per texture disc inside a crown, with the trunk objects as
// solid faces and the solid polygons copied or cut into 1 m squares (and
// strips of the width that remains).
//
// Routines: `het2hom`, `getpolyinfo`.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "foundation/textio.hpp"
#include "porous/derived_scene_io.hpp"
#include "porous/derived_scenes.hpp"
#include "porous/elements.hpp"

namespace porous {

namespace {

using namespace scene_io;

constexpr const char* scene_name = "poly_HOM.in";
constexpr std::int32_t examined_discs = 50;  // texture entries examined per crown
constexpr double pi_d = 3.1415925;           // the kernel's pi, in double precision
constexpr const char* radius_field = "pr";   // the field of a disc square that holds its radius

textio::list flist() { return textio::list(textio::list::style::counted); }

enum class kind { solid, trunk, crown, unwritten };

// Kind of polygon p in the estimating pass, from the shared attributes: a
// leaf area index above 0, however small, is porous, as in the writing pass
// (so every trunk object that the scene gets faces for has its "LAD.out" record).
kind estimating_kind(const state::sharedef& s, std::int32_t p) {
  if (state::solid_lai(s.plai[p]) || s.ph[p] <= 1e-5f) return kind::solid;
  if (s.plai[p] < 0.1f) return kind::trunk;
  return kind::crown;
}

// Kind of a polygon in the writing pass, from its header as read. The
// bounds differ from the estimating pass on purpose: a porous polygon with
// plai exactly 0.1 or from 0.9 up (rough soil too) is counted there but
// not written. Solid or porous is told by the leaf area index as every
// other step holds it, in single precision (1e-50 is 0 there).
kind writing_kind(const source_header& h) {
  if (state::solid_lai(static_cast<float>(h.plai)) || h.ph <= 0.0f) return kind::solid;
  if (h.plai < static_cast<double>(0.1f)) return kind::trunk;
  if (static_cast<double>(0.1f) < h.plai && h.plai < static_cast<double>(0.9f)) return kind::crown;
  return kind::unwritten;
}

// Texture entry d lies inside the polygon: its offsets sum above 0 and the
// fan of triangles from its centre around the outline adds up to the area
// within 5 %.
bool disc_inside(const outline& o, const state::point3& d) {
  if (!(d[0] + d[1] > 0.0f)) return false;
  const float sum = o.fan_area(o.xmin + d[0], o.ymin + d[1]);
  return std::fabs(sum - o.area) <= 0.05f * o.area;
}

// Calls f(outline, disc, i) for each of the first 50 texture entries i of
// polygon p's category that lie inside it. A vertical crown has no plane to
// hold a disc centre and lists none; a category outside the texture table none.
template <class F>
void for_discs_inside(const state::sharedef& s, std::int32_t p, F&& f) {
  outline o;
  if (getpolyinfo(s, p, o) != 0.0f) return;
  const std::int32_t c = s.fsign[p];
  if (c < 1 || c > 100) return;
  for (std::int32_t i = 1; i <= examined_discs; ++i) {
    const state::point3& d = s.texture[c][i];
    if (disc_inside(o, d)) f(o, d, i);
  }
}

// Trunk faces of polygon p.
listed trunk_faces(state::sharedef& s, std::int32_t p, element_list& list) {
  listed e;
  std::int32_t nl = 0;
  list_porous_trunk(s, nl, p, e.flen, e.fwd, e.count, list);
  return e;
}

// Estimate of a solid polygon: 1 for a small one, else its horizontal
// projection truncated, held within 32 bits so that the sum stays in 64.
std::int64_t solid_estimate(const state::sharedef& s, std::int32_t p) {
  if (s.psize[p] < 1.0f) return 1;
  const float v = std::fabs(s.pnorm[p][2]) * s.psize[p];
  constexpr float cap = 2147483647.0f;
  return v < cap ? static_cast<std::int64_t>(v) : std::numeric_limits<std::int32_t>::max();
}

// The pieces of one side of a bounding box, from its lower end: whole
// metres, then, when more than 1 mm remains, one strip of the remaining
// width, so that the pieces cover the side; a side shorter than 1 m is one
// piece of its own width, a side without extent none. The count is held
// within 32 bits.
struct side_pieces {
  float lo = 0.0f, hi = 0.0f;  // ends of the side, m
  std::int64_t whole = 0;      // pieces of 1 m
  std::int64_t count = 0;      // the whole metres and the strip
  // Lower and upper edge of piece i (0-based); the last one ends at hi.
  float start(std::int64_t i) const { return lo + static_cast<float>(i); }
  float end(std::int64_t i) const { return i < whole ? start(i) + 1.0f : hi; }
};

side_pieces pieces_along(float lo, float hi) {
  side_pieces p{lo, hi, 0, 0};
  const float extent = hi - lo;
  if (!(extent > 0.0f)) return p;
  if (!(extent < 2147483647.0f)) {
    p.whole = p.count = std::int64_t{1} << 31;
    return p;
  }
  p.whole = static_cast<std::int64_t>(std::trunc(extent));
  const float rest = extent - static_cast<float>(p.whole);
  p.count = p.whole == 0 || rest > 0.001f ? p.whole + 1 : p.whole;
  return p;
}

// Header of a square porous polygon made from a texture disc:
// (i2,i2,6(1x,F7.4),1x,F7.4,i2,4(1x,F7.4),i12)
header_record disc_header(const source_header& h, float radius, std::int32_t source) {
  static constexpr std::array<const char*, 6> optic_names{"rho1", "tau1", "rho2", "tau2", "rho3", "tau3"};
  header_record r;
  r.i(4, 2, "vertex count").i(0, 2, "visibility");
  for (std::size_t k = 0; k < 6; ++k) r.blank().f(h.optics[k], 7, 4, optic_names[k]);
  r.blank().f(h.plai, 7, 4, "plai");
  r.i(0, 2, "ilad");
  r.blank().f(radius, 7, 4, radius_field);
  r.blank().f(h.ph, 7, 4, "ph");
  r.blank().f(h.plsize, 7, 4, "plsize");
  r.blank().f(h.plthick, 7, 4, "plthick");
  r.i(source, 12, "label");
  return r;
}

// A large solid polygon cut into the squares that tile its bounding box
// (1 m squares from its lower corner, strips of the remaining width along
// its upper sides), counterclockwise seen from above, on its plane. The
// pieces cover the whole box whatever the outline (half of them lie outside
// a right triangle); runs rely on the tiling as it is.
void tile(const outline& o, const source_header& h, std::int32_t p, scene_sink& out) {
  const side_pieces px = pieces_along(o.xmin, o.xmax);
  const side_pieces py = pieces_along(o.ymin, o.ymax);
  const std::int64_t nx = px.count;
  const std::int64_t ny = py.count;
  if (nx < 1 || ny < 1) return;
  if (!out.writing()) {
    // every piece has the same header but for its label
    out.header(solid_header(h, 4, 0, out.next()), h, p);
    out.more(nx * ny - 1);
    return;
  }
  for (std::int64_t ix = 0; ix < nx; ++ix) {
    for (std::int64_t iy = 0; iy < ny; ++iy) {
      const float x0 = px.start(ix);
      const float y0 = py.start(iy);
      const float x1 = px.end(ix);
      const float y1 = py.end(iy);
      out.header(solid_header(h, 4, 0, out.next()), h, p);
      out.vertex({x0, y0, o.height(x0, y0)});
      out.vertex({x1, y0, o.height(x1, y0)});
      out.vertex({x1, y1, o.height(x1, y1)});
      out.vertex({x0, y1, o.height(x0, y1)});
    }
  }
}

// A clumping value from "leaf_clump.in" scales the disc radii of polygon p.
bool clumped(const state::sharedef& s, std::int32_t p) { return s.pclump[p] > 0.0f && s.pclump[p] != 1.0f; }

// The record of "leaf_clump.in" that gave polygon p its clumping value, 0 none.
std::int32_t clump_record(const state::sharedef& s, std::int32_t p) {
  const auto k = static_cast<std::size_t>(p);
  return k < s.clump_record.size() ? s.clump_record[k] : 0;
}

// v rounded down to four significant digits.
float four_digits_below(double v) {
  if (!(v > 0.0) || !std::isfinite(v)) return static_cast<float>(v);
  const double unit = std::pow(10.0, std::floor(std::log10(v)) - 3.0);
  return static_cast<float>(std::floor(v / unit) * unit);
}

// Stops the run on the radius of the square for disc i of crown p, which
// its field cannot hold: it names the record of "texture.in" that holds the
// disc radius and, where a clumping value scaled it, the record of
// "leaf_clump.in" that gave it, with the largest clumping value that keeps
// every square of the crown within the field.
[[noreturn]] void refuse_radius(const state::sharedef& s, std::int32_t p, std::int32_t i,
                                const field_fault& f, const scene_sink& out) {
  const std::int32_t c = s.fsign[p];
  const float r = s.texture[c][i][2];
  const std::string disc = "texture.in record " + std::to_string(s.texture_record[c][i]);
  if (!clumped(s, p))
    out.refuse(
        disc + ", the radius " + textio::shortest(r) + " of a disc inside polygon " + std::to_string(p), f,
        "write a radius of at most " + f.most + " in that record");
  float widest = 0.0f;
  for_discs_inside(
      s, p, [&](const outline&, const state::point3& d, std::int32_t) { widest = std::max(widest, d[2]); });
  const float clump_most = four_digits_below(std::stod(f.most) / static_cast<double>(widest));
  out.refuse("leaf_clump.in record " + std::to_string(clump_record(s, p)) + ", the clumping value " +
                 textio::shortest(s.pclump[p]) + " of polygon " + std::to_string(p) + ", times the radius " +
                 textio::shortest(r) + " of " + disc,
             f,
             "give polygon " + std::to_string(p) + " a clumping value of at most " +
                 textio::shortest(clump_most) + " in leaf_clump.in");
}

// One square porous polygon per texture disc inside crown p, inscribed in
// the disc (radius scaled by the clumping value when that is above 0),
// horizontal at the plane height of the disc centre.
void disc_squares(const state::sharedef& s, std::int32_t p, const source_header& h, scene_sink& out) {
  const float clump = s.pclump[p];
  for_discs_inside(s, p, [&](const outline& o, const state::point3& d, std::int32_t i) {
    const float radius = clump > 0.0f ? d[2] * clump : d[2];
    const header_record square = disc_header(h, radius, p);
    if (square.fault() && square.fault()->field == radius_field) refuse_radius(s, p, i, *square.fault(), out);
    out.header(square, h, p);
    out.layer(h.ph);
    const float cx = o.xmin + d[0];
    const float cy = o.ymin + d[1];
    const float cz = o.height(cx, cy);
    for (std::int32_t k = 1; k <= 4; ++k) {
      const double t = pi_d * k / 2.0 - pi_d / 4.0;  // 45, 135, 225, 315 degrees
      out.vertex(
          {static_cast<float>(cx + radius * std::cos(t)), static_cast<float>(cy + radius * std::sin(t)), cz});
    }
  });
}

// The writing pass over the polygons of "poly.in" (rd stands after record
// 3), classified by their headers as read; sizes the scene when out has no
// file, writes it otherwise.
void writing_pass(state::sharedef& s, textio::reader& rd, std::int32_t n, scene_sink& out,
                  element_list& list) {
  for (std::int32_t p = 1; p <= n; ++p) {
    const source_header h = read_header(rd);
    switch (writing_kind(h)) {
      case kind::solid: {
        outline o;
        // a vertical large polygon has no plane for its squares: copied as a small one
        const bool large = s.psize[p] >= 1.0f && getpolyinfo(s, p, o) == 0.0f;
        if (large) {
          tile(o, h, p, out);
          skip_vertices(rd, h.nl);
        } else {
          out.header(solid_header(h, h.nl, h.ivis, out.next()), h, p);
          for (std::int32_t v = 0; v < h.nl; ++v) out.vertex(read_vertex(rd));
        }
        break;
      }
      case kind::trunk:
        skip_vertices(rd, h.nl);
        put_elements(out, h, p, true, list, trunk_faces(s, p, list));
        break;
      case kind::crown:
        skip_vertices(rd, h.nl);
        disc_squares(s, p, h, out);
        break;
      case kind::unwritten:
        skip_vertices(rd, h.nl);
        break;
    }
    out.check_box(s, p, h);
  }
}

}  // namespace

float getpolyinfo(const state::sharedef& s, std::int32_t ipoly, outline& o) {
  o = outline{};
  return read_outline(s, ipoly, o) ? 0.0f : -1.0f;
}

void het2hom(state::sharedef& s, std::int32_t npoly) {
  if (s.ntexture < 1) return;
  auto list = std::make_unique<element_list>();

  // Record 3 precedes the polygons: the writing pass runs once without a
  // file to count them and check every header field, before any file is
  // written, so that a run that stops on its inputs leaves "LAD.out" and the
  // scene as they were.
  std::int64_t count = 0;
  {
    textio::reader rd("poly.in");
    const scene_head head = read_head(rd, npoly);
    scene_sink sizing(scene_name, nullptr);
    writing_pass(s, rd, head.n, sizing, *list);
    count = sizing.count();
  }

  // Estimating pass on the shared attributes, writing "LAD.out".
  {
    whole_file lad("LAD.out");
    textio::reader rd("poly.in");
    const scene_head head = read_head(rd, npoly);
    textio::console(flist() << "number of polygons will be " << head.n);
    std::int64_t estimate = 0;
    for (std::int32_t p = 1; p <= head.n; ++p) {
      switch (estimating_kind(s, p)) {
        case kind::solid:
          estimate += solid_estimate(s, p);
          break;
        case kind::trunk: {
          const listed e = trunk_faces(s, p, *list);
          estimate += e.count;
          lad.out().record(lad_record(*list, e.count));
          break;
        }
        case kind::crown:
          for_discs_inside(s, p, [&](const outline&, const state::point3&, std::int32_t) { ++estimate; });
          break;
        case kind::unwritten:
          break;
      }
    }
    lad.commit();
    textio::console(flist() << "estimated polygon number is " << estimate);
  }

  textio::reader rd("poly.in");
  const scene_head head = read_head(rd, npoly);
  whole_file scene(scene_name);
  scene.out().record(textio::list() << head.dx);
  scene.out().record(textio::list() << head.dy);
  scene.out().record(textio::fixed().I(count, 15));  // (i15)
  scene_sink out(scene_name, &scene.out());
  writing_pass(s, rd, head.n, out, *list);
  scene.commit();
  textio::console(flist() << "created polygon number is " << out.count());
}

}  // namespace porous
