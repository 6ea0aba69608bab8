// Run-wide state of scanopy: the switches of the run, the fixed per-category
// tables, the pixel mapping and sun angles, and the per-vertex, per-polygon,
// per-facet, pair-table and image arrays; with the small accessors that hand
// the same members to code that takes them through calls.
//
// Index conventions (every subsystem uses these):
// - Everything the system numbers from 1 (polygons, facets, vertex slots,
//   pair-table entries, categories, bands, classes, discs, run_time slots,
//   shoot parameters) is stored with an unused element 0 and indexed by its
//   own number: plai[k] for polygon k = 1..N, pint[k] and pint[N + k] for the
//   two facets of polygon k, nlist[ind[k]], pairs[e] for e = 1..maxhash,
//   plad[c][j] for category c = 1..40 and class j = 1..18. An array of n
//   numbered entries therefore holds n + 1 elements (the driver sizes them so).
// - Coordinates and other components are 0-based: a point or vector is a
//   std::array<float, 3> with x, y, z at [0], [1], [2] (za[slot][2] is the z
//   of a vertex slot, pnorm[k][0] the x of a normal, xvw[1] the y of the scene
//   centre); texture discs hold x offset, y offset, radius at [0], [1], [2].
// - Images run 0..mxpic by 0..mypic, columns fastest: pixel (x, y) is element
//   pixel(mxpic, x, y) = x + (mxpic + 1) * y of a flat vector of
//   image_size(mxpic, mypic) elements. Row 0 and column 0 exist but are never
//   counted.
// - The edge work image pad runs 1..npad by 1..npad: cell (i, j) is element
//   pad_cell(npad, i, j) = (i - 1) + npad * (j - 1) of npad * npad elements.
// - Two-dimensional tables allocated on first use (crsubleaf, fhetsunlit) are
//   real_table objects indexed t(i, j) with 1-based row and column, rows
//   fastest.
// - An allocatable array is unallocated while it is empty. The images, the
//   edge work image and the pair table, the largest arrays of the program,
//   are large arrays (foundation/large_array.hpp): zero when allocated, and
//   pages never written cost no memory.
//
// Members that no run uses are not kept: prj_xita, alltrees, bb, treeid,
// treeids, vsoil, xsp, ysp.
//
// Routines: `isporous`, `getlai`, `ishet`, `getdrawpolygon`, `get_maxnumleaf`, `get_zbuffer`,
// `get_gapoption`, `clear_zbuffer`, `set_picsub`, `set_reverse_project`, `allocate_subleaf`,
// `get_drawsub`, `get_fsign`, `get_subleaf`, `getht`, `getleafsize`, `printtime`.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/large_array.hpp"
#include "foundation/random.hpp"
#include "state/pair_store.hpp"

namespace state {

using point3 = std::array<float, 3>;  // x, y, z

// An id image (pic, pic1, pic2), the edge work image or a pair-table array.
using int_array = foundation::large_array<std::int32_t>;

// Allocates a large array of n elements, each set to value.
template <class T>
void assign(foundation::large_array<T>& a, std::int64_t n, std::type_identity_t<T> value) {
  a.allocate(n, "a work array");
  if (value != T{}) std::fill(a.begin(), a.end(), value);
}
// Allocates a large array holding the given values.
template <class T>
void assign(foundation::large_array<T>& a, std::initializer_list<std::type_identity_t<T>> values) {
  a.allocate(static_cast<std::int64_t>(values.size()), "a work array");
  std::copy(values.begin(), values.end(), a.begin());
}

// Flat position of image pixel (x, y), column x = 0..mxpic, row y = 0..mypic.
inline std::size_t pixel(std::int32_t mxpic, std::int32_t x, std::int32_t y) {
  return static_cast<std::size_t>(x) + static_cast<std::size_t>(mxpic + 1) * static_cast<std::size_t>(y);
}

// Number of elements of an image with largest indices mxpic, mypic.
inline std::size_t image_size(std::int32_t mxpic, std::int32_t mypic) {
  return static_cast<std::size_t>(mxpic + 1) * static_cast<std::size_t>(mypic + 1);
}

// Flat position of cell (i, j) of the edge work image, i, j = 1..npad.
inline std::size_t pad_cell(std::int32_t npad, std::int32_t i, std::int32_t j) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(npad) * static_cast<std::size_t>(j - 1);
}

// A real table with 1-based (row, column) indices, rows running fastest,
// allocated on first use.
struct real_table {
  bool allocated = false;  // set by allocate, cleared by release
  std::int32_t rows = 0;   // row bound
  std::int32_t cols = 0;   // column bound
  std::vector<float> v;    // rows * cols values; (i, j) at (i - 1) + rows * (j - 1)

