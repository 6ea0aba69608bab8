#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/workers.hpp"
#include "support/env.hpp"
#include "support/process.hpp"

namespace {

using workers::memory_figures;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

// CANOPY_THREADS for one test.
struct env_threads : support::scoped_env {
  explicit env_threads(const char* value) : scoped_env("CANOPY_THREADS", value) {}
};

std::string stop_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 1);
    return e.message;
  }
  ADD_FAILURE() << "no stop";
  return {};
}

TEST(Workers, ThreadCountFromTheEnvironment) {
  EXPECT_EQ(workers::parse_threads(nullptr), 0);
  EXPECT_EQ(workers::parse_threads(""), 0);
  EXPECT_EQ(workers::parse_threads("1"), 1);
  EXPECT_EQ(workers::parse_threads("12"), 12);
  EXPECT_EQ(workers::parse_threads("1024"), workers::max_threads);
  // each refused value is named in the message
  for (const char* bad : {"0", "-2", "+3", "abc", "4x", " 4", "4 ", "1025", "99999999999", "2.0"}) {
    const std::string m = stop_message([&] { workers::parse_threads(bad); });
    EXPECT_NE(m.find("CANOPY_THREADS"), std::string::npos) << bad;
    EXPECT_NE(m.find('"' + std::string(bad) + '"'), std::string::npos) << m;
  }
}

TEST(Workers, ThreadsFollowsTheVariableElseTheAffinityMask) {
  EXPECT_GE(workers::affinity_cpus(), 1);
  {
    const env_threads e(nullptr);
    EXPECT_EQ(workers::threads(), workers::affinity_cpus());
  }
  {
    const env_threads e("3");
    EXPECT_EQ(workers::threads(), 3);
  }
  {
    const env_threads e("many");
    EXPECT_NE(stop_message([] { workers::threads(); }).find("\"many\""), std::string::npos);
  }
}

TEST(Workers, MemoryFiguresAreParsed) {
  const std::string meminfo =
      "MemTotal:       16316412 kB\nMemFree:         1234567 kB\nMemAvailable:    8000000 kB\nBuffers: 1 "
      "kB\n";
  EXPECT_EQ(workers::parse_meminfo(meminfo), std::uint64_t{8000000} * 1024);
  EXPECT_EQ(workers::parse_meminfo("MemTotal: 5 kB\n"), 0u);
  EXPECT_EQ(workers::parse_meminfo(""), 0u);
  EXPECT_EQ(workers::parse_cgroup_value("max\n"), 0u);
  EXPECT_EQ(workers::parse_cgroup_value("2147483648\n"), 2 * GiB);
  EXPECT_EQ(workers::parse_cgroup_value(""), 0u);
  // the figures of this machine are readable (at least the available memory)
  EXPECT_GT(workers::read_memory().available, 0u);
}

TEST(Workers, UsableMemoryIsTheSmallerFigure) {
  struct row {
    memory_figures m;
    std::uint64_t usable;
  };
  const std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  const row rows[] = {
      {{16 * GiB, 0, 0}, 16 * GiB},         // no control group limit
      {{16 * GiB, 4 * GiB, GiB}, 3 * GiB},  // the limit less what the group uses
      {{2 * GiB, 8 * GiB, GiB}, 2 * GiB},   // the machine is the tighter one
      {{16 * GiB, GiB, 2 * GiB}, 0},        // the group is over its limit already
      {{0, 0, 0}, none},                    // nothing known: no cap
      {{0, 4 * GiB, GiB}, 3 * GiB},
  };
  for (const row& r : rows)
    EXPECT_EQ(workers::usable_memory(r.m), r.usable) << r.m.available << " " << r.m.limit << " " << r.m.used;
}

TEST(Workers, FitCapsTheWorkersByMemory) {
  struct row {
    int wanted;
    std::uint64_t per_worker, usable;
    int fits;
  };
  const row rows[] = {
      {8, GiB, 16 * GiB, 8},      // all fit
      {8, GiB, 8 * GiB, 8},       // exactly
      {8, GiB, 8 * GiB - 1, 7},   // one byte short
      {8, 3 * GiB, 10 * GiB, 3},  // partly
      {8, 3 * GiB, GiB, 1},       // not even one: the reference run of one thread
      {8, GiB, 0, 1},
      {8, 0, 0, 8},  // workers that need nothing
      {1, GiB, 100 * GiB, 1},
      {0, GiB, 100 * GiB, 1},
      {workers::max_threads, 1, std::numeric_limits<std::uint64_t>::max(), workers::max_threads},
  };
  for (const row& r : rows)
    EXPECT_EQ(workers::fit(r.wanted, r.per_worker, r.usable), r.fits)
        << r.wanted << " " << r.per_worker << " " << r.usable;
}

