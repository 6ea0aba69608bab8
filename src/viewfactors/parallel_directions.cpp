#include "viewfactors/parallel_directions.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/in_order.hpp"
#include "foundation/run_end.hpp"
#include "foundation/workers.hpp"
#include "raster/pair_table.hpp"
#include "viewfactors/projection.hpp"
#include "viewfactors/sky_counts.hpp"

namespace viewfactors {

namespace {

// One worker: its state and its pair table's fill counter.
struct worker {
  std::unique_ptr<state::sharedef> s;
  std::int32_t ifull = 0;      // entries created since its last periodic dump
  std::int64_t hashstart = 0;  // first entry after its last packing
};

// What one direction adds to the run's sums, as its worker left it.
struct direction_sums {
  std::vector<float> pint;          // [facet] this direction's pixel counts (as reals)
  std::vector<std::int32_t> irea;   // [k] visible pixels facing the direction
  std::vector<std::int32_t> irea2;  // [k] visible pixels not facing it
};

// Adds direction d's sums to s as the projection and the loop of one thread
// add them: pint of both facets of every polygon, then the sky counts.
void add_sums(state::sharedef& s, std::int32_t n, float zen, float azim, const direction_sums& d) {
  for (std::int32_t k = 1; k <= n; ++k) {
    s.pint[n + k] += d.pint[n + k];
    const float before = s.pint[k];
    s.pint[k] += d.pint[k];
    if (d.pint[k] != 0.0f && s.pint[k] == before) fail::stop("pint overflow");
  }
  set_fd(s, n, zen, direction_vector(zen, azim), d.irea, d.irea2, s.fd);
}

// The arrays a view-factor direction draws into, exchanged between two
// states: the id images, the depth image, the edge work image with its
// marker and the pair table's entries.
void swap_drawing_arrays(state::sharedef& a, state::sharedef& b) {
  std::swap(a.pad, b.pad);
  std::swap(a.pad_marker, b.pad_marker);
  std::swap(a.pic, b.pic);
  std::swap(a.pic1, b.pic1);
  std::swap(a.zbuffer, b.zbuffer);
  std::swap(a.pairs.entries, b.pairs.entries);
  std::swap(a.pairs.occupied, b.pairs.occupied);
}

// Worker 0 draws into the arrays of the run's state, which are in memory
// already, and gives them back when the loop ends, also when it stops.
class borrowed_arrays {
 public:
  borrowed_arrays(state::sharedef& run, state::sharedef& worker) : run_(run), worker_(worker) {
    swap_drawing_arrays(run_, worker_);
  }
  borrowed_arrays(const borrowed_arrays&) = delete;
  borrowed_arrays& operator=(const borrowed_arrays&) = delete;
  ~borrowed_arrays() { swap_drawing_arrays(run_, worker_); }

 private:
  state::sharedef& run_;
  state::sharedef& worker_;
};

// True when entries 1..maxhash of the table hold a pair.
bool holds_pairs(const state::sharedef& w, std::int64_t maxhash) {
  const state::pair_store& t = w.pairs;
  for (std::int64_t e = 1; e <= maxhash; ++e)
    if (t[e].ia != 0) return true;
  return false;
}

}  // namespace

int direction_workers(const state::sharedef& s, std::int32_t directions) {
  const int wanted = std::min<std::int64_t>(workers::threads(), std::max<std::int32_t>(directions, 1));
  if (wanted <= 1) return 1;
  // a worker draws no sub-element image
  const std::uint64_t sub = static_cast<std::uint64_t>(s.pic_sub.size()) * sizeof(std::int16_t);
  const std::uint64_t bytes = state::worker_bytes(s);
  return workers::fit_in_memory(wanted, bytes > sub ? bytes - sub : bytes, "the view-factor directions");
}

std::int32_t parallel_directions(state::sharedef& s, const alldir_args& args, int nworkers,
                                 std::int32_t istar, std::int32_t iend, std::span<const float> zenith,
                                 std::span<const float> azimuth, const direction_opening& opening,
                                 const direction_work& work, std::int64_t& hashstart) {
  const std::int32_t n = args.jjc;
  const std::int64_t m = args.maxhash;
  const std::size_t facets = 2 * static_cast<std::size_t>(n);
  const std::int64_t count = static_cast<std::int64_t>(iend) - istar + 1;

  // the workers' states; their self-view counts start from zero. Nothing in
  // a view-factor direction reads the sub-element image, so no worker draws
  // one: the run's own stays as it was before the loop.
  std::vector<worker> pool(static_cast<std::size_t>(nworkers));
  for (worker& w : pool) {
    w.s = state::worker_copy(s);
    w.s->pic_sub = {};
    std::fill(w.s->isc.begin(), w.s->isc.end(), 0);
  }
  const borrowed_arrays run_arrays(s, *pool[0].s);

  dump_numbers dumps;
  workers::in_order<direction_sums> sums(count);

  workers::for_each_in_order(count, nworkers, [&](std::int64_t item, int id) {
    worker& w = pool[static_cast<std::size_t>(id)];
    state::sharedef& ws = *w.s;
    const std::int32_t iac = istar + static_cast<std::int32_t>(item);
    if (opening) opening(iac);
    if (pairtab::dump_due(w.ifull, m)) {
      std::int32_t before = dumps.take();  // dumptables writes number before + 1
      pairtab::dumptables(ws, m, pairtab::dump_kind::periodic, w.hashstart, before, w.ifull);
    }
    // this direction's pixel totals alone
    std::fill_n(ws.pint.begin() + 1, facets, 0.0f);
    work(ws, iac, w.ifull);

    direction_sums d;
    d.pint.assign(ws.pint.begin(), ws.pint.begin() + static_cast<std::ptrdiff_t>(facets) + 1);
    d.irea.assign(ws.irea.begin(), ws.irea.begin() + static_cast<std::ptrdiff_t>(n) + 1);
    d.irea2.assign(ws.irea2.begin(), ws.irea2.begin() + static_cast<std::ptrdiff_t>(n) + 1);
    // the sums of s grow in direction order
    sums.put(item, std::move(d), [&](std::int64_t done, const direction_sums& r) {
      const auto dir = static_cast<std::size_t>(istar + static_cast<std::int32_t>(done));
      add_sums(s, n, zenith[dir], azimuth[dir], r);
    });
  });

  // self-view counts of all workers
  for (const worker& w : pool)
    for (std::size_t k = 0; k < s.isc.size() && k < w.s->isc.size(); ++k) s.isc[k] += w.s->isc[k];

  // the last dumps: every table holding pairs, in worker order; a run that
  // found no pair at all still leaves one dump (the placeholder pair)
  std::int32_t ifile = dumps.handed();
  for (worker& w : pool)
    if (holds_pairs(*w.s, m))
      pairtab::dumptables(*w.s, m, pairtab::dump_kind::final, hashstart, ifile, w.ifull);
  if (ifile == 0)
    pairtab::dumptables(*pool[0].s, m, pairtab::dump_kind::final, hashstart, ifile, pool[0].ifull);
  return ifile;
}

}  // namespace viewfactors
