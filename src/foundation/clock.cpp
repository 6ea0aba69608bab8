// Wall-clock readings of scanopy: the local date and time and the calendar clock.

#include "foundation/clock.hpp"

#include <ctime>

namespace clk {

std::string date24() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // the layout of asctime without its line end: day of month padded with a blank
  const std::size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text, n);
}

std::int64_t calendar_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace clk
