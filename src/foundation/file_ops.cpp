// Whole-file operations of the working directory: replacing renames, removals, files that appear
// whole.

#include "foundation/file_ops.hpp"

#include <filesystem>
#include <system_error>

#include "foundation/run_end.hpp"

namespace fileops {

namespace {

namespace fs = std::filesystem;

// The one watcher of the process; see watch().
watcher current = nullptr;

}  // namespace

void watch(watcher w) { current = w; }

void done(op what, const std::string& name) {
  if (current) current(what, name);
}

void make_writable(const std::string& name) {
  std::error_code ec;
  if (fs::exists(name, ec)) fs::permissions(name, fs::perms::owner_write, fs::perm_options::add, ec);
}

void rename_over(const std::string& from, const std::string& to, std::string_view caller) {
  make_writable(to);
  make_writable(from);
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    // the system's reason on the name it concerns: the file to rename when it
    // is missing, otherwise the new name that cannot be made
    const std::string& name = ec == std::errc::no_such_file_or_directory ? from : to;
    fail::helper(std::string(caller) + ": cannot rename " + from + " to " + to + "\n" + name + ": " + ec.message());
  }
  done(op::rename, to);
}

void remove(const std::string& name) {
  std::error_code ec;
  if (fs::remove(name, ec)) done(op::remove, name);
}

std::string working_name(const std::string& name) { return name + ".tmp"; }

std::string newer_input(const std::string& derived, const std::vector<std::string>& inputs) {
  std::error_code ec;
  const fs::file_time_type made = fs::last_write_time(derived, ec);
  if (ec) return {};
  for (const std::string& in : inputs) {
    const fs::file_time_type t = fs::last_write_time(in, ec);
    if (!ec && t > made) return in;
  }
  return {};
}

staged::~staged() {
  if (committed_) return;
  std::error_code ec;
  for (const std::string& n : names_) fs::remove(working_name(n), ec);
}

std::string staged::add(const std::string& name) {
  names_.push_back(name);
  return working_name(name);
}

void staged::remove_old() const {
  for (const std::string& n : names_) remove(n);
}

void staged::commit() {
  for (const std::string& n : names_) rename_over(working_name(n), n, "commit");
  committed_ = true;
}

}  // namespace fileops
