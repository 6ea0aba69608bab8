// Scan conversion of one projected solid polygon of three or four vertices
// into an id image and the depth image, with its pixel count.
//
// Routines: `pf00new`, `drlinnew`, `delhori`.
#pragma once

#include <array>
#include <cstdint>

#include "raster/images.hpp"

namespace raster {

// Draws the polygon with signed id ics into img.pic and img.zbuffer.
//   pol      rounded vertex pixels, vertices 1..nl
//   zp       vertex depths (larger is nearer)
//   vcount   corners merged into each vertex's representative
//   codes    the polygon's edge codes: codes[l-1] is the code of edge l,
//            that is skips(index + l) of the vertex slots
//   ibase    edge work marker, advanced by exactly 1
//   jarea    pixel count: set to 0 and counted for a large polygon, added
//            to for a small one
//   outside  true when the polygon lies off the picture and was not drawn
//   ifarea1  pixel area; a small polygon's vertex rule may lower it
// A polygon is large when ifarea1 > nl + 1: its rows are filled between the
// outermost edge marks with a depth test. A small one paints its centre,
// vertex or midpoint pixels without depth test.
void pf00new(const scan_images& img, const pol_t& pol, const std::array<float, 4>& zp, int nl,
             std::int32_t ics, std::int32_t& ibase, std::int32_t& jarea,
             const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
             std::int32_t& ifarea1);

// Footprint count of a polygon drawn face-on with id 0 (the polygon
// information pass): draws as pf00new with ics = 0 and all depths 0, so the
// id image stays all zero, and counts what drawing a real id into an empty
// picture would count. pf00new skips a small-polygon pattern pixel where the
// picture already holds the drawn id, which for id 0 is every pixel; here
// only the pixels this call has painted itself are skipped.
void pf00new_footprint(const scan_images& img, const pol_t& pol, int nl, std::int32_t& ibase, std::int32_t& jarea,
                       const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
                       std::int32_t& ifarea1);

// Fills a horizontal edge from column x1 to x2 on picture row yy when it
// covers three pixels or more and lies on the bottom row of the box
// (yy = miny1 + 1): depth-tested writes, ibottom advanced, jarea raised by
// its width. Any other horizontal edge is left to the row scan.
void delhori(const scan_images& img, std::int32_t x1, std::int32_t x2, std::int32_t yy, std::int32_t miny1,
             std::int32_t& ibottom, std::int32_t& jarea, std::int32_t ics, float fa, float fb, float fc);

}  // namespace raster
