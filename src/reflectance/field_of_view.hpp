// Sampling inside the sensor's field of view. A sensor sees a cone of full
// angle fov around each listed view direction; the reflectance loop draws
// sample directions inside that cone until its accumulation converges or the
// sample limit is met.
//
// Each direction seeds two private streams of the shared generator's
// recurrence from the calendar clock: zenith offsets and azimuth offsets.
// Sample 1 is the listed direction; sample j > 1 uses draw j - 1 of each.
//
// Routines: `phia`.
#pragma once

#include <cstdint>

namespace reflectance {

// Azimuth half-width (rad) of the cone of full angle fov (rad) around the
// view zenith vza at the sampled zenith theta, p = cos vza: 0 on the cone's
// zenith edges, pi when the cone holds the vertical and theta lies in the
// part around it. A square root of a negative value prints the value and
// " negative value for sqrt()" and gives 0; a result that would be NaN is 0.
float phia(float fov, float vza, float theta, float p);

// The two streams of one view direction.
struct fov_streams {
  std::uint32_t zseed = 0;  // zenith stream state
  std::uint32_t aseed = 0;  // azimuth stream state
};

// zseed = the clock seconds, made odd by subtracting 1 from an even value;
// aseed = (zseed + 1) / 2, made odd the same way.
fov_streams seed_streams(std::int64_t seconds);

// A negative zenith is used as its opposite; an azimuth below 0 or above 2 pi
// is brought back by one turn (pi = 3.1415927).
void fold_angles(float& zen, float& azim);

// Sample direction from the next value of each stream around the listed
// direction (zenith, azimuth), fov in degrees: zenith + (rz - 0.5) rad(fov),
// azimuth + (2 ra - 1) phia, folded.
void next_sample(fov_streams& st, float zenith, float azimuth, float fov, float& zen, float& azim);

// Largest number of samples of a direction: trunc(72 fov).
std::int32_t sample_limit(float fov);

}  // namespace reflectance