  float& operator()(std::int32_t i, std::int32_t j) { return v[at(i, j)]; }
  float operator()(std::int32_t i, std::int32_t j) const { return v[at(i, j)]; }
  std::size_t at(std::int32_t i, std::int32_t j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(j - 1);
  }
  // Sizes the table to rows x cols and fills it with zero (non-positive bounds
  // give an empty table). A failed allocation names what: the table and the
  // input file that set its size.
  void allocate(std::int32_t nrows, std::int32_t ncols, std::string_view what = "a table of reals");
  // Frees the storage; the table is unallocated again.
  void release();
};

// The crsubleaf entry of a trunk face or sub-leaf that a picture's scan
// refused because it reaches beyond the picture: it painted nothing, and the
// picture cannot tell whether it is lit. Every reader that weighs elements by
// their count takes only counts above 0.
inline constexpr float beyond_picture = -1.0f;

// The sub-leaf limit nmaxnumleaf of a run before the porous objects raise it
// to their largest estimate.
inline constexpr std::int16_t first_subleaf_limit = 50;

// Processor time in seconds since the process started (std::clock).
float process_seconds();
// Source of processor time for the run_time accumulators; tests install their own.
using cpu_clock = float (*)();

// The shared state. Every member starts zero, false or blank; set_start_values
// gives the run's start values. The fixed tables make the record about 0.4 MB:
// keep it on the heap or in main's frame, not in small stacks. It moves but is not
// copied (its large arrays are not).
struct sharedef {
  // ---------------------------------------------------------------- fixed members (storage order)
  bool busemid = false;          // "mid": reflectance sums only over polygons near the scene centre
  bool dospec = false;           // solar-direct mode (word "spec")
  bool do_far = false;           // far patches being drawn: every polygon drawn as a solid one
  bool draw_picsub = false;      // also fill the sub-element image pic_sub while drawing
  std::array<float, 41> gveg{};  // [c] G-function of category c = 1..40 for the current direction
  std::array<std::int32_t, 100>
      idxcat{};            // [i] "cat.rt" record 1: category number of the i-th "optics.cat" entry, i = 1..99
  std::int32_t isbrf = 0;  // 1 while a reflectance driver or the base mode draws, else 0
  std::int32_t iseed = 0;  // seed argument of the shared generator (fixed seed stored before drawing)
  std::int32_t iseed_sun = 0;    // copy of iseed made by setiseed (called by no program)
  std::int32_t ishole = 0;       // 1 when the scene holds a porous polygon
  std::int32_t maxband = 0;      // number of bands ("optics.in" record 1)
  std::int32_t maxcat = 0;       // number of categories ("optics.in" record 1)
  float max_dis = 0.0f;          // polygon-size statistic of the polygon information pass
  std::array<float, 41> mla{};   // [c] mean leaf angle of category c = 1..40, degrees
  bool mustgap = false;          // "gapall": every porous crown drawn as a gap object
  bool mustsolid = false;        // set at start, read by nothing
  std::int32_t mxpic = 0;        // largest column index of the images (resolution)
  std::int32_t mypic = 0;        // largest row index of the images
  std::int32_t ndir = 0;         // direction selector: > 0 only that direction, 0 all
  std::int16_t nmaxnumleaf = 0;  // most sub-leaves per porous polygon (rows of crsubleaf; 2000 in base mode)
  std::int32_t npad = 0;         // size of the edge work image
  std::int16_t ntexture = 0;     // number of textured categories; > 0: heterogeneous objects present
  std::array<std::int16_t, 101> ntextures{};  // [c] texture discs of category c = 1..100, at most 250
  float offa = 0.0f;                          // pixel mapping: x offset b, pixels
  float offb = 0.0f;                          // pixel mapping: y offset d, pixels
  float phi_sun = 0.0f;                       // sun azimuth, degrees
  std::array<std::array<float, 19>, 41>
      plad{};                     // [c][j] leaf-inclination frequency, category 1..40, 5-degree class 1..18
  std::int32_t polyidtodraw = 0;  // > 0: only this polygon is drawn (base mode); 0: all
  bool reverse_project =
      false;  // reversed depth test of the point renderer (infinite-scene reverse projection)
  std::array<float, 4> run_time{};  // [1..3] processor time, s: pair-table insertion, element listing,
                                    //   element rasterising of view-factor mode
  float scalea = 0.0f;              // pixel mapping: x scale a, pixels per metre
  float scaleb = 0.0f;              // pixel mapping: y scale c (equal to a), pixels per metre
  std::array<std::array<point3, 251>, 101>
      texture{};  // [c][i] disc i = 1..250 of category c = 1..100:
                  //   [0] x, [1] y offset from the lower-left bounding corner, [2] radius, m
  std::array<std::array<std::int32_t, 251>, 101>
      texture_record{};    // [c][i] record of "texture.in" that holds the radius of disc i of category c
  float theta_sun = 0.0f;  // sun zenith, degrees
  bool usegap = false;     // "gap": large porous crowns drawn as gap objects
  std::string viewfile = std::string(40, ' ');  // name of the view file, always 40 characters, blank-padded
  point3 xvw{};                                 // scene centre, reference point of every projection, m
  std::array<std::array<float, 2>, 101>
      xytextures{};  // [c] size (x, y) of the texture area of category 1..100, m

