// Porous attributes of every polygon: leaf area and element settings.

#include "scene/porous_attributes.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "chain/category_map.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace scene {

namespace {

using textio::list;

constexpr std::size_t texture_name_length = 70;  // characters of a block name as the warning prints it

// A porous object with a leaf size: the polygons that get sub-leaves.
bool leafy(const state::sharedef& s, std::int32_t i) {
  return !state::solid_lai(s.plai[i]) && s.plsize[i] > 0.0f;
}

// "texture.in": one block per textured category, filed under idxcat(i).
void read_textures(state::sharedef& s) {
  if (!textio::reader::exists("texture.in")) {
    s.ntexture = 0;
    s.ntextures.fill(0);
    for (auto& xy : s.xytextures) xy = {0.0f, 0.0f};
    return;
  }
  for (auto& discs : s.texture) discs.fill({0.0f, 0.0f, 0.0f});
  for (auto& records : s.texture_record) records.fill(0);

  textio::reader rd("texture.in");
  std::int32_t ntexture = 0;
  rd.read() >> ntexture;
  inrange::count(inrange::at(rd), ntexture, 0, texture_categories, "the number of textured categories");
  for (std::int32_t i = 1; i <= ntexture; ++i) {
    const std::int32_t q = catmap::filed_category(std::span<const std::int32_t>(s.idxcat).subspan(1), i,
                                                  texture_categories, "texture.in");
    std::string name;
    rd.read().name(name, texture_name_length);
    std::int32_t n = 0;
    float fx = 0.0f, fy = 0.0f;
    rd.read() >> n >> fx >> fy;
    inrange::count_at_least(inrange::at(rd), n, 0, "the disc count");
    // the texture area divides the disc cover of every polygon of the category
    if (n > 0) {
      inrange::above(inrange::at(rd), fx, 0.0f, "the texture area's x size");
      inrange::above(inrange::at(rd), fy, 0.0f, "the texture area's y size");
    }
    s.ntextures[q] = static_cast<std::int16_t>(std::clamp(n, 0, max_discs));
    s.xytextures[q] = {fx, fy};
    for (std::int32_t j = 1; j <= n; ++j) {
      float x = 0.0f, y = 0.0f, r = 0.0f;
      rd.read() >> x >> y >> r;
      inrange::finite(inrange::at(rd), x, "the disc's x offset");
      inrange::finite(inrange::at(rd), y, "the disc's y offset");
      inrange::at_least(inrange::at(rd), r, 0.0f, "the disc radius");
      if (j <= max_discs) {
        s.texture[q][j] = {x, y, r};
        s.texture_record[q][j] = static_cast<std::int32_t>(rd.record_no());
      } else {
        // a disc beyond the table is read and dropped
        textio::console(list() << "     >>WARNING:tree numbers > 250 for"
                               << textio::padded(name, texture_name_length));
      }
    }
  }
  s.ntexture = static_cast<std::int16_t>(ntexture);
}

// "leaf_clump.in": pairs of polygon number and clumping value up to the end
// of the file; blank records after the last pair end it as well.
// The record that gave each value is kept for the stops that it leads to.
void read_clumping(state::sharedef& s, std::int32_t npoly) {
  s.clump_record.clear();
  if (!textio::reader::exists("leaf_clump.in")) return;
  s.clump_record.assign(static_cast<std::size_t>(npoly) + 1, 0);
  textio::reader rd("leaf_clump.in");
  while (!rd.only_blank_left()) {
    std::int32_t i = 0;
    float v = 0.0f;
    rd.read() >> i >> v;
    if (i < 1 || i > npoly) continue;
    // any finite value; one at most 0 stands for 1 in a porous object (below)
    inrange::finite(inrange::at(rd), v, "the clumping value");
    s.pclump[i] = v;
    s.clump_record[static_cast<std::size_t>(i)] = rd.record_no();
  }
}

}  // namespace

