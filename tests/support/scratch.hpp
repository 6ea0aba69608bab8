// Test support shared by the test folders: a fresh working directory per
// test (the programs work on names in the current directory) and the capture
// of what a call prints and how it ends the run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "foundation/run_end.hpp"

namespace support {

// Each test runs in a fresh directory of its own, removed afterwards.
class scratch_dir_test : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("canopy-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(::getpid());
    for (char& ch : leaf)
      if (ch == '/') ch = '_';
    dir_ = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path home_, dir_;
};

// What a call printed on standard output and how it ended, if it ended the
// run: the end as raised, completed by finish where given (chain::advised
// adds the advice for a missing or damaged file, as the programs print it).
struct outcome {
  std::string out;
  std::optional<fail::run_end> end;
};

// The end a call raises, as raised (before the program adds the advice for
// the file it names); a failure of the test when it returns.
inline fail::run_end raised(const std::function<void()>& body) {
  try {
    body();
  } catch (const fail::run_end& e) {
    return e;
  }
  ADD_FAILURE() << "the run did not end";
  return {};
}

using end_finish = std::function<fail::run_end(fail::run_end)>;

inline outcome run(const std::function<void()>& body, const end_finish& finish = {}) {
  outcome o;
  ::testing::internal::CaptureStdout();
  try {
    body();
  } catch (const fail::run_end& e) {
    o.end = finish ? finish(e) : e;
  }
  o.out = ::testing::internal::GetCapturedStdout();
  return o;
}

}  // namespace support
