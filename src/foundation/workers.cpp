#include "foundation/workers.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace workers {

namespace {

// Whole text of a small system file; empty when it cannot be read.
std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leading decimal digits of text (after blanks) as a number; false when none
// or when they overflow 64 bits.
bool leading_number(std::string_view text, std::uint64_t& v) {
  const std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && end != first;
}

// State of one for_each run that its workers share.
class shared_run {
 public:
  shared_run(std::int64_t items, const item_body& body, bool ordered)
      : items_(items), body_(body), ordered_(ordered) {
    if (ordered_) {
      text_.resize(static_cast<std::size_t>(items));
      done_.assign(static_cast<std::size_t>(items), 0);
    }
  }

  // Takes items until none is left or an earlier item has failed.
  void work(int worker) {
    for (;;) {
      const std::int64_t i = next_.fetch_add(1);
      if (i >= items_ || i > failed_.load()) return;
      std::string lines;
      try {
        if (ordered_) {
          textio::console_capture capture(lines);
          body_(i, worker);
        } else {
          body_(i, worker);
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(m_);
        if (i < failed_.load()) {
          failed_.store(i);
          error_ = std::current_exception();
        }
      }
      if (ordered_) finish(i, std::move(lines));
    }
  }

  // After every worker has ended: the failure first in item order, if any.
  void rethrow() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // Item i is done: prints every item whose turn has come, up to and
  // including a failing one; nothing after it.
  void finish(std::int64_t i, std::string lines) {
    const std::lock_guard<std::mutex> lock(m_);
    text_[i] = std::move(lines);
    done_[i] = 1;
    while (printed_ < items_ && done_[printed_] && printed_ <= failed_.load()) {
      std::string& t = text_[printed_];
      if (!t.empty()) std::fwrite(t.data(), 1, t.size(), stdout);
      std::string().swap(t);
      ++printed_;
    }
  }

  const std::int64_t items_;
  const item_body& body_;
  const bool ordered_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<std::int64_t> failed_{std::numeric_limits<std::int64_t>::max()};  // first failing item
  std::mutex m_;
  std::exception_ptr error_;       // what the first failing item threw
  std::vector<std::string> text_;  // console lines of each item not yet printed
  std::vector<char> done_;         // items finished
  std::int64_t printed_ = 0;       // items printed
};

void run(std::int64_t items, int nthreads, const item_body& body, bool ordered) {
  if (items <= 0) return;
  const std::int64_t n = std::min<std::int64_t>(std::max(nthreads, 1), items);
  if (n == 1) {
    // the reference: every item in order in this thread, the first stop ends the run
    for (std::int64_t i = 0; i < items; ++i) body(i, 0);
    return;
  }
  shared_run run(items, body, ordered);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(n - 1));
  for (int w = 1; w < n; ++w) {
    try {
      pool.emplace_back([&run, w] { run.work(w); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started do the work
    }
  }
  run.work(0);
  for (std::thread& t : pool) t.join();
  run.rethrow();
}

}  // namespace

int parse_threads(const char* value) {
  if (value == nullptr || *value == '\0') return 0;
  const std::string_view text(value);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > max_threads)
    fail::stop("invalid CANOPY_THREADS value \"" + textio::escaped(text) + "\": a whole number from 1 to " +
               std::to_string(max_threads) + " is needed");
  return v;
}

int affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int threads() {
  const int set = parse_threads(std::getenv("CANOPY_THREADS"));
  return set > 0 ? set : affinity_cpus();
}

std::uint64_t parse_meminfo(std::string_view text) {
  constexpr std::string_view key = "MemAvailable:";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, eol - at);
    if (line.substr(0, key.size()) == key) {
      std::uint64_t kib = 0;
      if (!leading_number(line.substr(key.size()), kib)) return 0;
      // the figure is in kB
      return kib > std::numeric_limits<std::uint64_t>::max() / 1024 ? 0 : kib * 1024;
    }
    at = eol + 1;
  }
  return 0;
}

std::uint64_t parse_cgroup_value(std::string_view text) {
  std::uint64_t v = 0;
  return leading_number(text, v) ? v : 0;
}

memory_figures read_memory() {
  memory_figures m;
  m.available = parse_meminfo(slurp("/proc/meminfo"));
  const std::string v2 = slurp("/sys/fs/cgroup/memory.max");
  if (!v2.empty()) {
    m.limit = parse_cgroup_value(v2);
    m.used = parse_cgroup_value(slurp("/sys/fs/cgroup/memory.current"));
  } else {
    m.limit = parse_cgroup_value(slurp("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    m.used = parse_cgroup_value(slurp("/sys/fs/cgroup/memory/memory.usage_in_bytes"));
  }
  return m;
}

std::uint64_t usable_memory(const memory_figures& m) {
  std::uint64_t usable = m.available > 0 ? m.available : std::numeric_limits<std::uint64_t>::max();
  // v1 reports "no limit" as a huge page-rounded number: larger than the machine, it limits nothing
  if (m.limit > 0) usable = std::min(usable, m.limit > m.used ? m.limit - m.used : 0);
  return usable;
}

int fit(int wanted, std::uint64_t per_worker, std::uint64_t usable) {
  if (wanted <= 1) return 1;
  if (per_worker == 0) return wanted;
  const std::uint64_t n = usable / per_worker;
  return static_cast<int>(std::clamp<std::uint64_t>(n, 1, static_cast<std::uint64_t>(wanted)));
}

int fit_in_memory(int wanted, std::uint64_t per_worker, std::string_view what) {
  if (wanted <= 1) return 1;
  const int n = fit(wanted, per_worker, usable_memory(read_memory()));
  if (n < wanted)
    textio::say(">>" + std::to_string(n) + " of " + std::to_string(wanted) + " threads fit in memory for " +
                std::string(what) + " (" + std::to_string(per_worker) + " bytes each)");
  return n;
}

void for_each(std::int64_t items, int nthreads, const item_body& body) { run(items, nthreads, body, false); }

void for_each_in_order(std::int64_t items, int nthreads, const item_body& body) {
  run(items, nthreads, body, true);
}

void touch_pages(void* data, std::size_t bytes, int nthreads) {
  constexpr std::size_t page = 4096;
  constexpr std::size_t part = std::size_t{8} << 20;  // bytes an item touches
  if (nthreads <= 1 || bytes < 2 * part) return;
  auto* const p = static_cast<volatile unsigned char*>(data);
  const auto parts = static_cast<std::int64_t>((bytes + part - 1) / part);
  for_each(parts, nthreads, [&](std::int64_t i, int) {
    const std::size_t a = static_cast<std::size_t>(i) * part;
    const std::size_t b = std::min(bytes, a + part);
    // a write faults a page in; a read alone would map the shared zero page
    for (std::size_t at = a; at < b; at += page) p[at] = p[at];
  });
}

}  // namespace workers
