// Shared vertices and edges of the scene polygons. Routines: `markp`, `heaps`, `ngt`.

#include "scene/shared_vertices.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/large_array.hpp"
#include "foundation/rounding.hpp"
#include "foundation/run_end.hpp"
#include "foundation/sorting.hpp"
#include "foundation/textio.hpp"
#include "scene/pixel_mapping.hpp"

namespace scene {

namespace {

// Quantised coordinate k (0 x, 1 y, 2 z) of a vertex on the 1/a grid.
inline std::int32_t quant(float a, const state::point3& p, int k) { return rnd::nint(a * p[k]); }

inline bool same_cell(float a, const state::point3& p, const state::point3& q) {
  return quant(a, p, 0) == quant(a, q, 0) && quant(a, p, 1) == quant(a, q, 1) &&
         quant(a, p, 2) == quant(a, q, 2);
}

// Moves the entry at position i down the heap 1..last while a child is
// greater; the right child is taken unless the left one is strictly greater.
void sift_down(float a, std::vector<std::int32_t>& indx, const std::vector<std::int32_t>& zpoint,
               const std::vector<state::point3>& za, std::int32_t i, std::int32_t last) {
  while (2 * i <= last) {
    std::int32_t c = 2 * i;
    if (c + 1 <= last && ngt(a, za, zpoint, indx, c, c + 1) != 1) c = c + 1;
    if (ngt(a, za, zpoint, indx, c, i) != 1) return;
    std::swap(indx[i], indx[c]);
    i = c;
  }
}

// Corners (1-based) at the first and second end of edge l of nl.
inline std::pair<int, int> edge_ends(int l, int nl) {
  return l < nl ? std::pair{l, l + 1} : std::pair{1, nl};
}

const std::string stars28(28, '*');

}  // namespace

std::int32_t ngt(float a, const std::vector<state::point3>& za, const std::vector<std::int32_t>& zpoint,
                 const std::vector<std::int32_t>& indx, std::int32_t i, std::int32_t j) {
  const state::point3& p = za[zpoint[indx[i]]];
  const state::point3& q = za[zpoint[indx[j]]];
  for (int k = 0; k < 3; ++k) {
    const std::int32_t qp = quant(a, p, k);
    const std::int32_t qq = quant(a, q, k);
    if (qp != qq) return qp > qq ? 1 : -1;
  }
  return 0;
}

void heaps(float a, std::vector<std::int32_t>& indx, const std::vector<std::int32_t>& zpoint,
           const std::vector<state::point3>& za, std::int32_t n) {
  textio::console(textio::list() << "  >>will sort " << n << " vertex");
  for (std::int32_t i = 1; i <= n; ++i) indx[i] = i;
  // build: each child greater than its parent is swapped up, then sifted down
  for (std::int32_t k = n; k >= 2; --k) {
    const std::int32_t p = k / 2;
    if (ngt(a, za, zpoint, indx, k, p) == 1) {
      std::swap(indx[k], indx[p]);
      sift_down(a, indx, zpoint, za, k, n);
    }
  }
  // extract: the greatest goes to the end of the shrinking heap
  for (std::int32_t k = n; k >= 2; --k) {
    std::swap(indx[1], indx[k]);
    sift_down(a, indx, zpoint, za, 1, k - 1);
  }
}

void markp(state::sharedef& s, std::int32_t maxpoint, std::int32_t jj, std::int32_t& jjc, float a,
           std::int64_t /*maxcoef*/) {
  // the mark bytes serve as scratch for jj entries
  if (jj < 1) fail::stop("vertex merge: the scene has no vertex");
  if (static_cast<std::int64_t>(s.marker.size()) <= jj + 1)
    fail::stop("vertex merge: " + std::to_string(jj) +
               " vertex slots exceed the work space of the edge sort");

  std::fill(s.vertexcount.begin() + 1, s.vertexcount.begin() + 1 + maxpoint, 0);
  std::fill(s.skips.begin() + 1, s.skips.begin() + 1 + jj, 0);

  heaps(a, s.indx, s.zpoint, s.za, jj);

  // merge runs of equal quantised coordinates into their first slot
  std::int32_t icount = 0;
  std::int32_t r = s.zpoint[s.indx[1]];
  s.vertexcount[r] = 1;
  for (std::int32_t i = 2; i <= jj; ++i) {
    const std::int32_t v = s.zpoint[s.indx[i]];
    if (same_cell(a, s.za[v], s.za[r])) {
      ++icount;
      s.zpoint[s.indx[i]] = r;
      ++s.vertexcount[r];
    } else {
      r = v;
      s.vertexcount[r] = 1;
    }
  }
  textio::console(textio::list() << "  >>" << icount << " common points found");

  // list the polygons by their last slots
  const std::int32_t given = jjc;
  jjc = 0;
  for (std::int32_t j = 1; j <= jj; ++j) {
    if (s.nlist[j] == 1) continue;
    ++jjc;
    if (jjc < static_cast<std::int32_t>(s.ind.size())) s.ind[jjc] = j;
  }
  textio::console(textio::list() << stars28);
  textio::console(textio::list() << "Number of polygons is " << jjc);
  textio::console(textio::list() << stars28);
  if (jjc > given) fail::stop("too many polygons.");

  textio::console(textio::list() << "  >>finding common edges...");

  // edge list: key (smaller, larger representative) in lo, hi; slot of the edge in indx
  std::vector<std::int32_t> lo(static_cast<std::size_t>(jj) + 1), hi(static_cast<std::size_t>(jj) + 1);
  std::int32_t it = 0, maxpnt = 0;
  for (std::int32_t k = 1; k <= jjc; ++k) {
    const std::int32_t nl = s.nlist[s.ind[k]];
    const std::int32_t j0 = s.ind[k] - nl;
    for (std::int32_t l = 1; l <= nl; ++l) {
      const auto [e1, e2] = edge_ends(l, nl);
      const std::int32_t r1 = s.zpoint[j0 + e1], r2 = s.zpoint[j0 + e2];
      ++it;
      lo[it] = std::min(r1, r2);
      hi[it] = std::max(r1, r2);
      s.indx[it] = j0 + l;
      maxpnt = std::max(maxpnt, hi[it]);
    }
  }
  textio::console(textio::list() << "  >>total " << it << " edges");
  textio::console(textio::list() << "  >>max zpoint = " << maxpnt);

  // sort by the smaller end, then inside each run by the larger end
  std::fill(s.marker.begin() + 1, s.marker.begin() + 1 + it, 0);
  s.marker[1] = 1;
  s.marker[it + 1] = 1;
  sorting::bitsorti(&lo[1], &hi[1], &s.indx[1], &s.marker[1], it);
  sorting::bitsorti(&hi[1], &lo[1], &s.indx[1], &s.marker[1], it);
  textio::console(textio::list() << "    >>bits4 one ");

  // the edge codes start from zero over every slot of the run
  std::fill(s.skips.begin() + 1, s.skips.begin() + 1 + maxpoint, 0);
  textio::console(textio::list() << "    >>memset skips done ");

  // every copy of a key after the first in the sorted list repeats it
  icount = 0;
  std::int32_t j = 1;
  for (std::int32_t l = 2; l <= it; ++l) {
    if (hi[l] == hi[j] && lo[l] == lo[j]) {
      s.skips[s.indx[l]] = 1;
      ++icount;
    } else {
      j = l;
    }
  }
  textio::console(textio::list() << "  >>" << icount << " edges won't be drawn...");

  // claim each representative for the first edge, in polygon order, that
  // reaches it
  std::vector<std::uint8_t> claimed(static_cast<std::size_t>(maxpnt) + 1, 0);
  for (std::int32_t k = 1; k <= jjc; ++k) {
    const std::int32_t nl = s.nlist[s.ind[k]];
    const std::int32_t j0 = s.ind[k] - nl;
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (s.skips[j0 + l] == 1) continue;
      const auto [e1, e2] = edge_ends(l, nl);
      const std::int32_t r1 = s.zpoint[j0 + e1], r2 = s.zpoint[j0 + e2];
      std::int32_t code = 0;
      if (claimed[r1] == 0) {
        claimed[r1] = 1;
        code += 2;
      }
      if (claimed[r2] == 0) {
        claimed[r2] = 1;
        code += 4;
      }
      s.skips[j0 + l] = code;
    }
  }
}

void map_and_share(state::sharedef& s, std::int32_t maxpoint, std::int32_t jj, std::int32_t& npoly,
                   std::int64_t maxhash, float& a, float& b, float& c, float& d, float& delx, float& dely,
                   float dx, float dy, const std::array<float, 4>& smin, const std::array<float, 4>& smax) {
  scale2(s, a, b, c, d, jj, delx, dely, dx, dy, smin, smax);
  textio::console(textio::list() << "    >>a,b,c,d=" << a << b << c << d);
  markp(s, maxpoint, jj, npoly, 100.0f * a, maxhash);
}

}  // namespace scene
