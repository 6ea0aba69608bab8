// Older view routines that no program calls: a grid of directions over the
// whole sphere in zenith rings (aprep) and a triangle mesh over it laid on a
// flat disc (trinit), the inverse of the projection for a point of known
// height (look_back), the two angles under which a point is seen (look1), and
// an eye-point view basis (view). Single precision; vectors are 3 floats.
// The view basis follows the live one: zh points toward the viewer, xh is
// horizontal, yh = zh x xh.
//
// Routines: `aprep`, `trinit`, `look_back`, `look1`, `view`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace legacy {

inline constexpr float grid_pi = 3.1415927f;  // pi of the direction grid and of look1

// Directions over the whole sphere in nr zenith rings dph apart. Ring
// entries are numbered 1..nr (element 0 unused; mt[0] = 0).
struct ring_grid {
  std::int32_t nr = 0;           // number of rings (14)
  float dph = 0.0f;              // zenith step between rings, pi / 13, radians
  std::vector<std::int32_t> mm;  // [i] directions on ring i (1 at each pole)
  std::vector<std::int32_t> mt;  // [i] running total: directions on rings 1..i
  std::vector<float> dth;        // [i] azimuth width of a sector of ring i, 2 pi / mm[i], radians
  std::int32_t mtt = 0;          // total number of directions
};

// The grid: 14 rings, ring i at zenith (i - 1) dph; one direction at each
// pole and int(2 pi sin((i - 1) dph) / dph) on every other ring. Prints
// " total no. of angles =" with the total in five columns.
void aprep(ring_grid& g);

// Triangle mesh over a ring grid laid on a flat disc: direction j of ring i
// at radius (i - 1) dph and polar angle (j - 0.5) dth[i] (the middle of its
// sector). Neighbouring rings are joined by walking both in angle, each step
// one triangle; a ring of one point (a pole) is joined as a fan.
struct disc_mesh {
  std::vector<std::array<float, 2>> xy;  // [k] disc position of direction k = 1..mtt (element 0 unused)
  std::vector<std::array<std::int32_t, 3>> tri;  // triangles: the direction numbers of their corners
};
// The disc keeps the mesh's connections, not the sphere's shape: triangles
// turn counter-clockwise on the disc where the outer ring of a pair has at
// least as many points as the inner one; toward the last pole the sparse
// rings lie on wide circles and their chords cut the ring inside, so some
// triangles there turn over.
inline constexpr std::int32_t max_ring_steps = 1000;  // steps of the walk between two rings
// A ring pair that would need more than max_ring_steps triangles stops the run.
void trinit(const ring_grid& g, disc_mesh& mesh);

// Inverse of look: xpt[2] holds the known height; xpt[0] and xpt[1] receive
// the x and y of the point with screen coordinates (xx, yy) relative to
// xloc. For a basis whose screen axes leave x and y undetermined (a
// horizontal line of sight) xpt is left unchanged.
void look_back(const float* xloc, float* xpt, const float* xh, const float* yh, float xx, float yy);

// The angles under which xpt is seen from xloc: ang1 = asin of the unit
// direction's component along xh, ang2 along yh; ang1 becomes pi - ang1
// when the point lies behind the viewer (its component along zh, toward
// the viewer, is positive). A point at xloc gives 0 and 0.
void look1(const float* xloc, const float* xpt, const float* xh, const float* yh, const float* zh,
           float& ang1, float& ang2);

// Eye-point view basis looking from xloc toward xvw: zh the unit vector from
// xvw toward xloc, xh the horizontal unit vector (-zh2, zh1, 0) / |.|, yh =
// zh x xh, then the screen axes turned by the roll angle th (radians)
// about zh: xh' = cos th xh + sin th yh, yh' = -sin th xh + cos th yh. A
// vertical line of sight (or xloc = xvw) stops the run with "view".
void view(const float* xloc, const float* xvw, float th, float* xh, float* yh, float* zh);

}  // namespace legacy