TEST(Workers, FitInMemoryPrintsALineOnlyWhenItCuts) {
  std::string lines;
  {
    const textio::console_capture c(lines);
    EXPECT_EQ(workers::fit_in_memory(4, 1, "tests"), 4);
    EXPECT_EQ(workers::fit_in_memory(4, std::numeric_limits<std::uint64_t>::max() / 2, "the tests"), 1);
  }
  EXPECT_EQ(lines.find(">>1 of 4 threads fit in memory for the tests ("), 1u) << lines;
  EXPECT_EQ(lines.find('\n'), lines.size() - 1) << lines;
}

TEST(Workers, EveryItemRunsOnceOnAValidWorker) {
  for (const int nthreads : {1, 3, 8, 64}) {
    for (const std::int64_t items : {0, 1, 2, 5, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(items));
      std::atomic<bool> bad_worker{false};
      const int used = static_cast<int>(std::min<std::int64_t>(nthreads, std::max<std::int64_t>(items, 1)));
      workers::for_each(items, nthreads, [&](std::int64_t i, int w) {
        if (w < 0 || w >= used) bad_worker = true;
        ++runs[static_cast<std::size_t>(i)];
      });
      EXPECT_FALSE(bad_worker);
      for (std::int64_t i = 0; i < items; ++i) EXPECT_EQ(runs[i], 1) << nthreads << " " << i;
    }
  }
}

TEST(Workers, OneThreadRunsInOrderInTheCallerAndStopsAtTheFirstFailure) {
  const std::thread::id me = std::this_thread::get_id();
  std::vector<std::int64_t> order;
  try {
    workers::for_each(10, 1, [&](std::int64_t i, int w) {
      EXPECT_EQ(std::this_thread::get_id(), me);
      EXPECT_EQ(w, 0);
      order.push_back(i);
      if (i == 4) fail::stop("item 4");
    });
    ADD_FAILURE() << "no stop";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.message, "item 4");
  }
  EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(Workers, TheFirstFailingItemInItemOrderIsReported) {
  // item 7 fails at once, item 3 only after a while: item 3 is what a run
  // of one thread would have reported
  for (const int nthreads : {2, 4, 16}) {
    try {
      workers::for_each(12, nthreads, [&](std::int64_t i, int) {
        if (i == 3) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          fail::stop("item 3");
        }
        if (i == 7) throw std::runtime_error("item 7");
      });
      ADD_FAILURE() << "no failure";
    } catch (const fail::run_end& e) {
      EXPECT_EQ(e.message, "item 3") << nthreads;
    } catch (const std::exception& e) {
      ADD_FAILURE() << nthreads << " threads reported " << e.what();
    }
  }
  // other exceptions are carried too
  EXPECT_THROW(workers::for_each(5, 3,
                                 [](std::int64_t i, int) {
                                   if (i == 2) throw std::runtime_error("x");
                                 }),
               std::runtime_error);
}

