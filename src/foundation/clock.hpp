// Wall-clock readings of scanopy, kept behind small calls so that nothing
// else depends on the local date and time or the calendar clock.
#pragma once

#include <cstdint>
#include <string>

namespace clk {

// Local date and time as 24 characters: weekday, month, day, time, year
// ("Mon Dec 14 16:36:02 2026").
std::string date24();

// Calendar time in seconds (time(nullptr)).
std::int64_t calendar_seconds();
// Source of calendar seconds; tests install a fixed one.
using seconds_source = std::int64_t (*)();

}  // namespace clk
