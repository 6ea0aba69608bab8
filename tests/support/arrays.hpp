// The contents of a large array as a vector, for comparisons in tests.
#pragma once

#include <vector>

#include "foundation/large_array.hpp"

namespace support {

template <class T>
std::vector<T> values_of(const foundation::large_array<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

}  // namespace support