float leaf_area(const state::sharedef& s, std::int32_t i) {
  const std::int32_t q = s.fsign[i];
  const float nz = std::fabs(s.pnorm[i][2]);
  if (q < 1 || q > texture_categories || s.ntextures[q] <= 0) return s.psize[i] * s.plai[i] * nz;

  // heterogeneous object: only the disc cover of the texture area carries leaves
  float cover = 0.0f;
  for (std::int32_t j = 1; j <= s.ntextures[q]; ++j) {
    const float r = s.texture[q][j][2] * s.pclump[i];
    cover = cover + 3.14f * (r * r);
  }
  const float area = s.xytextures[q][0] * s.xytextures[q][1];
  if (area == 0.0f)
    fail::stop("texture.in: category " + std::to_string(q) + " has discs but a texture area of 0");
  return cover * s.psize[i] * s.plai[i] * nz / area;
}

float subleaf_estimate(const state::sharedef& s, std::int32_t i, float a) {
  // pixels of one sub-leaf of the object's leaf size (cm), at least 12
  float pixels = 1e-4f * (a * s.plsize[i] * s.plsize[i] * a);
  if (pixels < 12.0f) pixels = 12.0f;
  return a * a * leaf_area(s, i) / pixels;
}

std::int16_t subleaf_limit(const state::sharedef& s, std::int32_t npoly, float a) {
  float most = static_cast<float>(state::first_subleaf_limit);
  for (std::int32_t i = 1; i <= npoly; ++i)
    if (leafy(s, i)) {
      const float estimate = subleaf_estimate(s, i, a);
      if (!std::isnan(estimate)) most = std::max(estimate, most);
    }
  // the limit holds whatever the size of the estimate, also beyond 16 bits
  return most > static_cast<float>(max_subleaves) ? max_subleaves : static_cast<std::int16_t>(most);
}

void porous_attributes(state::sharedef& s, std::int32_t npoly, float a, const std::array<float, 4>& smin,
                       const std::array<float, 4>& smax) {
  textio::say("    >>reading texture.in and leaf_clump.in for HETOBJ");
  read_textures(s);
  read_clumping(s, npoly);

  // leaf areas of porous objects and horizontal projections of the rest
  float f0 = 0.0f;
  for (std::int32_t i = 1; i <= npoly; ++i) {
    if (leafy(s, i)) {
      // no clumping value, or one at most 0: 1, in the leaf area as in every
      // step that draws the object (a negative value squared would count)
      if (s.pclump[i] <= 0.0f) s.pclump[i] = 1.0f;
      f0 = f0 + leaf_area(s, i);
      // infinite over infinite: a leaf area index and leaf size beyond any scene
      if (std::isnan(subleaf_estimate(s, i, a)))
        fail::stop("poly.in: polygon " + std::to_string(i) +
                   " has no finite sub-leaf count (leaf area index " + textio::shortest(s.plai[i]) +
                   ", leaf size " + textio::shortest(s.plsize[i]) + " cm)");
    } else {
      f0 = f0 + std::fabs(s.pnorm[i][2]) * s.psize[i];
    }
  }
  s.nmaxnumleaf = subleaf_limit(s, npoly, a);

  const float pai = f0 / (smax[1] - smin[1]) / (smax[0] - smin[0]) - 1.0f;
  textio::console(list() << "    >>PAI = " << pai << "m2*m-2");
  textio::console(list() << "    >>Max number of sub-leafs = " << static_cast<std::int32_t>(s.nmaxnumleaf));

  // smallest sub-leaf side (m) when each object's leaf area is shared by
  // nmaxnumleaf sub-leaves of at least 12 pixels, and smallest leaf size (cm)
  const float nmax = static_cast<float>(s.nmaxnumleaf);
  float side = 1000.0f;
  float size = 1000.0f;
  for (std::int32_t i = 1; i <= npoly; ++i) {
    if (!leafy(s, i)) continue;
    const float leaf = leaf_area(s, i);
    const float pixels = leaf / nmax * a * a;
    side = std::min(side, pixels < 12.0f ? 3.4641016f / a : std::sqrt(leaf / nmax));
    size = std::min(size, s.plsize[i]);
  }
  const float side_cm = 100.0f * side;
  if (side_cm > size + 0.1f)
    textio::console(list() << "    >>Min Sub-Leaf size=" << side_cm << "cm > defined" << size << "cm");
  else
    textio::console(list() << "    >>ok.Min Sub-Leaf size is set to be " << side_cm << " cm");
}

}  // namespace scene
