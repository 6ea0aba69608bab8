// Leaf angle distributions of porous objects and the G-function (projection
// coefficient of the leaves). Every routine works on the 18 inclination
// classes of 5 degrees of plad[c][1..18], categories c = 1..40; class i
// stands for a leaf normal at (92 - 5i) degrees from the vertical unless a
// routine says otherwise. Angle arguments are in radians.
//
// A category whose classes are all zero, or one outside 1..40 (no leaf angle
// data), is read as the spherical distribution; category 0 is read as 1.
//
// Routines: `getpdflad`, `g_all`, `get_g`, `g_porous_leaf`, `side_het`, `side_pixel`,
// `side_porous_leaf`, `rand_lad`, `eff_pnorm`, `corr_irea`, `darea_upcoef`.
#pragma once

#include <array>
#include <cstdint>

#include "state/shared_state.hpp"

namespace porous {

// [i] value of inclination class i = 1..18 (element 0 unused).
using class_table = std::array<float, 19>;
// [c][col] per category c = 1..40: col 1 the share of sun-projected leaf
// area whose lit side faces the viewer, col 2 the share seen from behind.
using side_shares = std::array<std::array<float, 3>, 41>;
// [j][c] random inclination value j = 1..100 of category c = 1..40.
using lad_draws = std::array<std::array<float, 41>, 101>;
// [j] random azimuth value j = 1..100.
using azimuth_draws = std::array<float, 101>;
// [c] per-category value, c = 1..10.
using upper_shares = std::array<float, 11>;

// Cumulative inclination distribution of category idlad (0 is replaced by 1
// in the caller's variable): pdflad[i] = sum of plad over classes 1..i,
// divided by the total unless that lies within 0.001 of 1. plad holds class
// frequencies, so the sub-leaves drawn from it follow the distribution whose
// G-function g_all computes.
void getpdflad(const state::sharedef& s, std::int32_t& idlad, class_table& pdflad);

// Fills gveg[1..40] with the G-function of every category for the direction
// (theta, phi); a category whose classes are all zero gets 0.5.
void g_all(state::sharedef& s, float theta, float phi);

// gveg of the category of polygon |ics| as the last g_all left it.
float get_g(const state::sharedef& s, std::int32_t ics);

// G-function of the category of polygon |ics| for direction (theta, phi),
// with the upper-side weights of the polygon: fupper, the mean of
// (1 + |n.N|)/2 over the leaf normals n (N the polygon normal), and the
// G-function split into its (1 + |n.N|)/2 and (1 - |n.N|)/2 parts, subcos1
// and subcos2. nl is not used.
float g_porous_leaf(const state::sharedef& s, std::int32_t nl, std::int32_t ics, float theta, float phi,
                    float& fupper, float& subcos1, float& subcos2);

// Per category, the shares of sun-projected leaf area that the view direction
// (thetav, phiv) sees on the lit side (column 1) and from behind (column 2),
// for the sun at (thetas, phis); class i weighs by plad, normalised over the
// classes. The two columns of a category sum to 1.
void side_het(const state::sharedef& s, float thetas, float phis, float thetav, float phiv,
              side_shares& fpositive);

// 100 random inclination values per category and 100 random azimuths, drawn
// with the shared generator reseeded per category (c + 1234); leaves the
// generator after 4140 draws.
void rand_lad(state::sharedef& s, lad_draws& fzen, azimuth_draws& fazim);

// ---------------------------------------------------------------- routines no mode calls

// Replaces the normal of porous polygon ipoly by an effective normal whose
// zenith angle is the arccosine of the plad-weighted mean |cos| of the leaf
// inclinations; the normal keeps its azimuth and the sign of its z.
void eff_pnorm(state::sharedef& s, std::int32_t ipoly);

// Redistributes the sunlit pixel counts irea[k], irea[N + k] of every porous
// polygon of category 1..10 between its two sides by the share of
// sun-projected leaf area lit on the upper leaf side, and writes the counts
// to "irea489.dat".
void corr_irea(state::sharedef& s, std::int32_t npoly);

// upcoef[c], c = 1..10: the plad-weighted mean of (1 + cos(class angle))/2.
void darea_upcoef(const state::sharedef& s, upper_shares& upcoef);

// Same-side share of sun-projected leaf area of polygon |ics| for the sun
// (thetas, phis) and the view (thetav, phiv), minus the product of the
// G-function toward the sun and the upper-side fraction.
float side_porous_leaf(const state::sharedef& s, std::int32_t ics, float thetas, float phis, float thetav,
                       float phiv);

// Product of the sun and view cosines on the leaf normal of inclination
// pi/2 * finc and azimuth 2 pi * fazim.
float side_pixel(float thetas, float phis, float thetav, float phiv, float finc, float fazim);

}  // namespace porous