  // The program's random generator; every reproducible drawing reseeds it from iseed.
  rng::uniform generator;
  // Processor-time source of the run_time accumulators.
  cpu_clock cpu_time = &process_seconds;

  // ---------------------------------------------------------------- allocatable members (storage order)
  // Sizes: N polygons, maxpoint = 4N vertex slots, maxhash pair-table entries;
  // numbered entries 1..n in n + 1 elements (see the top of this file).
  std::vector<float> aa;  // [slot] work: depth-sort keys of one projection
  // [k] record of "leaf_clump.in" that gave pclump(k), 0 none; empty without the file
  std::vector<std::int32_t> clump_record;
  real_table crsubleaf;  // (j, k) sub-leaf j of porous polygon k: pixel count or sunlit weight (> 0 sunlit),
                         // or beyond_picture
  std::vector<float> darea;  // [facet] direct-sun factor (solar-direct mode; read back in reflectance runs)
  std::vector<float> fd;     // [facet] sky fraction: summed by the direction loop, normalised by the driver
  real_table fhetsunlit;     // (k, d) sunlit share of the visible pixels of polygon k in view direction d
  std::vector<std::int8_t> fsign;   // [k] category of polygon k (signed 8-bit)
  std::vector<std::int32_t> ilad;   // [k] crown shape code of a porous object
  std::vector<std::int32_t> ind;    // [k] vertex slot of the last vertex of polygon k (maxpoint + 1 elements)
  std::vector<std::int32_t> indx;   // [slot] integer work (edge order, drawing order, height order)
  std::vector<std::int32_t> irea;   // [facet] pixel counts: side 1 / sunlit / sunlit visible, by mode
  std::vector<std::int32_t> irea2;  // [facet] counterpart of irea: side 2 / shaded visible
  std::vector<std::int32_t> isc;    // [k] self-view count
  std::vector<std::uint8_t> marker;  // [1..maxpoint + 10] group marks of the edge sort of the vertex merge
  std::vector<std::int32_t> nlist;  // [slot] vertex count at a polygon's last slot, 1 elsewhere; 2: no pixels
  int_array pad;                    // edge work image, npad x npad, element pad_cell(npad, i, j)
  std::int32_t pad_marker = 1;      // lowest edge marker that no mark in pad holds (raster::pad_pass)
  pair_store pairs;             // the view-factor pair table: entries 1..maxhash, row slots, probe statistics
  std::vector<point3> pcenter;  // [k] centre of polygon k, m
  std::vector<float> pclump;    // [k] clumping value ("leaf_clump.in")
  std::vector<float> ph;        // [k] layer height of a porous object / roughness height of rough soil, m
  int_array pic;                // id image, element pixel(mxpic, x, y): signed polygon id, 0 empty
  int_array pic1;               // second id image
  int_array pic2;               // third id image: the sun picture of the reflectance runs
  foundation::large_array<std::int16_t> pic_sub;  // sub-element image of the current picture (element codes)
  foundation::large_array<std::int16_t>
      pic_sub_sun;             // sub-element image of the sun picture; allocated on first use
  std::vector<float> pint;     // [facet] pixel total
  std::vector<float> plai;     // [k] leaf area index of a porous object, 0 solid; also gives the kind
  std::vector<float> plsize;   // [k] leaf size of a porous object, cm
  std::vector<float> plthick;  // [k] sixth porous attribute of "poly.in" (leaf thickness)
  std::vector<point3> pnorm;   // [k] unit normal of polygon k; side 1 faces along it
  std::vector<float> pr;       // [k] crown radius of a porous object, m
  std::vector<std::array<float, 6>>
      pshoot;                          // [c][1..5] shoot parameters of category row c ("shoot.in"); unread
  std::vector<float> psize;            // [k] polygon area, m^2
  std::vector<std::int32_t> skips;     // [slot] edge code of the edge that starts at the slot
  std::vector<std::uint8_t> soilhigh;  // [k] 1: soil polygon (centre at or below the soil limit)
  std::vector<std::int32_t>
      vertexcount;          // [slot] number of polygon corners merged into a representative vertex
  std::vector<char> visib;  // [k] visibility byte of "poly.in"
  std::vector<float> xsol;  // [facet] lit fraction of the solar-direct mode
  std::vector<point3> za;   // [slot] vertex coordinates, m
  foundation::large_array<float> zbuffer;  // depth image, element pixel(mxpic, x, y): larger is nearer
  std::vector<std::int32_t>
      zpoint;  // [slot] representative vertex slot; scene-reader scratch before the merge
};

