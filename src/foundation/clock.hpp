// Wall-clock text of the progress lines, kept behind one call so that
// nothing else depends on the local date and time.
#pragma once

#include <string>

namespace clk {

// Local date and time as 24 characters: weekday, month, day, time, year
// ("Mon Dec 14 16:36:02 2026").
std::string date24();

}  // namespace clk
