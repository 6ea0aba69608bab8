// A fresh temporary working directory for the duration of one test: the
// readers of the driver open their files by fixed names in the current
// directory.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chain/program_end.hpp"
#include "foundation/run_end.hpp"

namespace testing_scene {

class workdir {
 public:
  workdir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "driver-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~workdir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  workdir(const workdir&) = delete;
  workdir& operator=(const workdir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

inline void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs f and returns the run end it throws; status -1 when it returns.
template <class F>
fail::run_end run_end_of(F&& f) {
  try {
    f();
  } catch (const fail::run_end& e) {
    return chain::advised(e);
  }
  return fail::run_end{-1, "returned", fail::channel::none};
}

}  // namespace testing_scene
