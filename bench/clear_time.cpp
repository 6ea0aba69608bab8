// The unit of the speed goals: the seconds of clearing the id and the depth
// image of one projection once, at a resolution (default 5000, pictures of
// (resolution + 1)^2 pixels), as scanopy clears them before each
// projection. Prints the median of 7 clears after one that faults the pages in.
//
//   clear_time [resolution]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/large_array.hpp"

int main(int argc, char** argv) {
  const long resolution = argc > 1 ? std::atol(argv[1]) : 5000;
  if (resolution < 1) {
    std::fprintf(stderr, "usage: clear_time [resolution]\n");
    return 1;
  }
  const auto pixels = static_cast<std::size_t>(resolution + 1) * static_cast<std::size_t>(resolution + 1);
  foundation::large_array<std::int32_t> id;
  foundation::large_array<float> depth;
  id.allocate(pixels, "id image");
  depth.allocate(pixels, "depth image");

  std::vector<double> seconds;
  for (int round = 0; round < 8; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    std::fill(id.begin(), id.end(), 0);
    std::fill(depth.begin(), depth.end(), -9999.0f);
    const auto t1 = std::chrono::steady_clock::now();
    if (round > 0) seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  std::sort(seconds.begin(), seconds.end());
  // the arrays are read once more, so the clears cannot be left out
  volatile float sink = static_cast<float>(id[pixels / 2]) + depth[pixels / 3];
  (void)sink;
  std::printf("%.4f\n", seconds[seconds.size() / 2]);
  return 0;
}
