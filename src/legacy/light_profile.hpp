// Light profile: the light reaching ten horizontal levels of the canopy.
// Every polygon whose centre lies above a level casts its shadow along the
// sun onto the level; the shadows are drawn on a picture that repeats
// periodically (a shadow leaving one side re-enters on the other), and the
// share of the picture left uncovered gives the direct light of the level.
//
// Routines: `light1`, `projpol`, `drag`, `cutpoly`, `cutxmin`, `cutxmax`, `cutymin`, `cutymax`.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/images.hpp"
#include "state/shared_state.hpp"

namespace raster {

// One projected piece: its vertex pixels in order.
using light_piece = std::vector<vertex_pix>;
// The pieces of one projected polygon; the table grows as cuts add pieces.
using piece_table = std::vector<light_piece>;

// Pixel mapping x = a u + b, y = c v + d of the picture.
struct light_mapping {
  float a = 1.0f, b = 0.0f, c = 1.0f, d = 0.0f;
};

// Moves the piece by whole multiples of mxpic and mypic so that its first
// vertex lies in columns 1..mxpic and rows 1..mypic.
void drag(light_piece& piece, std::int32_t mxpic, std::int32_t mypic);

// Border cuts of piece i: the part beyond the border is cut off, moved by
// one picture width or height to the opposite side and appended as a new
// piece.
void cutxmin(piece_table& pieces, std::size_t i, std::int32_t mxpic, std::int32_t mypic);
void cutxmax(piece_table& pieces, std::size_t i, std::int32_t mxpic, std::int32_t mypic);
void cutymin(piece_table& pieces, std::size_t i, std::int32_t mxpic, std::int32_t mypic);
void cutymax(piece_table& pieces, std::size_t i, std::int32_t mxpic, std::int32_t mypic);

// Splits piece i of more than 4 vertices: vertices 1..4 stay, vertices
// 1, 4, 5, .. n are appended as a new piece.
void cutpoly(piece_table& pieces, std::size_t i);

// Projects polygon i of the scene along the sun onto level z and fills its
// shadow pieces with id i into s.pic (edge work image s.pad, marker ibase).
void projpol(state::sharedef& s, std::int32_t i, const state::point3& sun, float z, const light_mapping& m,
             std::int32_t& ibase);

// The whole profile for polygons 1..jjc: reads the diffuse share and the
// total irradiance from "ref.in" and writes one "light.dat" record per level.
void light1(state::sharedef& s, std::int32_t jjc, const state::point3& sun, float zspan,
            const light_mapping& m);

}  // namespace raster
