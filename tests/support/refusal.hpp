// The stop that a check ends the run with, for tests of checks that run in
// the test's own process.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/run_end.hpp"

namespace support {

// The message a call ends the run with (a stop: status 1, standard error);
// empty when it returns.
inline std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.where, fail::channel::err);
    return e.message;
  }
  return {};
}

}  // namespace support
