// Large arrays sized from input counts (work arrays, table chunks, per-facet
// and per-band tables, images): an owning buffer of n elements of a trivially
// copyable T, every element zero, n a 64-bit count.
//
// - allocate(n, what) replaces the contents by n zero elements. The byte size
//   is computed in 64 bits and checked; an allocation that cannot be made ends
//   the run as an unchecked failure naming the bytes and `what` (say which
//   array and which input file set its size).
// - Blocks of 2 MB or more are mapped directly: their pages read as zero and
//   cost no memory until written, so capacity a run never reaches is free,
//   and they are advised to use huge pages, which saves most page faults of
//   filling tens of millions of entries. Smaller blocks come from calloc.
// - Indexing is 0-based and unchecked, as for a plain array; data(), size(),
//   begin()/end() and span() give the usual views.
// - Move-only; the memory is released with the object.
//
// zero_filled gives a std::vector the same sizing and failure report, and
// memset64 clears a range of 32-bit integers whose length needs 64 bits.
//
// Routines: `memset64`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "foundation/run_end.hpp"

namespace foundation {

template <class T>
class large_array {
  static_assert(std::is_trivially_copyable_v<T>, "large_array holds trivially copyable elements");

 public:
  static constexpr std::size_t map_bytes = std::size_t{1} << 21;  // mapped directly from 2 MB on

  large_array() = default;
  large_array(std::int64_t n, std::string_view what) { allocate(n, what); }
  large_array(const large_array&) = delete;
  large_array& operator=(const large_array&) = delete;
  large_array(large_array&& o) noexcept
      : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)), mapped_(std::exchange(o.mapped_, 0)) {}
  large_array& operator=(large_array&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
      mapped_ = std::exchange(o.mapped_, 0);
    }
    return *this;
  }
  ~large_array() { release(); }

  // n zero elements; n <= 0 gives an empty array (with a valid data()).
  void allocate(std::int64_t n, std::string_view what) {
    release();
    const std::int64_t count = n > 0 ? n : 0;
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(count, static_cast<std::int64_t>(sizeof(T)), &bytes))
      refuse(what, "of " + std::to_string(count) + " elements of " + std::to_string(sizeof(T)) + " bytes");
    const std::size_t size = static_cast<std::size_t>(bytes > 0 ? bytes : 1);
#if defined(__linux__)
    if (size >= map_bytes) {
      void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) refuse(what, std::to_string(bytes));
      madvise(m, size, MADV_HUGEPAGE);  // advice only: ignored where not available
      p_ = static_cast<T*>(m);
      mapped_ = size;
      n_ = count;
      return;
    }
#endif
    p_ = static_cast<T*>(std::calloc(size, 1));
    if (!p_) refuse(what, std::to_string(bytes));
    n_ = count;
  }

  T* data() { return p_; }
  const T* data() const { return p_; }
  std::int64_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](std::int64_t i) { return p_[i]; }
  const T& operator[](std::int64_t i) const { return p_[i]; }
  T* begin() { return p_; }
  T* end() { return p_ + n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  std::span<T> span() { return {p_, static_cast<std::size_t>(n_)}; }
  std::span<const T> span() const { return {p_, static_cast<std::size_t>(n_)}; }

 private:
  [[noreturn]] static void refuse(std::string_view what, const std::string& bytes) {
    fail::unchecked({"Error: cannot allocate " + bytes + " bytes for " + std::string(what)});
  }

  void release() {
    if (!p_) return;
#if defined(__linux__)
    if (mapped_ != 0) {
      munmap(p_, mapped_);
    } else {
      std::free(p_);
    }
#else
    std::free(p_);
#endif
    p_ = nullptr;
    n_ = 0;
    mapped_ = 0;
  }

  T* p_ = nullptr;
  std::int64_t n_ = 0;
  std::size_t mapped_ = 0;  // bytes of a direct mapping, 0 for calloc
};

// Sizes v to n zero elements (n <= 0: empty). An allocation that cannot be
// made ends the run as an unchecked failure naming the bytes and what, as
// large_array does: say which array and which input file set its size.
template <class T>
void zero_filled(std::vector<T>& v, std::int64_t n, std::string_view what) {
  const std::int64_t count = n > 0 ? n : 0;
  std::int64_t bytes = 0;
  const bool too_big = __builtin_mul_overflow(count, static_cast<std::int64_t>(sizeof(T)), &bytes);
  try {
    if (too_big || static_cast<std::uint64_t>(count) > v.max_size()) throw std::bad_alloc();
    v.assign(static_cast<std::size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    const std::string size =
        too_big ? std::to_string(count) + " elements of " + std::to_string(sizeof(T)) : std::to_string(bytes);
    fail::unchecked({"Error: cannot allocate " + size + " bytes for " + std::string(what)});
  }
}

// ---------------------------------------------------------------- zero fill with a 64-bit length

inline constexpr std::int64_t memset64_limit = std::int64_t{1} << 29;  // 2 GB of 4-byte integers
inline constexpr std::int64_t memset64_chunk = std::int64_t{1} << 28;  // 1 GB

// How memset64 clears n elements: whether it announces a long array, and the
// chunks (0-based first element, element count), each below 2^31 bytes.
struct fill_plan {
  bool announce = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> chunks;
};
fill_plan memset64_plan(std::int64_t n);
// Clears the chunks of a plan from ia[0] on, after the line
// "Array length is greater than 2GB" when the plan announces a long array.
void memset64_apply(const fill_plan& plan, std::int32_t* ia);

// Sets the n elements from ia[0] on to 0 (for a 1-based array pass the
// address of element 1). Arrays of 2^29 elements or more are cleared in
// chunks of 2^28 after the line "Array length is greater than 2GB".
void memset64(std::int32_t* ia, std::int64_t n);

}  // namespace foundation
