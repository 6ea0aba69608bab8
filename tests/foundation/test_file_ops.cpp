#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using support::raised;

class FileOps : public support::scratch_dir_test {};

// What stands under a name, links followed: a plain file, or a link to one,
// is the file; nothing there is its absence; anything else (a directory, a
// FIFO, a link to nothing, a link loop) is neither, and the presence test of
// the readers stops on it, naming it.
TEST_F(FileOps, WhatStandsUnderANameIsAFileItsAbsenceOrNeither) {
  const struct {
    const char* what;
    std::function<void()> make;  // of "x.dat"
    fileops::kind kind;
  } cases[] = {
      {"nothing", [] {}, fileops::kind::none},
      {"a plain file", [] { std::ofstream("x.dat") << "1\n"; }, fileops::kind::file},
      {"a link to a plain file",
       [] {
         std::ofstream("y.dat") << "1\n";
         fs::create_symlink("y.dat", "x.dat");
       },
       fileops::kind::file},
      {"a directory", [] { fs::create_directory("x.dat"); }, fileops::kind::directory},
      {"a link to a directory",
       [] {
         fs::create_directory("y");
         fs::create_symlink("y", "x.dat");
       },
       fileops::kind::directory},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("x.dat", 0644), 0); }, fileops::kind::other},
      {"a link to nothing", [] { fs::create_symlink("y.dat", "x.dat"); }, fileops::kind::link_to_nothing},
      {"a link into a directory that is not there", [] { fs::create_symlink("y/x.dat", "x.dat"); },
       fileops::kind::link_to_nothing},
      {"a link to itself", [] { fs::create_symlink("x.dat", "x.dat"); }, fileops::kind::link_loop},
      {"two links to each other",
       [] {
         fs::create_symlink("y.dat", "x.dat");
         fs::create_symlink("x.dat", "y.dat");
       },
       fileops::kind::link_loop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    EXPECT_EQ(fileops::kind_of("x.dat"), c.kind);
    if (c.kind == fileops::kind::none || c.kind == fileops::kind::file) {
      EXPECT_EQ(textio::reader::exists("x.dat"), c.kind == fileops::kind::file);
      continue;
    }
    const fail::run_end e = raised([] { textio::reader::exists("x.dat"); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message,
              "x.dat is " + std::string(fileops::kind_text(c.kind)) +
                  ", where a file of that name is read: move it away, or put the file in its place");
  }
}

// The check of what a run writes names every name of its files (and of a
// family of numbered files) that holds anything but a plain file, one line
// each in name order, and passes files, links to files and names not there;
// what the run does not write is not its concern.
TEST_F(FileOps, WhatARunWritesMustBeFilesOrNothing) {
  fileops::written_files w;
  w.add_staged("a.dat");
  w.add("b.dat");
  w.add("c.dat");
  w.families.emplace_back([](const std::string& name) { return name.starts_with("dump"); });
  EXPECT_TRUE(w.holds("a.dat.tmp"));
  EXPECT_TRUE(w.holds("dump7"));
  EXPECT_FALSE(w.holds("b.dat.tmp"));
  std::ofstream("a.dat") << "1\n";
  std::ofstream("e.dat") << "1\n";
  fs::create_symlink("e.dat", "b.dat");
  fs::create_directory("d.dat");  // not written by the run
  fileops::require_clear(w);      // nothing in the way

  ASSERT_EQ(::mkfifo("dump12", 0644), 0);
  fs::create_directory("a.dat.tmp");
  fs::create_symlink("nowhere", "c.dat");
  const fail::run_end e = raised([&] { fileops::require_clear(w); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message,
            "a.dat.tmp is a directory, where a file of that name is written: move it away\n"
            "c.dat is a link to nothing, where a file of that name is written: move it away\n"
            "dump12 is not a plain file, where a file of that name is written: move it away");
}

// A rename replaces the file under the target name, not the file itself:
// one with other names (a hard link, a file of mode 444 kept elsewhere)
// keeps its bytes and its mode under them, and so does the file a link
// leads to.
TEST_F(FileOps, ARenameChangesNoFileThatItsTargetNames) {
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const struct {
    const char* what;
    std::function<void()> link;  // "kept.dat" under "runwords.dat"
  } cases[] = {
      {"a hard link", [] { fs::create_hard_link("kept.dat", "runwords.dat"); }},
      {"a link", [] { fs::create_symlink("kept.dat", "runwords.dat"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("kept.dat") << "kept\n";
    fs::permissions("kept.dat", read_only);
    c.link();
    std::ofstream("runwords.dat.tmp") << "new\n";
    fileops::rename_over("runwords.dat.tmp", "runwords.dat", "scanopy");
    EXPECT_EQ(fs::status("kept.dat").permissions() & fs::perms::all, read_only);
    EXPECT_EQ(support::slurp("kept.dat"), "kept\n");
    EXPECT_EQ(support::slurp("runwords.dat"), "new\n");
    EXPECT_EQ(fs::hard_link_count("kept.dat"), 1u);
    fs::remove("kept.dat");
    fs::remove("runwords.dat");
  }
}

}  // namespace
