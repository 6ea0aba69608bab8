#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/in_order.hpp"
#include "foundation/workers.hpp"

namespace {

// Results put in any order are taken in item order, each once, and only
// once every earlier one is in.
TEST(InOrder, ResultsAreTakenInItemOrderOnceTheirTurnComes) {
  struct order_case {
    const char* what;
    std::vector<std::int64_t> puts;
    std::vector<std::size_t> taken_after;  // results taken after each put
  } cases[] = {
      {"in order", {0, 1, 2, 3}, {1, 2, 3, 4}},
      {"reversed", {3, 2, 1, 0}, {0, 0, 0, 4}},
      {"a gap closed late", {0, 2, 3, 1}, {1, 1, 1, 4}},
      {"pairs swapped", {1, 0, 3, 2}, {0, 2, 2, 4}},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.what);
    workers::in_order<std::int64_t> results(4);
    std::vector<std::int64_t> taken;
    for (std::size_t k = 0; k < c.puts.size(); ++k) {
      results.put(c.puts[k], 10 * c.puts[k], [&](std::int64_t item, std::int64_t value) {
        EXPECT_EQ(value, 10 * item);
        taken.push_back(item);
      });
      EXPECT_EQ(taken.size(), c.taken_after[k]) << "after put " << k;
    }
    EXPECT_EQ(taken, (std::vector<std::int64_t>{0, 1, 2, 3}));
  }
}

// Float additions whose result depends on their order come out as one
// thread adds them, whichever worker finishes first.
TEST(InOrder, FloatSumsOfWorkersEqualTheSumsOfOneThread) {
  std::vector<float> values;
  for (int i = 0; i < 400; ++i) values.push_back(i % 3 == 0 ? 1e8f : (i % 3 == 1 ? 1.0f : -1e8f + 3.0f));
  float one = 0.0f;
  for (const float v : values) one += v;
  for (const int threads : {2, 5, 16}) {
    float sum = 0.0f;
    workers::in_order<float> results(static_cast<std::int64_t>(values.size()));
    workers::for_each(static_cast<std::int64_t>(values.size()), threads, [&](std::int64_t item, int) {
      results.put(item, values[static_cast<std::size_t>(item)], [&](std::int64_t, float v) { sum += v; });
    });
    EXPECT_EQ(sum, one) << threads;
  }
}

}  // namespace
