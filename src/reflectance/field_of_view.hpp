// Sampling inside the sensor's field of view and the pictures of each sample
// of the reflectance loop. A sensor sees a cone of full angle fov around each
// listed view direction; the loop draws sample directions inside that cone,
// and for every sample projects the scene toward the viewer, blocks it with
// the neighbouring tiles ("inf") or draws the far patches, classifies its
// pixels as sunlit or shaded against the sun picture and hands it to the
// accumulation, until the accumulation converges or the sample limit is met.
//
// Each direction seeds two private streams of the shared generator's
// recurrence from the calendar clock: zenith offsets and azimuth offsets.
// Sample 1 is the listed direction; sample j > 1 uses draw j - 1 of each.
#pragma once

#include <cstdint>
#include <span>

#include "reflectance/reflectance_inputs.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace dirloop {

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

// The soil correction of sample jac at (zen, azim) of view direction iac
// into sbrf[1..nb] (in.corrs on): csoil 'm' reads the direction's own
// "soil.brf" record at sample 1 (records of directions before it passed
// over, next_record the direction whose record comes next; the file is
// closed after the record of direction nn), csoil 'c' evaluates the soil
// model at every sample and prints "correct soil brf..." and the nb
// factors; both divide by the soil's Lambertian reflectance where positive.
void soil_correction(const alldir_args& args, bidir_inputs& in, std::int32_t iac, std::int32_t jac, float zen,
                     float azim, std::int32_t& next_record, std::span<float> sbrf);

// The reflectance loop over the view directions of in (all, or the one
// that the selector s.ndir names; a selector outside 1..nn stops the run):
// the check file "ireavoran.txt" is created when absent, and per direction
// "    >>doing direction #" with its angles, g_all, then samples as the top
// of this file says, each one:
//   soil correction (in.corrs): csoil 'm' reads the direction's own
//     "soil.brf" record at sample 1 (records before it passed over; the file
//     is closed after the record of direction nn), csoil 'c' evaluates the
//     soil model at every sample and prints "correct soil brf..." and the nb
//     factors; both divide by the soil's Lambertian reflectance where positive;
//   isbrf = 1, pic_sub and the depth image cleared, onedir into pic;
//   "inf": blocks into pic1, classification of pic1, pic1 copied over pic;
//   otherwise: far patches into pic (do_far raised), classification of pic;
//   the sun picture is pic2 with the codes of pic_sub_sun, the sun basis
//     in.xhs, in.yhs, in.zhs; irea and irea2 are cleared before it;
//   direction 1 only: the check file (N records k, irea(k), irea2(k)) at
//     sample 1, "s1.raw" at every sample;
//   side_het for the sun of theta_sun, phi_sun and the sample direction;
//   hooks.accumulate, whose result ends the series from the fourth sample on.
// The next sample follows while fov >= 1, jac <= trunc(72 fov) and
// (jac <= 4 or not converged). hooks.direction_end follows the last sample.
// hooks.steps may leave out the check file and outputs and the lit-side
// shares, and set the classification line and whether a finite scene
// prints it.
// pic_sub_sun must hold the sun picture's element codes.
void bidir_loop(state::sharedef& s, const alldir_args& args, bidir_inputs& in, const bidir_hooks& hooks);

}  // namespace dirloop
