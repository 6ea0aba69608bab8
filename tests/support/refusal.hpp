// The stop that a check ends the run with, for tests of checks that run in
// the test's own process.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chain/program_end.hpp"
#include "foundation/run_end.hpp"

namespace support {

// The message a call ends the run with (a stop: status 1, standard error),
// as the programs print it; empty when it returns.
inline std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.where, fail::channel::err);
    return chain::advised(e).message;
  }
  return {};
}

}  // namespace support
