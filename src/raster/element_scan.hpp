// Sub-element scan conversion: one element of a porous object (sub-leaf,
// trunk face or soil triangle) is drawn with its porous polygon's id as by
// pf00new, and its signed element code is written into the sub-element
// image wherever the element takes the pixel, while the sub-element image is
// being drawn: at the span and edge pixels that pass the depth test and at
// the pixels of the vertex rule and of small elements, which take their
// pixels without it. The image thus holds the code of the element that owns
// each pixel, never that of an element behind a nearer polygon.
//
// Routines: `pf00newsub`, `delhorisub`.
#pragma once

#include <array>
#include <cstdint>

#include "raster/images.hpp"

namespace raster {

// Where element codes go: the sub-element image (same layout as the id
// image) and whether it is being drawn (draw_picsub of the shared state).
struct sub_image {
  std::int16_t* pic_sub = nullptr;  // element codes, 0 where no element owns the pixel
  bool draw = false;                // draw_picsub: write codes at all
};

// Draws element code isubindex of polygon ics. Arguments as pf00new, with
// these differences: a row span ends one column before a rightmost end
// mark; a span pixel counts in jarea only when the id image does not already
// hold ics there (pixels of earlier elements of the same polygon are not
// counted again, so jarea adds up to the polygon's pixels); painted receives
// every pixel that the element paints, those that earlier elements of the
// same polygon hold included (the element's own pixel count); horizontal
// edges are drawn sparsely by delhorisub.
void pf00newsub(const scan_images& img, const sub_image& sub, const pol_t& pol, const std::array<float, 4>& zp,
                int nl, std::int32_t ics, std::int32_t& ibase, std::int32_t& jarea, std::int32_t& painted,
                const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
                std::int32_t& ifarea1, std::int16_t isubindex);

// Horizontal edge from column x1 to x2 on picture row yy, drawn as every
// second pixel with both ends left out (see sparse_edge): a depth-tested
// write per visited column, with the element code where the test passes;
// jarea grows by the columns visited.
void delhorisub(const scan_images& img, const sub_image& sub, std::int32_t x1, std::int32_t x2, std::int32_t yy,
                std::int32_t miny1, std::int32_t& mdify1, std::int32_t& ibottom, std::int32_t& jarea,
                std::int32_t& ilomit, std::int32_t& iromit, std::int32_t ics, std::int16_t isubindex, float fa,
                float fb, float fc);

}  // namespace raster