// Several failing items, all under way before the first of them fails, that
// fail in an order of their own: item 5 first, item 2 next, item 9 last. The
// failure reported is item 2's, the first in item order, neither the first
// nor the last to happen; both runners, however many threads.
TEST(Workers, TheFirstFailingItemInItemOrderIsReportedWhateverOrderTheyFailIn) {
  using runner = void (*)(std::int64_t, int, const workers::item_body&);
  const struct {
    const char* what;
    runner run;
  } runners[] = {{"for_each", workers::for_each}, {"for_each_in_order", workers::for_each_in_order}};
  // item -> its turn to fail
  const std::map<std::int64_t, int> turn{{5, 0}, {2, 1}, {9, 2}};
  for (const auto& r : runners) {
    // three threads are enough to hold the three failing items at once
    for (const int nthreads : {3, 4, 16}) {
      SCOPED_TRACE(testing::Message() << r.what << ", " << nthreads << " threads");
      std::atomic<int> started{0};
      const std::string reported = stop_message([&] {
        r.run(12, nthreads, [&](std::int64_t i, int) {
          const auto t = turn.find(i);
          if (t == turn.end()) return;
          ++started;
          // every failing item starts before any fails (bounded, should a
          // runner hold an item back)
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (started.load() < static_cast<int>(turn.size()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::this_thread::sleep_for(std::chrono::milliseconds(40 * t->second));
          fail::stop("item " + std::to_string(i));
        });
      });
      EXPECT_EQ(started.load(), 3);
      EXPECT_EQ(reported, "item 2");
    }
  }
}

TEST(Workers, NoItemStartsAfterAFailureIsKnown) {
  std::atomic<std::int64_t> started{0};
  EXPECT_THROW(workers::for_each(10000, 4,
                                 [&](std::int64_t i, int) {
                                   ++started;
                                   if (i == 0) fail::stop("first");
                                   std::this_thread::sleep_for(std::chrono::microseconds(200));
                                 }),
               fail::run_end);
  EXPECT_LT(started.load(), 100);
}

TEST(Workers, ConsoleLinesComeInItemOrder) {
  const support::child_end e = support::run_child([] {
    workers::for_each_in_order(40, 8, [](std::int64_t i, int) {
      // later items finish first
      std::this_thread::sleep_for(std::chrono::microseconds(100 * (40 - i)));
      textio::say("item " + std::to_string(i));
      textio::say("end " + std::to_string(i));
    });
  });
  EXPECT_EQ(e.status, 0);
  std::string expected;
  for (int i = 0; i < 40; ++i)
    expected += " item " + std::to_string(i) + "\n end " + std::to_string(i) + "\n";
  EXPECT_EQ(e.out, expected);
}

TEST(Workers, ConsoleLinesAfterAFailingItemAreDropped) {
  // as in a run of one thread: the lines of items 0..5, item 5's stop, nothing of items 6..
  for (const int nthreads : {1, 6}) {
    const support::child_end e = support::run_child([&] {
      workers::for_each_in_order(20, nthreads, [](std::int64_t i, int) {
        textio::say("item " + std::to_string(i));
        if (i == 5) fail::stop("stopped in item 5");
        if (i == 9) fail::stop("stopped in item 9");
      });
    });
    std::string expected;
    for (int i = 0; i <= 5; ++i) expected += " item " + std::to_string(i) + "\n";
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, expected) << nthreads;
    EXPECT_EQ(e.err, "stopped in item 5\n");
  }
}

TEST(Workers, CapturesNest) {
  std::string outer, inner;
  {
    const textio::console_capture a(outer);
    textio::say("a");
    {
      const textio::console_capture b(inner);
      textio::say("b");
    }
    textio::say("c");
  }
  EXPECT_EQ(outer, " a\n c\n");
  EXPECT_EQ(inner, " b\n");
}

// Faulting pages in keeps every byte: a fresh zero buffer, a filled one, an
// unaligned range (whose first and last bytes lie on partly touched pages),
// and ranges too small to split. Bulk fills and compares keep it quick under
// the thread sanitizer.
TEST(Workers, TouchPagesKeepsEveryByte) {
  struct range_case {
    std::size_t bytes, offset;
    bool filled;
  };
  const std::size_t big = std::size_t{20} << 20;  // more than two items of touch_pages
  for (const range_case c :
       {range_case{big, 0, false}, range_case{big, 0, true}, range_case{big - 4097, 3, true},
        range_case{4096, 0, true}, range_case{0, 0, false}}) {
    foundation::large_array<unsigned char> buf;
    const std::size_t n = c.bytes + c.offset + 1;
    buf.allocate(static_cast<std::int64_t>(n), "test buffer");
    if (c.filled) {
      std::memset(buf.data(), 0x5a, n);
      for (std::size_t i = 0; i < n; i += 4093) buf.data()[i] = static_cast<unsigned char>(i / 4093);
    }
    std::vector<unsigned char> before(n);
    std::memcpy(before.data(), buf.data(), n);
    for (const int threads : {1, 4}) workers::touch_pages(buf.data() + c.offset, c.bytes, threads);
    EXPECT_EQ(std::memcmp(before.data(), buf.data(), n), 0) << c.bytes << " bytes at " << c.offset;
  }
}

}  // namespace
