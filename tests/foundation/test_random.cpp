#include "foundation/random.hpp"

#include <gtest/gtest.h>

#include "foundation/rounding.hpp"

TEST(Uniform, FirstValuesFromInitialState) {
  rng::uniform g;
  // state 1 -> 69070 -> 69070*69069+1 mod 2^32 = 475628535
  EXPECT_EQ(rng::ranf(g), static_cast<float>(69070u >> 8) * 0x1p-24f);
  EXPECT_EQ(g.state, 69070u);
  EXPECT_EQ(rng::ranf(g), static_cast<float>(475628535u >> 8) * 0x1p-24f);
  EXPECT_EQ(g.state, 475628535u);
}

TEST(Uniform, ReseedingSetsStateThenSteps) {
  rng::uniform g;
  rng::ranf(g);
  const float r = rng::ranf(g, 1001);
  EXPECT_EQ(g.state, 1001u * 69069u + 1u);
  EXPECT_EQ(r, static_cast<float>((1001u * 69069u + 1u) >> 8) * 0x1p-24f);
  rng::uniform h;
  rng::ranf(h, 1001);
  EXPECT_EQ(rng::ranf(g), rng::ranf(h));  // same seed, same stream
  // zero and negative seeds do not reseed
  rng::uniform a, b;
  rng::ranf(a, 0);
  rng::ranf(b, -5);
  EXPECT_EQ(a.state, 69070u);
  EXPECT_EQ(b.state, 69070u);
}

TEST(Uniform, ValuesInUnitInterval) {
  rng::uniform g;
  for (int i = 0; i < 100000; ++i) {
    const float r = rng::ranf(g);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(Rounding, NintHalvesAwayFromZero) {
  EXPECT_EQ(rnd::nint(2.5f), 3);
  EXPECT_EQ(rnd::nint(-2.5f), -3);
  EXPECT_EQ(rnd::nint(2.49f), 2);
  EXPECT_EQ(rnd::nint(-0.4f), 0);
  // the addition is made in float: just below one half rounds up to 1
  EXPECT_EQ(rnd::nint(0.49999997f), 1);
  EXPECT_EQ(rnd::nint(-0.49999997f), -1);
  // from 2^23 on every float is whole and is kept (adding 0.5 would tie to even)
  EXPECT_EQ(rnd::nint(8388609.0f), 8388609);
  EXPECT_EQ(rnd::nint(-8388609.0f), -8388609);
  EXPECT_EQ(rnd::nint(8388607.5f), 8388608);
  EXPECT_EQ(rnd::trunc(-2.7f), -2);
  EXPECT_EQ(rnd::trunc(2.7f), 2);
}
