// The polygon outline that every element lister starts from: corners,
// bounding box, the plane as a height over x and y, and the area. Internal
// to the porous-object listers.
#pragma once

#include <array>
#include <cstdint>

#include "state/shared_state.hpp"

namespace porous {

struct outline {
  std::int32_t nl = 0;               // corner count of the polygon
  std::array<state::point3, 5> p{};  // [1..nl] corners, m
  float xmin = 10000.0f;             // bounding box of the corners, m
  float xmax = -10000.0f;
  float ymin = 10000.0f;
  float ymax = -10000.0f;
  float fa = 0.0f;  // plane z = fa x + fb y + fc
  float fb = 0.0f;
  float fc = 0.0f;
  float area = 0.0f;  // polygon area, m^2

  // Height of the plane at (x, y).
  float height(float x, float y) const { return (fa * x + fb * y) + fc; }
  // Sum of the triangle areas (P_j, P_j+1, Q) around the polygon, Q = (x, y)
  // on the plane: equal to the area when Q lies inside.
  float fan_area(float x, float y) const;
};

// Reads the corners of polygon p into o (o.nl = the corner count, written in
// any case) with their bounding box, plane and area. False when the polygon
// has fewer than 3 (or more than 4) corners or its plane is vertical: the z
// component of (P2 - P1) x (P3 - P2) is at most 1e-4 in magnitude.
bool read_outline(const state::sharedef& s, std::int32_t p, outline& o);

// Elapsed processor time of one listing, added to run_time[2] on request.
struct listing_clock {
  state::sharedef& s;
  float start;
  explicit listing_clock(state::sharedef& st) : s(st), start(st.cpu_time()) {}
  void book() { s.run_time[2] += s.cpu_time() - start; }
};

}  // namespace porous
