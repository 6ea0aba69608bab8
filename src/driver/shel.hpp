// Main program of scanopy: the run sequence from the command line to the end
// of the run's mode.
#pragma once

#include <span>
#include <string>

namespace driver {

// Runs scanopy with the command-line words (words[0] is word 1). Every end
// other than the normal one leaves through the run ends of fail.
void shel(std::span<const std::string> words);

}  // namespace driver
