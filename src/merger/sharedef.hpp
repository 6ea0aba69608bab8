// State of the table merger `tabjoin`: the polygon geometry it filters with,
// the merge work arrays and the per-facet entry counts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "foundation/tables.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace merger {

// Table-file kinds the merger uses.
using tables::kind_table;
using tables::kind_temp;
using tables::kind_tempx;
using tables::kind_tempy;

// Work array whose pages read as zero and are not touched until a run writes
// them, so capacity that a run never reaches costs no memory. Large arrays
// are mapped directly and asked for huge pages, which saves most of the page
// faults of filling tens of millions of entries.
template <class T>
class workbuf {
 public:
  void allocate(std::int64_t n) {
    const std::size_t bytes = static_cast<std::size_t>(n > 0 ? n : 1) * sizeof(T);
    p_.reset();
#if defined(__linux__)
    if (bytes >= (std::size_t{1} << 21)) {
      void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) throw std::bad_alloc();
      madvise(m, bytes, MADV_HUGEPAGE);  // advice only: ignored where not available
      p_ = std::unique_ptr<T, release>(static_cast<T*>(m), release{bytes});
      n_ = n;
      return;
    }
#endif
    p_ = std::unique_ptr<T, release>(static_cast<T*>(std::calloc(bytes, 1)), release{0});
    if (!p_) throw std::bad_alloc();
    n_ = n;
  }
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  T& operator[](std::int64_t i) { return p_.get()[i]; }
  const T& operator[](std::int64_t i) const { return p_.get()[i]; }
  std::int64_t size() const { return n_; }

 private:
  struct release {
    std::size_t mapped = 0;  // bytes of a direct mapping, 0 for the allocator
    void operator()(T* p) const {
#if defined(__linux__)
      if (mapped != 0) {
        munmap(p, mapped);
        return;
      }
#endif
      std::free(p);
    }
  };
  std::unique_ptr<T, release> p_{nullptr, release{0}};
  std::int64_t n_ = 0;
};

struct sharedef {
  std::int32_t maxpoly = 0;         // N, polygon count ("poly.in" record 3)
  std::int32_t maxp2 = 0;           // 2N, facet count
  std::int64_t maxhash = 0;         // capacity of the merge work arrays, entries
  workbuf<std::int32_t> ia;         // viewing facet of each entry (read as a signed polygon id)
  workbuf<std::int32_t> ja;         // seen facet of each entry (read as a signed polygon id)
  workbuf<std::int32_t> an;         // pixel count of each entry
  workbuf<std::int32_t> copybuf;    // copy buffer for cutting merge inputs
  std::int64_t maxcopy = 0;         // entries of copybuf
  workbuf<std::uint8_t> marker;     // group starts of the radix sort, maxhash + 1 bytes
  std::vector<float> pnorm;         // unit normal of polygon k at 3(k-1)
  std::vector<float> pcenter;       // centre of polygon k at 3(k-1), m
  std::vector<float> plai;          // leaf area index of polygon k at k-1; > 0: porous
  std::vector<std::int32_t> vfnum;  // entries of interleaved facet i at i-1
  std::int64_t written = 0;         // entries of ia ever written by the presort; zeros beyond
};

// Capacity of the merge work arrays for n polygons: 60,000,000 entries below
// 50,000 polygons, else (4000 + 0.001 n) n in single precision, truncated.
std::int64_t capacity(std::int32_t n);

// Sizes the arrays of sd for sd.maxpoly polygons and sd.maxhash entries.
void allocate(sharedef& sd);

}  // namespace merger
