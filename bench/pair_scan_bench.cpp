// Pair-counting projection: a few thousand overlapping triangles and
// quadrilaterals in layers drawn with pf01new into one picture, every
// overlapped pixel reported to the pair table. The first pass fills the
// table; later passes meet known pairs, as later directions of a run do.
// Also the insertion alone, over a table at its dump threshold.
#include <benchmark/benchmark.h>

#include "bench_polygon.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/pair_scan.hpp"
#include "raster/pair_table.hpp"
#include "state/shared_state.hpp"

namespace {

using bench::polygon;

// Truncated shoelace area of the rounded vertices.
std::int32_t pixel_area(const polygon& p) {
  std::int64_t s = 0;
  for (int i = 0; i < p.nl; ++i) {
    const auto& a = p.pol[i];
    const auto& b = p.pol[(i + 1) % p.nl];
    s += static_cast<std::int64_t>(b.x - a.x) * (a.y + b.y);
  }
  return static_cast<std::int32_t>((s < 0 ? -s : s) / 2);
}

// An empty pair table of capacity m for n polygons, with its row slots.
void size_table(state::sharedef& s, std::int32_t n, std::int64_t m) {
  s.pairs.allocate(m, "a pair table");
  s.isc.assign(n + 1, 0);
  s.pairs.islot.assign(n + 1, 0);
  pairtab::getfun(s.pairs.islot, n, n, m);
}

struct scene {
  std::int32_t res;
  std::int32_t n;
  std::int64_t m;
  std::vector<polygon> polys;
  state::sharedef s;

  scene(std::int32_t resolution, std::int32_t npoly, std::int32_t size, std::int64_t capacity)
      : res(resolution), n(npoly), m(capacity) {
    std::minstd_rand gen(12345);
    std::uniform_int_distribution<int> pos(1, res - size - 1);
    std::uniform_int_distribution<int> off(size / 3, size);
    std::uniform_real_distribution<float> depth(-50.0f, 50.0f);
    // polygons listed far to near by their layer, as a projection orders them
    for (std::int32_t k = 1; k <= n; ++k) {
      polygon p;
      p.nl = k % 2 == 0 ? 4 : 3;
      p.ics = k % 3 == 0 ? -k : k;
      const int x = pos(gen), y = pos(gen);
      p.pol[0] = {x, y};
      p.pol[1] = {x + off(gen), y + off(gen) / 4};
      p.pol[2] = {x + off(gen) / 2, y + off(gen)};
      if (p.nl == 4) p.pol[3] = {x - off(gen) / 4 + size / 4, y + off(gen)};
      const float layer = -50.0f + 100.0f * static_cast<float>(k) / static_cast<float>(n);
      for (int i = 0; i < p.nl; ++i) p.zp[i] = layer + 0.05f * depth(gen);
      p.area = pixel_area(p);
      polys.push_back(p);
    }
    s.mxpic = s.mypic = res;
    s.npad = res;
    state::assign(s.pic, state::image_size(res, res), 0);
    state::assign(s.zbuffer, s.pic.size(), -9999.0f);
    state::assign(s.pad, static_cast<std::size_t>(res) * res, 0);
    size_table(s, n, m);
  }

  // One projection: cleared pictures, marker restarted, every polygon drawn.
  std::int64_t project(std::int32_t& ifull) {
    std::fill(s.pic.begin(), s.pic.end(), 0);
    std::fill(s.zbuffer.begin(), s.zbuffer.end(), -9999.0f);
    std::fill(s.pad.begin(), s.pad.end(), 0);
    const raster::scan_images img{s.pic.data(), s.zbuffer.data(), s.pad.data(), res, res, res};
    const raster::pair_sink pairs{s, n, m, ifull, n};
    const std::array<std::int32_t, 4> vcount{1, 1, 1, 1};
    const std::array<std::int32_t, 4> codes{6, 4, 4, 0};
    std::int32_t ibase = 1;
    std::int64_t pixels = 0;
    for (const polygon& p : polys) {
      std::int32_t jarea = 0, area = p.area;
      bool outside = false;
      raster::pf01new(img, p.pol, p.zp, p.nl, p.ics, jarea, pairs, ibase, vcount, codes.data(), outside, area);
      pixels += jarea;
    }
    return pixels;
  }
};

void BM_PairCountingProjection(benchmark::State& st) {
  // room for 200 pairs per polygon, never less than 2,000,000
  const std::int64_t capacity = std::max<std::int64_t>(2'000'000, 200 * st.range(1));
  scene sc(static_cast<std::int32_t>(st.range(0)), static_cast<std::int32_t>(st.range(1)),
           static_cast<std::int32_t>(st.range(2)), capacity);
  std::int32_t ifull = 0;
  std::int64_t pixels = 0;
  for (auto _ : st) {
    pixels = sc.project(ifull);
    benchmark::DoNotOptimize(pixels);
  }
  st.counters["pixels"] = static_cast<double>(pixels);
  st.counters["pairs"] = ifull;
  st.counters["px/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}
// resolution, polygons, polygon size in pixels: two small pictures, then the
// scene sizes of the benchmark suite (bench/run_all.sh) at resolution 5000
BENCHMARK(BM_PairCountingProjection)
    ->Args({1000, 4000, 60})
    ->Args({2000, 20000, 40})
    ->Args({5000, 1000, 40})
    ->Args({5000, 10000, 40})
    ->Args({5000, 100000, 40})
    ->Unit(benchmark::kMillisecond);

// Insertions of random signed pairs into a table filled to 2 % with others.
void BM_Addq(benchmark::State& st) {
  const std::int32_t n = 20000;
  const std::int64_t m = 10'000'000;
  state::sharedef s;
  size_table(s, n, m);
  std::minstd_rand gen(7);
  std::uniform_int_distribution<int> id(1, n);
  auto signed_id = [&] { return (gen() & 1) ? id(gen) : -id(gen); };
  std::int32_t ifull = 0;
  while (!pairtab::dump_due(ifull, m)) pairtab::addq(s, n, m, signed_id(), signed_id(), 1, ifull, n);
  std::vector<std::pair<std::int32_t, std::int32_t>> batch(1 << 16);
  for (auto& b : batch) b = {signed_id(), signed_id()};
  for (auto _ : st) {
    for (const auto& [a, b] : batch) pairtab::addq(s, n, m, a, b, 1, ifull, n);
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(batch.size()));
  st.counters["longest probe"] = s.pairs.nhash;
}
BENCHMARK(BM_Addq)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
