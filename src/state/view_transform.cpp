// View transforms: the view basis and the projection of points. Routines: `view2`, `look`, `look3`.

#include "state/view_transform.hpp"

#include <cmath>

namespace viewing {

void view2(float zen, float azim, float* xh, float* yh, float* zh) {
  const float sz = std::sin(zen), cz = std::cos(zen);
  const float sa = std::sin(azim), ca = std::cos(azim);
  xh[0] = -sa;
  xh[1] = ca;
  xh[2] = 0.0f;
  yh[0] = -cz * ca;
  yh[1] = -cz * sa;
  yh[2] = sz;
  zh[0] = sz * ca;
  zh[1] = sz * sa;
  zh[2] = cz;
}

void look3(const float* xloc, const float* xpt, const float* xh, const float* yh, const float* zh, float& xx,
           float& yy, float& zz) {
  xx = 0.0f;
  yy = 0.0f;
  zz = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = xpt[i] - xloc[i];
    xx = xx + d * xh[i];
    yy = yy + d * yh[i];
    zz = zz + d * zh[i];
  }
}

void look(const float* xloc, const float* xpt, const float* xh, const float* yh, float& xx, float& yy) {
  // the depth sums are independent of xx and yy: a throw-away axis will do
  float unused = 0.0f;
  look3(xloc, xpt, xh, yh, xh, xx, yy, unused);
}

}  // namespace viewing
