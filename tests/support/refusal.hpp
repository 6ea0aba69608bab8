// The stop that a check ends the run with, for tests of checks that run in
// the test's own process.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/run_end.hpp"

namespace support {

// The message a call ends the run with (a stop: status 1, standard error),
// as raised, completed by finish where given (chain::advised adds the
// advice for a missing or damaged file, as the programs print it); empty
// when it returns.
inline std::string refusal(const std::function<void()>& call,
                           const std::function<fail::run_end(fail::run_end)>& finish = {}) {
  try {
    call();
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.where, fail::channel::err);
    return (finish ? finish(e) : e).message;
  }
  return {};
}

}  // namespace support
