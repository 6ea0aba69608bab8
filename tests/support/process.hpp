// Runs a body in a child process through the programs' end handling
// (fail::run_program, with finish where given: chain::advised adds the advice
// for a missing or damaged file) and reports how the child ended: exit
// status, standard output and standard error. The child works in the
// parent's current directory.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "foundation/run_end.hpp"

namespace support {

struct child_end {
  int status = -1;  // exit status, -1 when the child did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline child_end run_child(const std::function<void()>& body,
                           const std::function<fail::run_end(fail::run_end)>& finish = {}) {
  const auto tmp = std::filesystem::temp_directory_path();
  const auto out = tmp / ("child_" + std::to_string(::getpid()) + ".out");
  const auto err = tmp / ("child_" + std::to_string(::getpid()) + ".err");
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(99);
    const int status = fail::run_program(body, finish);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
  }
  child_end e;
  int ws = 0;
  if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) e.status = WEXITSTATUS(ws);
  e.out = slurp(out);
  e.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return e;
}

}  // namespace support
