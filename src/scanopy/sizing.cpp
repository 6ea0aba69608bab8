// Sizing and allocation of the arrays of a scanopy run.

#include "scanopy/sizing.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "scene/scene_files.hpp"
#include "viewfactors/far_patches.hpp"

namespace scanopy {

namespace {

// Sizes a vector to n elements, all zero; what names it in a failure.
template <class T>
void alloc(std::vector<T>& v, std::int64_t n, std::string_view what) {
  foundation::zero_filled(v, n, what);
}

// A large array of n zero elements; what names it in a failure.
template <class T>
void alloc(foundation::large_array<T>& v, std::int64_t n, std::string_view what) {
  v.allocate(n, what);
}

// Frees a vector's storage; the array is unallocated again.
template <class T>
void release(std::vector<T>& v) {
  // Swapping with an empty temporary gives the old buffer to the temporary, which frees it at the
  // end of the statement; clear() alone would keep the capacity.
  std::vector<T>().swap(v);
}
template <class T>
void release(foundation::large_array<T>& v) {
  // The array is replaced by a default-constructed one, so later code sees it as unallocated.
  v = foundation::large_array<T>();
}

}  // namespace

// Worked example: n = 1000 without "bidir" gives 3000 + 1 = 3001 per polygon and 3,001,000 slots.
// n = 100,000 gives 3100 × 100,000 = 3.1e8, which is cut to the cap.
std::int64_t size_maxhash(std::int32_t n, bool loadb, bool dospec) {
  // single precision, each step rounded: 0.001 N, the sum, the product
  const float fn = static_cast<float>(n);
  const float per = (loadb ? 1000.0f : 3000.0f) + 0.001f * fn;
  const float product = fn * per;
  // The product is positive, so the cast truncates toward zero. Float rounding can move large
  // products by a few units, but those are capped below anyway.
  std::int64_t maxhash = static_cast<std::int64_t>(product);
  // With "spec" this replaces the formula entirely. It is computed in 64 bits, so 60 N cannot
  // overflow even at max_polygons, and it is still capped: n = 1000 gives 60,000.
  if (dospec) maxhash = 60 * static_cast<std::int64_t>(n);
  if (maxhash > maxhash_cap) maxhash = maxhash_cap;
  return maxhash;
}

// The polygon count is deliberately ignored; widen_pictures passes 0 for it.
std::int32_t size_npad(std::int32_t /*n*/, std::int32_t mxpic) { return mxpic; }

run_sizes read_sizes(state::sharedef& s, bool loadb) {
  run_sizes z;
  {
    textio::reader rd("poly.in");
    z.n = scenefiles::read_poly_head(rd).n;
  }
  textio::console(textio::list() << "    >>Polygon number is" << z.n);
  // The range is checked before the 2N and 4N sizes below are derived. 4 × 536870911 = 2147483644
  // still fits an int32, so maxpoint never overflows.
  if (z.n < 1 || z.n > max_polygons)
    fail::stop("poly.in: the polygon count " + std::to_string(z.n) + " is out of range (1 to " +
               std::to_string(max_polygons) + ")");
  {
    textio::reader rd("optics.in");
    const scenefiles::optics_head h = scenefiles::read_optics_head(rd);
    s.maxcat = h.mcat;
    s.maxband = h.nb;
  }
  textio::console(textio::list() << "    >>Components=" << s.maxcat << " BANDS=" << s.maxband);
  z.facets = 2 * z.n;
  z.maxpoint = 4 * z.n;
  s.npad = size_npad(z.n, s.mxpic);
  z.maxhash = size_maxhash(z.n, loadb, s.dospec);
  // The pair table starts empty; clear_all later clears its storage up to maxhash.
  s.pairs.nhash = 0;
  return z;
}

void allocate_all(state::sharedef& s, const run_sizes& z) {
  // numbered entries 1..n are held in n + 1 elements
  const std::int64_t poly = std::int64_t{z.n} + 1;
  const std::int64_t facet = std::int64_t{z.facets} + 1;
  const std::int64_t slot = std::int64_t{z.maxpoint} + 1;
  // what a failed allocation names: the array and the count that sized it
  const std::string polygons = std::to_string(z.n) + " polygons of \"poly.in\"";
  auto per_polygon = [&](const char* name) {
    return std::string("the array ") + name + " (" + polygons + ")";
  };
  auto per_slot = [&](const char* name) {
    return std::string("the array ") + name + " (4 vertex slots for each of the " + polygons + ")";
  };

  alloc(s.indx, slot, per_slot("indx"));
  alloc(s.ind, slot, per_slot("ind"));
  alloc(s.nlist, slot, per_slot("nlist"));
  alloc(s.zpoint, slot, per_slot("zpoint"));
  alloc(s.fsign, poly, per_polygon("fsign"));
  // Facet arrays hold both sides of each polygon: polygon k uses element k and element n + k, as
  // darea and xsol do in the solar-direct mode.
  alloc(s.irea2, facet, per_polygon("irea2"));
  alloc(s.irea, facet, per_polygon("irea"));
  alloc(s.pint, facet, per_polygon("pint"));
  alloc(s.darea, facet, per_polygon("darea"));
  alloc(s.fd, facet, per_polygon("fd"));
  // The spare_edge_slots extra zero elements go past the 4N vertex slots.
  alloc(s.skips, slot + viewfactors::spare_edge_slots,
        per_slot("skips"));  // spare zero slots: the plain edges of far patches
  alloc(s.vertexcount, slot, per_slot("vertexcount"));
  alloc(s.pairs.islot, poly, per_polygon("islot"));
  alloc(s.pairs.islotfull, poly, per_polygon("islotfull"));
  alloc(s.isc, poly, per_polygon("isc"));
  alloc(s.za, slot, per_slot("za"));
  alloc(s.soilhigh, poly, per_polygon("soilhigh"));
  alloc(s.pcenter, poly, per_polygon("pcenter"));
  alloc(s.pnorm, poly, per_polygon("pnorm"));
  alloc(s.psize, poly, per_polygon("psize"));
  alloc(s.marker, slot + 10, per_slot("marker"));
  alloc(s.visib, poly, per_polygon("visib"));
  alloc(s.xsol, facet, per_polygon("xsol"));
  // The table is sized by size_maxhash, so it never exceeds maxhash_cap entries.
  s.pairs.allocate(z.maxhash, "the pair table (ia, ja, an), sized from \"poly.in\"");
  alloc(s.aa, slot, per_slot("aa"));
  alloc(s.plai, poly, per_polygon("plai"));
  alloc(s.pr, poly, per_polygon("pr"));
  alloc(s.ph, poly, per_polygon("ph"));
  alloc(s.pclump, poly, per_polygon("pclump"));
  alloc(s.plthick, poly, per_polygon("plthick"));
  alloc(s.plsize, poly, per_polygon("plsize"));
  alloc(s.ilad, poly, per_polygon("ilad"));
  // The images come last because widen_pictures calls allocate_images again on its own whenever
  // the pictures grow.
  allocate_images(s);
  textio::console(textio::list() << "  >>allocate all done");
}

void allocate_images(state::sharedef& s) {
  const auto image = static_cast<std::int64_t>(state::image_size(s.mxpic, s.mypic));
  // pages a mode never draws into cost no memory
  alloc(s.pic, image, "the id image pic (-size)");
  // The square is taken in 64 bits: npad = 50,000 would give 2.5e9, beyond an int32.
  alloc(s.pad, std::int64_t{s.npad} * s.npad, "the edge work image pad (-size)");
  alloc(s.zbuffer, image, "the depth image zbuffer (-size)");
  alloc(s.pic1, image, "the id image pic1 (-size)");
  alloc(s.pic2, image, "the id image pic2 (-size)");
  alloc(s.pic_sub, image, "the sub-element image pic_sub (-size)");
}

void widen_pictures(state::sharedef& s, state::pixel_map& pix, std::int32_t grow) {
  // A zero or negative growth changes nothing, so the images keep their contents.
  if (grow <= 0) return;
  // Example: grow = 5 turns a 500 × 400 picture into 510 × 410 and adds 5 to offa and offb.
  s.mxpic += 2 * grow;
  s.mypic += 2 * grow;
  s.npad = size_npad(0, s.mxpic);
  s.offa += static_cast<float>(grow);
  s.offb += static_cast<float>(grow);
  // The mapping's offsets are copied only after the shift, so projections through pix land on the
  // new, wider images.
  pix.b = s.offa;
  pix.d = s.offb;
  // Reallocation zero-fills every image, so anything drawn before the growth is lost.
  allocate_images(s);
}

void clear_all(state::sharedef& s, const run_sizes& z) {
  // Each element is value-initialised from its own type, so the same lambda clears numeric arrays
  // and arrays of fixed-size elements alike.
  auto zero = [](auto& v) { std::fill(v.begin(), v.end(), std::decay_t<decltype(v[0])>{}); };
  zero(s.darea);
  zero(s.pint);
  s.pairs.clear(z.maxhash);
  zero(s.xsol);
  zero(s.skips);
  zero(s.indx);
  zero(s.ind);
  zero(s.nlist);
  zero(s.zpoint);
  zero(s.irea);
  zero(s.irea2);
  zero(s.pairs.islot);
  zero(s.pairs.islotfull);
  zero(s.isc);
  zero(s.plai);
  zero(s.ilad);
  zero(s.pr);
  zero(s.ph);
  zero(s.plsize);
  zero(s.plthick);
  zero(s.pclump);
  textio::console(textio::list() << "    ->memset all done");
  // This runs after the zeroing above, which would otherwise wipe it. It starts at 1, so element 0
  // stays 0 and slots 1..maxpoint read 1.
  for (std::int32_t i = 1; i <= z.maxpoint; ++i) s.nlist[static_cast<std::size_t>(i)] = 1;
}

// The release order has no dependencies between arrays. Each array is left unallocated and needs
// allocate_all again before any later use.
void release_all(state::sharedef& s) {
  release(s.soilhigh);
  release(s.visib);
  release(s.marker);
  s.pairs.release();
  release(s.zpoint);
  release(s.nlist);
  release(s.ind);
  release(s.indx);
  release(s.fsign);
  release(s.irea2);
  release(s.irea);
  release(s.pairs.islot);
  release(s.vertexcount);
  release(s.skips);
  release(s.za);
  release(s.aa);
  release(s.psize);
  release(s.pnorm);
  release(s.pcenter);
  release(s.fd);
  release(s.darea);
  release(s.xsol);
  release(s.pint);
  release(s.pclump);
  release(s.plthick);
  release(s.plsize);
  release(s.ph);
  release(s.pr);
  release(s.ilad);
  release(s.plai);
}

}  // namespace scanopy
