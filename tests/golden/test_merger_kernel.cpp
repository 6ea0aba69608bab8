// Golden outputs of the merger's own kernel routines: sort_halves on lists
// with ties inside and across the halves, planeequation through each of its
// branches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "legacy/merger_geometry.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"

namespace {

class GoldenMergerKernel : public support::scratch_dir_test {};

TEST_F(GoldenMergerKernel, SortHalvesAndPlaneEquation) {
  support::golden_run g;
  support::digest d;
  std::string console;

  // odd and even counts, ties within a half and across the halves, negative values
  const std::vector<std::vector<float>> lists = {
      {5, 1, 4, 3, 2, 0},
      {2.5f, -1, 2.5f, 7, 0, -1, 2.5f, 3, 7, -0.5f, 1e-3f},
      {4.5f},
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3},
  };
  for (std::size_t l = 0; l < lists.size(); ++l) {
    std::vector<float> a = lists[l];
    std::vector<std::int32_t> ia(a.size(), -9);
    const auto n = static_cast<std::int32_t>(a.size());
    merger::sort_halves(ia.data(), a.data(), n, n);
    d.values("sort_halves " + std::to_string(l) + " a", a)
        .values("sort_halves " + std::to_string(l) + " ia", ia);
  }

  // corners 1 to 3 (x, y, z each); fa, fb, fc enter as 7, 9, 11
  const struct {
    const char* what;
    float corners[9];
  } planes[] = {
      {"flat within the tolerance", {0, 0, 2, 5, 1, 2.005f, 3, 7, 1.995f}},
      {"x1 = x3", {0, 0, 0, 1, 0, 1, 0, 1, 2}},
      {"x3 = x2", {0, 0, 0, 1, 0, 1, 1, 1, 3}},
      {"x1 = x2", {0, 0, 0, 0, 1, 2, 1, 0, 1}},
      {"all x apart", {0, 0, 1, 1, 0, 2, 2, 1, 5}},
      {"tilted, all x apart", {0.3f, -1.2f, 0.7f, 2.9f, 0.4f, -0.35f, -1.1f, 1.7f, 1.25f}},
      {"x3 = x2 singular", {0, 0, 0, 1, 0, 1, 1, 0, 3}},
      {"all x equal, singular", {0, 0, 0, 0, 1, 1, 0, 2, 5}},
  };
  for (const auto& p : planes) {
    float fa = 7, fb = 9, fc = 11;
    const support::outcome o = support::run([&] { merger::planeequation(p.corners, fa, fb, fc); });
    ASSERT_FALSE(o.end) << p.what;
    console += o.out;
    d.line(p.what).value("  fa", fa).value("  fb", fb).value("  fc", fc);
  }
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("merger_kernel"));
}

}  // namespace
