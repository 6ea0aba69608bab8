// View transforms: the view basis of a direction and the screen coordinates
// and depth of a scene point in that basis. Every picture is a parallel
// projection; the pixel mapping x = a*u + b, y = c*v + d is the callers'.
// No state; single precision. Vectors are 3 consecutive floats.
//
// Routines: `view2`, `look`, `look3`.
#pragma once

namespace viewing {

// View basis of the direction (zen, azim), radians:
//   xh = (-sin azim, cos azim, 0)                       screen horizontal
//   yh = (-cos zen cos azim, -cos zen sin azim, sin zen) screen vertical
//   zh = (sin zen cos azim, sin zen sin azim, cos zen)  toward the viewer or sun
// No special case at zen = 0: xh and yh still turn with the azimuth.
void view2(float zen, float azim, float* xh, float* yh, float* zh);

// Screen coordinates of xpt relative to xloc: xx = (xpt - xloc).xh,
// yy = (xpt - xloc).yh, summed over x, y, z in that order.
void look(const float* xloc, const float* xpt, const float* xh, const float* yh, float& xx, float& yy);

// As look, plus the depth zz = (xpt - xloc).zh, larger nearer the viewer.
void look3(const float* xloc, const float* xpt, const float* xh, const float* yh, const float* zh, float& xx,
           float& yy, float& zz);

}  // namespace viewing
