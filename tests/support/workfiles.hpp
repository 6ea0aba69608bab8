// Files of a test's working directory: a file's records without their line
// ends, and the names present.
#pragma once

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace support {

// The records of a file, CR LF or LF ends dropped.
inline std::vector<std::string> file_records(const std::string& name) {
  std::vector<std::string> out;
  std::istringstream in(slurp(name));
  for (std::string ln; std::getline(in, ln);) {
    if (!ln.empty() && ln.back() == '\r') ln.pop_back();
    out.push_back(ln);
  }
  return out;
}

// Names of the files in the current directory.
inline std::set<std::string> files_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

}  // namespace support
