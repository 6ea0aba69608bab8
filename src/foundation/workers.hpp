// Worker threads of the three programs: how many, how many fit in memory,
// and a runner that hands out numbered items to them.
//
// - threads(): the thread count of a run. By default the CPUs this process
//   may run on (its affinity mask, as a batch scheduler sets it); the
//   environment variable CANOPY_THREADS (a positive integer) overrides it.
//   One thread is the reference: every parallel step gives the results of
//   one thread, byte for byte.
// - fit_in_memory(): fewer workers, with a console line, when the memory
//   that each one needs would not fit in what the process may use (the
//   available physical memory, or what is left under its control-group
//   limit, whichever is smaller).
// - for_each() / for_each_in_order(): items 0..n-1 handed out one at a time
//   to the workers. A stop (or any exception) inside an item is carried to
//   the caller; when several items fail, the one first in item order is
//   rethrown, as a run of one thread would have stopped there. Items after it
//   that have not started are not started. for_each_in_order() also captures
//   the console lines of every item and prints them in item order, each item
//   as soon as every earlier one is done; those of items after a failing
//   one are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace workers {

inline constexpr int max_threads = 1024;  // largest CANOPY_THREADS accepted

// A CANOPY_THREADS value: 0 when not set (null or empty), else the positive
// integer it holds (1..max_threads). Anything else stops the run with a
// message naming the variable and the value.
int parse_threads(const char* value);

// CPUs in the affinity mask of this process, at least 1.
int affinity_cpus();

// The thread count of this run: CANOPY_THREADS when set, else affinity_cpus().
int threads();

// What the process may use of memory, in bytes; 0 where a figure is unknown.
struct memory_figures {
  std::uint64_t available = 0;  // available physical memory (MemAvailable)
  std::uint64_t limit = 0;      // control-group memory limit (0: none)
  std::uint64_t used = 0;       // control-group memory in use
};

// "MemAvailable:" of /proc/meminfo text, in bytes (0 when absent).
std::uint64_t parse_meminfo(std::string_view text);
// A control-group figure: a byte count, or 0 for "max" and anything unreadable.
std::uint64_t parse_cgroup_value(std::string_view text);
// Figures of this process: /proc/meminfo, then the cgroup v2 files
// memory.max and memory.current, else the v1 files memory.limit_in_bytes and
// memory.usage_in_bytes.
memory_figures read_memory();

// Bytes the process may still take: the smaller of the available memory and
// the control-group limit less its usage; the largest value when neither is known.
std::uint64_t usable_memory(const memory_figures& m);

// Workers (1..wanted) of per_worker bytes each that fit in usable bytes; at
// least one, which a run of one thread needs anyway.
int fit(int wanted, std::uint64_t per_worker, std::uint64_t usable);

// fit() with the figures of this process. When fewer than wanted fit, prints
// the console line ">><n> of <wanted> threads fit in memory for <what> (<per_worker> bytes each)".
int fit_in_memory(int wanted, std::uint64_t per_worker, std::string_view what);

// Body of one item: its number and the worker (0..threads-1) that runs it,
// for per-worker buffers. Worker 0 is the calling thread.
using item_body = std::function<void(std::int64_t item, int worker)>;

// Runs items 0..items-1 on up to nthreads threads (the caller's among them).
// With one thread, or one item, every item runs in order in the caller's
// thread. Console lines of the items are not reordered: use it for items that
// print nothing.
void for_each(std::int64_t items, int nthreads, const item_body& body);

// As for_each, with the console lines of each item printed in item order.
void for_each_in_order(std::int64_t items, int nthreads, const item_body& body);

// Faults in the pages of bytes at data on up to nthreads threads, each byte
// keeping its value: the kernel then clears fresh pages on every thread at
// once instead of one page at a time in the one thread that fills them
// (a read of a file into a fresh buffer, say). Nothing else may use the
// range meanwhile. Small ranges and one thread: nothing to gain, nothing done.
void touch_pages(void* data, std::size_t bytes, int nthreads);

}  // namespace workers
