// Files of a test's working directory: a file's records without their line
// ends, and the names present.
#pragma once

#include <filesystem>
#include <fstream>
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

// The current directory emptied, then given the record of the runs
// "runwords.dat" holding records (no file without any) and a file of one
// record for each name of present.
inline void lay_out_runs(const std::vector<std::string>& records, const std::vector<std::string>& present) {
  for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  if (!records.empty()) {
    std::ofstream out("runwords.dat", std::ios::binary);
    for (const std::string& r : records) out << " " << r << "\r\n";
  }
  for (const std::string& f : present) std::ofstream(f) << "x\n";
}

}  // namespace support
