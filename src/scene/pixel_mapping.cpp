// Pixel mapping: from scene coordinates to the picture. Routines: `scale2`.

#include "scene/pixel_mapping.hpp"

#include <cmath>

#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace scene {

void scale2(state::sharedef& s, float& a, float& b, float& c, float& d, std::int32_t jj, float& delx,
            float& dely, float dx, float dy, const std::array<float, 4>& smin, const std::array<float, 4>& smax) {
  std::array<float, 3> span{};
  // Each span is only printed to the console; the mapping below is set from the bounding radius.
  for (int i = 0; i < 3; ++i) span[i] = smax[i] - smin[i];
  textio::console(textio::list() << "    >>zspan = max z = " << span[2]);
  textio::console(textio::list() << "    >>xspan = max x = " << span[0] << " dx =" << dx);
  textio::console(textio::list() << "    >>yspan = max y = " << span[1] << " dy =" << dy);

  // The box midpoint becomes the scene centre, the origin from which the radius is measured and
  // from which view-plane coordinates u and v are taken.
  for (int i = 0; i < 3; ++i) s.xvw[i] = 0.5f * (smin[i] + smax[i]);

  // bounding radius about the box midpoint, every slot counted
  float radi = 0.0f;
  // The largest distance from the centre bounds the scene in every view direction, so one radius
  // serves every projection.
  for (std::int32_t i = 1; i <= jj; ++i) {
    const float e[3] = {s.za[i][0] - s.xvw[0], s.za[i][1] - s.xvw[1], s.za[i][2] - s.xvw[2]};
    const float dist = std::sqrt(math::dot(e, e));
    if (dist > radi) radi = dist;
  }
  // The negated test also catches a NaN radius.
  if (!(radi > 0.0f)) fail::stop("scene has no extent: all vertices coincide, no pixel scale can be set");
  delx = 2.0f * radi;
  dely = 2.0f * radi;

  // Example: mxpic 512 and radi 10 give ax = 0.5 * 510 / 10 = 25.5 pixels per metre, so the scene
  // spans 510 pixels with one pixel to spare on each side; the smaller of ax and ay keeps both
  // axes inside.
  const float ax = 0.5f * (static_cast<float>(s.mxpic) - 2.0f) / radi;
  const float ay = 0.5f * (static_cast<float>(s.mypic) - 2.0f) / radi;
  a = ax < ay ? ax : ay;
  c = a;
  // The image centre, so the scene centre (u = 0, v = 0) lands mid-picture.
  b = 0.5f * static_cast<float>(s.mxpic);
  d = 0.5f * static_cast<float>(s.mypic);

  textio::console(textio::list() << "    >>rr=" << radi);
  textio::console(textio::list() << "    >>delx, dely = " << delx << dely);
  textio::console(textio::list() << std::string(42, '*'));
}

void mapping_override(float& a, float& b, float& c, float& d, float radius, const std::string& path) {
  float xa = 0.0f, xb = 0.0f, xd = 0.0f;
  {
    textio::reader rd(path);
    float skip_real = 0.0f;
    std::int32_t skip_int = 0;
    // Records 1 to 6 are read only to move the reader on to record 7.
    rd.read() >> skip_real;  // record 1: sun zenith
    rd.read() >> skip_int;   // record 2: number of directions
    for (int rec = 3; rec <= 6; ++rec) rd.read() >> skip_real;
    // Values in use must keep the scene's pixel coordinates exact in single
    // precision: a larger scale squares to infinity in the sub-leaf estimate.
    rd.read() >> xa;
    // Zero keeps the computed value, so only a value in use is range-checked.
    if (xa != 0.0f) inrange::within(inrange::at(rd), xa, 0.0f, pixel_reach / radius, "the pixel scale");
    rd.read() >> xb;
    if (xb != 0.0f) inrange::within(inrange::at(rd), xb, -pixel_reach, pixel_reach, "the x offset");
    rd.read() >> xd;
    if (xd != 0.0f) inrange::within(inrange::at(rd), xd, -pixel_reach, pixel_reach, "the y offset");
  }
  // One value sets both scales, keeping pixels square.
  if (xa != 0.0f) {
    a = xa;
    c = xa;
  }
  if (xb != 0.0f) b = xb;
  if (xd != 0.0f) d = xd;
  textio::console(textio::list() << "  >>a = c = " << a);
  textio::console(textio::list() << "  >>b     = " << b);
  textio::console(textio::list() << "  >>d     = " << d);
}

}  // namespace scene
