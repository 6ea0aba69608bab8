// State of the table merger `tabjoin`: the polygon geometry it filters with,
// the merge work arrays and the per-facet entry counts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "foundation/tables.hpp"

namespace merger {

// Table-file kinds the merger uses.
using tables::kind_table;
using tables::kind_temp;
using tables::kind_tempx;
using tables::kind_tempy;

// Work array from the system allocator. Its pages read as zero and are not
// touched until a run writes them, so capacity that a run never reaches
// costs no memory.
template <class T>
class workbuf {
 public:
  void allocate(std::int64_t n) {
    p_.reset(static_cast<T*>(std::calloc(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(T))));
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
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, release> p_;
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
