// File operations on whole files of the working directory: renames that
// replace their target, removals, result files that appear whole, what
// stands under a file's name, the check of what a run writes before it
// writes, and the watch that tests keep on every completed operation.
//
// Renames use std::filesystem::rename (the target replaced in one step) after
// adding owner write permission to both names (never through a link, nor to
// a target file that has other names, whose mode is theirs too);
// removals std::filesystem::remove, a missing file being no error.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fileops {

// Kinds of completed file operations.
enum class op {
  write,   // a file or an appended piece of it is on disk
  rename,  // a file has its new name
  remove,  // a file is gone
  cut,     // an input table file was replaced by its tail or emptied
};

// Told after every completed operation of this module and of the table-file
// layer. Tests set one to stop a run after any single operation and check
// what the files hold then; runs leave it unset.
using watcher = void (*)(op what, const std::string& name);
void watch(watcher w);
// Tells the watcher, if one is set.
void done(op what, const std::string& name);

// Adds owner write permission to an existing file. A link is left as it
// is: what it leads to is no file of the run's (a rename replaces the link
// itself).
void make_writable(const std::string& name);

// Removes a link to a plain file under name, so that the file then written
// under that name is one of the run's own: a run changes nothing through a
// link it replaces. (Anything else under a name a run writes stops it first,
// require_clear.)
void unlink_before_write(const std::string& name);

// Renames from to to, replacing a file of that name; a failure ends the run
// as a helper failure naming caller and both files, then on a line of its
// own "<name>: <the system's reason>", name being from when it is missing
// and to otherwise.
void rename_over(const std::string& from, const std::string& to, std::string_view caller);

// Removes a file; a missing file is no error.
void remove(const std::string& name);

// Name under which a result file is written before it is moved into place.
std::string working_name(const std::string& name);
// The same for the files that scanopy writes whole and renames (the normals
// and centres, the emission, the derived scenes, "ireavoran.txt").
std::string part_name(const std::string& name);

// What stands under a name, links followed: nothing, a plain file (a link
// to a plain file counts as the file), or something else that is neither.
enum class kind { none, file, directory, link_to_nothing, link_loop, other };
kind kind_of(const std::string& name);
// What a message says a name is for a kind other than none and file: "a
// directory", "a link to nothing", "a link loop", "not a plain file".
std::string_view kind_text(kind k);

// The files that a run writes, appends to, renames into place or removes,
// with their working names: single names, and families of numbered names
// (the pair-table dumps, the sensor bands) given by a test of the name.
struct written_files {
  std::set<std::string> names;
  std::vector<std::function<bool(const std::string&)>> families;

  void add(const std::string& name) { names.insert(name); }
  // name and its working name (working_name)
  void add_staged(const std::string& name);
  bool holds(const std::string& name) const;
};

// Stops the run (status 1) when anything but a plain file stands under a
// name of written in the working directory, one line for each, in name
// order:
//   <name> is a directory, where a file of that name is written: move it away
// A run checks this before it removes or writes anything, so that no
// write, rename or removal of it meets a directory, a link to nothing or
// a device, and none blocks on a FIFO.
void require_clear(const written_files& written);

// The first of inputs that exists and was modified after derived, or an
// empty string when derived is at least as new as every input present (or
// is itself missing). A derived file is reused only while this is empty.
std::string newer_input(const std::string& derived, const std::vector<std::string>& inputs);

// Result files that appear whole and together: each is written under its
// working name (add gives it) and commit() renames them into place in the
// order they were added. Files not committed are removed when the object
// goes, so a run that ends with an error leaves none of them.
class staged {
 public:
  staged() = default;
  staged(const staged&) = delete;
  staged& operator=(const staged&) = delete;
  ~staged();

  // Registers a result file; returns the working name to write it under.
  std::string add(const std::string& name);
  // Removes the files of the registered names (results of an earlier run).
  void remove_old() const;
  // Renames every working file to its name, in the order added.
  void commit();

 private:
  std::vector<std::string> names_;
  bool committed_ = false;
};

}  // namespace fileops
