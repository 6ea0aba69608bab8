// Whole-file operations of the working directory: replacing renames, removals, files that appear
// whole.

#include "foundation/file_ops.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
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
  const fs::file_status own = fs::symlink_status(name, ec);
  if (ec || !fs::exists(own) || fs::is_symlink(own)) return;
  fs::permissions(name, fs::perms::owner_write, fs::perm_options::add, ec);
}

void unlink_before_write(const std::string& name) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(name, ec)) && kind_of(name) == kind::file) fs::remove(name, ec);
}

void rename_over(const std::string& from, const std::string& to, std::string_view caller) {
  // the rename replaces the name to, not its file: a file that has other
  // names (a hard link) keeps its mode under them
  std::error_code ec;
  if (fs::hard_link_count(to, ec) == 1) make_writable(to);
  make_writable(from);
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

std::string part_name(const std::string& name) { return name + ".part"; }

kind kind_of(const std::string& name) {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(name, ec);
  // a name that cannot be looked at (a directory on its path that cannot be
  // searched) counts as absent, as it always has
  if (own.type() == fs::file_type::not_found || own.type() == fs::file_type::none) return kind::none;
  const fs::file_status st = fs::status(name, ec);
  if (fs::is_regular_file(st)) return kind::file;
  if (fs::is_directory(st)) return kind::directory;
  if (fs::is_symlink(own)) {
    if (st.type() == fs::file_type::not_found) return kind::link_to_nothing;
    if (ec.value() == ELOOP) return kind::link_loop;
  }
  return kind::other;
}

std::string_view kind_text(kind k) {
  switch (k) {
    case kind::directory:
      return "a directory";
    case kind::link_to_nothing:
      return "a link to nothing";
    case kind::link_loop:
      return "a link loop";
    default:
      return "not a plain file";
  }
}

void written_files::add_staged(const std::string& name) {
  names.insert(name);
  names.insert(working_name(name));
}

bool written_files::holds(const std::string& name) const {
  return names.contains(name) ||
         std::any_of(families.begin(), families.end(), [&](const auto& f) { return f(name); });
}

void require_clear(const written_files& written) {
  // one pass over the directory: the names there that the run may write,
  // whatever their number (a family of dumps)
  std::map<std::string, kind> blocked;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) {
    const std::string name = e.path().filename().string();
    if (!written.holds(name)) continue;
    const kind k = kind_of(name);
    if (k != kind::none && k != kind::file) blocked[name] = k;
  }
  std::string lines;
  for (const auto& [name, k] : blocked)
    lines += (lines.empty() ? "" : "\n") + name + " is " + std::string(kind_text(k)) +
             ", where a file of that name is written: move it away";
  if (!lines.empty()) fail::stop(lines);
}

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
