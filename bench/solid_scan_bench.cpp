// Solid scan conversion of one projection at resolution 5000: generated
// scenes of 10^3, 10^4 and 10^5 small triangles and quadrilaterals (a few to
// a few dozen pixels across, some below the small-polygon limit) at random
// positions and depths, drawn with pf00new into the id and depth images.
// Pictures are cleared between passes outside the timed region; the edge
// work image is cleared once, its marker running on as in one long pass.
#include <benchmark/benchmark.h>

#include "bench_polygon.hpp"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/rounding.hpp"
#include "raster/solid_scan.hpp"

namespace {

using bench::polygon;

struct scene {
  std::int32_t res;
  std::vector<polygon> polys;
  std::vector<std::int32_t> pic;
  std::vector<float> zbuffer;
  std::vector<std::int32_t> pad;
  std::int32_t ibase = 1;

  scene(std::int32_t resolution, std::int32_t npoly) : res(resolution) {
    std::minstd_rand gen(4711);
    std::uniform_real_distribution<float> centre(40.0f, static_cast<float>(res) - 40.0f);
    std::uniform_real_distribution<float> radius(1.0f, 14.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> depth(-50.0f, 50.0f);
    for (std::int32_t k = 1; k <= npoly; ++k) {
      polygon p;
      p.nl = k % 2 == 0 ? 4 : 3;
      p.ics = k % 3 == 0 ? -k : k;
      const float cx = centre(gen), cy = centre(gen), r = radius(gen), t0 = turn(gen);
      float x[4], y[4];
      for (int i = 0; i < p.nl; ++i) {
        const float t = t0 + 6.2831853f * static_cast<float>(i) / static_cast<float>(p.nl);
        x[i] = cx + r * std::cos(t);
        y[i] = cy + r * std::sin(t);
        p.pol[i] = {rnd::nint(x[i]), rnd::nint(y[i])};
      }
      float s = 0.0f;
      for (int i = 0; i < p.nl; ++i) {
        const int j = (i + 1) % p.nl;
        s += (x[j] - x[i]) * (y[i] + y[j]);
      }
      p.area = static_cast<std::int32_t>(std::fabs(0.5f * s));
      const float z0 = depth(gen);
      for (int i = 0; i < p.nl; ++i) p.zp[i] = z0 + 0.1f * depth(gen);
      polys.push_back(p);
    }
    const std::size_t pixels = static_cast<std::size_t>(res + 1) * (res + 1);
    pic.assign(pixels, 0);
    zbuffer.assign(pixels, -9999.0f);
    pad.assign(static_cast<std::size_t>(res) * res, 0);
  }

  void clear() {
    std::fill(pic.begin(), pic.end(), 0);
    std::fill(zbuffer.begin(), zbuffer.end(), -9999.0f);
  }

  std::int64_t project() {
    const raster::scan_images img{pic.data(), zbuffer.data(), pad.data(), res, res, res};
    const std::array<std::int32_t, 4> vcount{1, 1, 1, 1};
    const std::array<std::int32_t, 4> codes{6, 4, 4, 0};
    std::int64_t pixels = 0;
    for (const polygon& p : polys) {
      std::int32_t jarea = 0, area = p.area;
      bool outside = false;
      raster::pf00new(img, p.pol, p.zp, p.nl, p.ics, ibase, jarea, vcount, codes.data(), outside, area);
      pixels += jarea;
    }
    return pixels;
  }
};

void BM_SolidProjection(benchmark::State& st) {
  scene sc(5000, static_cast<std::int32_t>(st.range(0)));
  std::int64_t pixels = 0;
  for (auto _ : st) {
    st.PauseTiming();
    sc.clear();
    st.ResumeTiming();
    pixels = sc.project();
    benchmark::DoNotOptimize(pixels);
  }
  st.counters["pixels"] = static_cast<double>(pixels);
  st.counters["polygons/s"] = benchmark::Counter(static_cast<double>(sc.polys.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  st.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SolidProjection)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
