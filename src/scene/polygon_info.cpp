// Polygon information: areas, categories and pixel counts of every polygon. Routines: `polyinfo`.

#include "scene/polygon_info.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "chain/category_map.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/rounding.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "raster/images.hpp"
#include "raster/solid_scan.hpp"
#include "scene/pixel_mapping.hpp"
#include "state/view_transform.hpp"

namespace scene {

namespace {

using textio::list;
using textio::say;

// Vertex pixels beyond this magnitude lie far off any picture; holding them
// there keeps the integer conversion defined.
constexpr float far_pixel = 1073741824.0f;  // 2^30

std::int32_t vertex_pixel(float x) {
  if (x >= far_pixel) return static_cast<std::int32_t>(far_pixel);
  if (x <= -far_pixel) return -static_cast<std::int32_t>(far_pixel);
  return rnd::nint(x);
}

// Truncated pixel area |0.5 s|, held at the largest 32-bit value beyond it.
std::int32_t area_pixels(float s) {
  const float h = std::fabs(0.5f * s);
  if (!(h < 2147483648.0f)) return h > 0.0f ? std::numeric_limits<std::int32_t>::max() : 0;
  return static_cast<std::int32_t>(h);
}

// The soil height limit: the leading value of "soilhigh.in", or the default.
float soil_limit() {
  if (!textio::reader::exists("soilhigh.in")) {
    say("default soil high limit = 0.001");
    return default_soil_limit;
  }
  say("read from FILE soilhigh.in");
  textio::reader rd("soilhigh.in");
  float limit = 0.0f;
  rd.read() >> limit;
  inrange::finite(inrange::at(rd), limit, "the soil height limit");
  return limit;
}

// Positions in "cat.rt" of the categories whose name begins with name, with
// their report line when there are any.
std::vector<int> named_categories(const catmap::map& map, const std::string& name) {
  const std::vector<int> order = catmap::getcat(map, name);
  if (!order.empty()) {
    list l;
    l << "no. of " + name + " cat & the order:" << static_cast<std::int32_t>(order.size());
    for (int m : order) l << static_cast<std::int32_t>(m);
    textio::console(l);
  }
  return order;
}

// "bad cat", and the line after it, for polygon i, whose category cat lies
// outside the blocks that "optics.in" record 1 counts, or has no block of
// them (catmap::block_of): record 1 does not list it, or lists it first
// beyond those blocks.
[[noreturn]] void bad_category(std::span<const std::int32_t> listed, std::int32_t blocks, std::int32_t i,
                               std::int32_t cat) {
  const std::string polygon = "cat.rt: polygon " + std::to_string(i) + " is of category " + std::to_string(cat);
  const bool numbered_within = cat >= 1 && cat <= blocks;
  const auto entry = std::find(listed.begin(), listed.end(), cat);
  if (numbered_within && entry == listed.end())
    fail::stop("bad cat\n" + polygon + ", which record 1 of cat.rt does not list, so that no block of " +
               "optics.in is filed under it: " + catmap::unlisted_remedy(listed, cat, i));
  // a category numbered within the blocks is filed under a block beyond them
  const std::string filed =
      numbered_within ? ", filed under block " + std::to_string(entry - listed.begin() + 1) + " (cat.rt record 1)"
                      : std::string();
  fail::stop("bad cat\n" + polygon + filed + ", more than the " + std::to_string(blocks) +
             (blocks == 1 ? " block" : " blocks") +
             " that optics.in record 1 counts: give optics.in one block for each category of cat.rt, in the "
             "order of optics.cat, or correct the polygon's category in cat.rt");
}

// Pixel count of one polygon drawn face-on through the rasteriser with id 0:
// corners xp, yp in real pixel coordinates, its edge codes and corner
// counts; ibase is the pass's marker. The pixel area comes from the
// unrounded corners; a polygon below one pixel of area is not drawn.
std::int32_t footprint(state::sharedef& s, const std::array<float, 4>& xp, const std::array<float, 4>& yp,
                       int nl, const std::int32_t* codes, const std::array<std::int32_t, 4>& vcount,
                       std::int32_t& ibase) {
  // pixel area from the unrounded corners (shoelace, corner nl + 1 = corner 1)
  float sum = 0.0f;
  for (int i = 0; i < nl; ++i) {
    const int k = i + 1 < nl ? i + 1 : 0;
    sum = sum + (xp[k] - xp[i]) * (yp[i] + yp[k]);
  }
  std::int32_t ifarea1 = area_pixels(sum);
  if (ifarea1 <= 0) return 0;  // below one pixel: not drawn

  raster::pol_t pol{};
  for (int i = 0; i < nl; ++i) pol[i] = {vertex_pixel(xp[i]), vertex_pixel(yp[i])};
  std::int32_t jarea = 0;
  bool outside = false;
  raster::pf00new_footprint(raster::images_of(s, s.pic), pol, nl, ibase, jarea, vcount, codes, outside,
                            ifarea1);
  return jarea;
}

}  // namespace

void polyinfo(state::sharedef& s, std::int32_t jjc, float radius, float& a, float& b, float& c, float& d) {
  const float fsoilhigh = soil_limit();

  // soil categories first, then leaf categories
  const catmap::map map = catmap::read(true, jjc);
  const std::vector<int> soil = named_categories(map, "soil");
  const std::vector<int> leaf = named_categories(map, "leaf");

  // per category: footprint pixels (64-bit: a deep canopy sums many images) and
  // areas; room for every category number of "cat.rt" (a category filed under a
  // block of "optics.in" may be numbered beyond maxcat)
  const std::size_t ncat = static_cast<std::size_t>(catmap::max_categories) + 1;
  std::vector<std::int64_t> icat(ncat, 0);
  std::vector<float> xicat(ncat, 0.0f);
  const std::span<const std::int32_t> listed = map.listed;  // the category of each optics.cat entry

  mapping_override(a, b, c, d, radius);

  // the pass starts from a clear picture, with edge markers no earlier pass used
  std::fill(s.pic.begin(), s.pic.end(), 0);
  std::int32_t ibase = 1;
  const raster::pad_pass pass(s, ibase);

  // origin of the face-on frames: the scene centre at the height of the highest corner
  float ztop = -std::numeric_limits<float>::max();
  for (std::int32_t i = 1; i <= jjc; ++i) {
    const std::int32_t nl = s.nlist[s.ind[i]];
    const std::int32_t j0 = s.ind[i] - nl;
    for (std::int32_t l = 1; l <= nl; ++l) {
      const float z = s.za[s.zpoint[j0 + l]][2];
      if (z > ztop) ztop = z;
    }
  }
  const state::point3 xlc{s.xvw[0], s.xvw[1], ztop};

  say("  >>Computing centers, normals and sizes...");
  const float npad = static_cast<float>(s.npad);
  for (std::int32_t i = 1; i <= jjc; ++i) {
    // the per-category tables hold categories 1..maxcat, and every category
    // has its block of "optics.in", but category 1, which takes the optical
    // values of the last polygon header without one
    const std::int32_t cat = s.fsign[i];
    if (cat < 1 || cat > s.maxcat || (cat != 1 && catmap::block_of(listed, s.maxcat, cat) == 0))
      bad_category(listed, s.maxcat, i, cat);
    const std::int32_t nl = s.nlist[s.ind[i]];
    if (nl != 3 && nl != 4) {
      textio::console(list() << "  >>Omitted Polygon " << i);
      continue;
    }
    const std::int32_t j0 = s.ind[i] - nl;
    auto corner = [&](int l) -> const float* { return s.za[s.zpoint[j0 + l]].data(); };

    // area
    const float area = nl == 3 ? math::triarea(corner(1), corner(2), corner(3))
                               : math::quarea(corner(1), corner(2), corner(3), corner(4));
    s.psize[i] = area;
    xicat[cat] += area;

    // unit normal from the first three corners (a zero vector stays zero)
    float u[3], v[3], n[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = corner(2)[k] - corner(1)[k];
      v[k] = corner(3)[k] - corner(1)[k];
    }
    math::cross(n, u, v);
    math::anorm(n);
    s.pnorm[i] = {n[0], n[1], n[2]};

    // face-on frame in the polygon's plane
    float e1[3] = {u[0], u[1], u[2]}, e2[3];
    math::anorm(e1);
    math::cross(e2, e1, n);

    // corners in the frame, in pixels; centre sums
    std::array<float, 4> xp{}, yp{};
    std::array<std::int32_t, 4> vcount{};
    float csum[3] = {0.0f, 0.0f, 0.0f};
    float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
    for (int l = 1; l <= nl; ++l) {
      vcount[l - 1] = s.vertexcount[s.zpoint[j0 + l]];
      const float* p = corner(l);
      for (int k = 0; k < 3; ++k) csum[k] = csum[k] + p[k];
      float xx = 0.0f, yy = 0.0f;
      viewing::look(xlc.data(), p, e1, e2, xx, yy);
      xp[l - 1] = a * xx + b;
      yp[l - 1] = c * yy + d;
      if (l == 1) {
        xmin = xmax = xp[0];
        ymin = ymax = yp[0];
      } else {
        if (xp[l - 1] < xmin) xmin = xp[l - 1];
        if (xp[l - 1] > xmax) xmax = xp[l - 1];
        if (yp[l - 1] < ymin) ymin = yp[l - 1];
        if (yp[l - 1] > ymax) ymax = yp[l - 1];
      }
    }

    // spans at least as wide as the edge work image are reported; drawing goes on
    if (xmax - xmin >= npad) textio::console(list() << "    >>poly # " << i << " has x span " << xmax - xmin);
    if (ymax - ymin >= npad) textio::console(list() << "    >>poly # " << i << " has y span " << ymax - ymin);

    // centre the footprint in the picture
    const float shx = 0.5f * static_cast<float>(s.mxpic) - 0.5f * (xmax + xmin);
    const float shy = 0.5f * static_cast<float>(s.mypic) - 0.5f * (ymax + ymin);
    for (int l = 0; l < nl; ++l) {
      xp[l] = xp[l] + shx;
      yp[l] = yp[l] + shy;
    }

    const std::int32_t jarea = footprint(s, xp, yp, nl, raster::edge_codes(s, j0), vcount, ibase);
    if (jarea == 0) {
      // no pixel: the polygon drops out of every later projection
      s.nlist[s.ind[i]] = 2;
      s.pnorm[i] = {1.0f, 0.0f, 0.0f};
    } else {
      icat[cat] += jarea;
    }

    const float fnl = static_cast<float>(nl);
    s.pcenter[i] = {csum[0] / fnl, csum[1] / fnl, csum[2] / fnl};
    s.soilhigh[i] = s.pcenter[i][2] <= fsoilhigh ? 1 : 0;
  }

  // leaf area index: leaf footprint and area per soil footprint and area
  std::int64_t ibkg = 0;
  float xbkg = 0.0f;
  for (int m : soil) {
    ibkg += icat[m];
    xbkg += xicat[m];
  }
  if (ibkg > 0) {
    for (int m : leaf) {
      const float pixel_lai = static_cast<float>(icat[m]) / static_cast<float>(ibkg);
      const float real_lai = xicat[m] / xbkg;
      textio::console(list() << "  >>pixel & real LAI is " << static_cast<std::int32_t>(m) << pixel_lai
                             << real_lai);
    }
  } else {
    say("  >>leaf area index is undefined");
  }

  // leaf-angle and height statistics are not gathered in this version
  say("  >>LAD cannot be computed at this time.");
  say("  >>XLAD cannot be computed at this time.");
}

}  // namespace scene