// The start values that the main program sets as its first statements, in order.
void set_start_values(sharedef& s);

// ---------------------------------------------------------------- accessors
// None checks its index: callers pass polygon numbers 1..N and pixels inside the image.

// A leaf area index of 0 or below makes a solid polygon in every step of
// every mode; any value above 0, however small, a porous object (below 0.1
// a trunk object), so the pictures draw what the sunlit shares, the sky
// counts and the solver count.
inline bool solid_lai(float lai) { return lai <= 0.0f; }

// Porous class of polygon ipoly from its leaf area index: 1 for 0 < plai < 0.9
// (trunks, crowns, leaf layers), 2 for plai > 0.99 (rough soil), else 0.
inline std::int32_t isporous(const sharedef& s, std::int32_t ipoly) {
  const float lai = s.plai[ipoly];
  if (!solid_lai(lai) && lai < 0.9f) return 1;
  if (lai > 0.99f) return 2;
  return 0;
}
inline float getlai(const sharedef& s, std::int32_t ipoly) { return s.plai[ipoly]; }
// Category of polygon ipoly, sign-extended.
inline std::int32_t get_fsign(const sharedef& s, std::int32_t ipoly) { return s.fsign[ipoly]; }
// Number of textured categories, sign-extended: > 0 when heterogeneous objects exist.
inline std::int32_t ishet(const sharedef& s) { return s.ntexture; }
inline float getht(const sharedef& s, std::int32_t ipoly) { return s.ph[ipoly]; }
// Depth of pixel (column i, row j).
inline float get_zbuffer(const sharedef& s, std::int32_t i, std::int32_t j) {
  return s.zbuffer[pixel(s.mxpic, i, j)];
}
inline float getleafsize(const sharedef& s, std::int32_t ipoly) { return s.plsize[ipoly]; }
// The single polygon to draw as a real (callers truncate it back); 0: all.
inline float getdrawpolygon(const sharedef& s) { return static_cast<float>(s.polyidtodraw); }
inline void set_picsub(sharedef& s, bool drawsub) { s.draw_picsub = drawsub; }
inline bool get_drawsub(const sharedef& s) { return s.draw_picsub; }
inline float get_subleaf(const sharedef& s, std::int32_t jleaf, std::int32_t i) {
  return s.crsubleaf(jleaf, i);
}
inline std::int16_t get_maxnumleaf(const sharedef& s) { return s.nmaxnumleaf; }
inline void get_gapoption(const sharedef& s, bool& dogap, bool& dogapall) {
  dogap = s.usegap;
  dogapall = s.mustgap;
}
inline void set_reverse_project(sharedef& s, bool rev) { s.reverse_project = rev; }

// Allocates the sub-leaf table crsubleaf with nleaf rows and jjc columns and
// clears it, unless it is allocated already: then nothing changes.
void allocate_subleaf(sharedef& s, std::int32_t nleaf, std::int32_t jjc);

// Ready for a sun picture and its classification: clears pic, pic2 and
// pic_sub, allocates crsubleaf (nmaxnumleaf rows, n columns), clears pint of
// facets 1..2n and sets isbrf to 1.
void prepare_brf_pictures(sharedef& s, std::int32_t n);

// Sets the depth of every pixel (i, j), i = 1..mxpic, j = 1..mypic, to z0;
// row 0 and column 0 keep their values.
void clear_zbuffer(sharedef& s, float z0);

// Prints the processor-time accumulators on one free-format line:
// "addq=" run_time[1] "list=" run_time[2] run_time[3].
void printtime(const sharedef& s);

// A state for one worker of a direction loop: every member of s copied, except
// the large arrays, which the worker gets zeroed at the sizes they have in s
// (its own id, depth, edge work and sub-element images and pair table; pic2
// and pic_sub_sun, which no view-factor direction draws, stay unallocated),
// and the edge marker of its empty edge work image, which starts from 1.
// A member added to sharedef must be added to the copy as well. Workers that
// count no pairs (the reflectance directions) take no pair table at all.
enum class worker_pairs { own_table, none };
std::unique_ptr<sharedef> worker_copy(const sharedef& s, worker_pairs pairs = worker_pairs::own_table);

// Bytes one worker_copy(s, pairs) takes when its arrays are all touched.
std::uint64_t worker_bytes(const sharedef& s, worker_pairs pairs = worker_pairs::own_table);

}  // namespace state
