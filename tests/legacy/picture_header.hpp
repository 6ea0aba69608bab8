// The header elements of a display picture of the legacy picture helpers,
// set by the tests: mode, window and file name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace picturetest {

// Mode, window (origin x0, y0, width w, height h) and name into the first 35 elements of p.
template <class T>
void set_header(std::vector<T>& p, int mode, int x0, int y0, int w, int h, const std::string& name) {
  p[0] = static_cast<T>(mode);
  p[1] = static_cast<T>(x0);
  p[2] = static_cast<T>(y0);
  p[3] = static_cast<T>(w);
  p[4] = static_cast<T>(h);
  for (std::size_t i = 0; i < 30; ++i) p[5 + i] = static_cast<T>(i < name.size() ? name[i] : 0);
}

}  // namespace picturetest
