// Ends of a run: error stops, normal stops, table-file helper failures and
// unchecked input/output failures. Each throws run_end; the program's main
// catches it through run_program, prints the message and returns the status,
// so open output files are flushed and closed on the way out.
//
// A failure for a file that is missing, damaged or cannot be read, or for
// anything but a file in its place, says which file; what makes that file
// again is no concern of the layer that found it (the text and table
// readers): the program adds it where it ends the run (run_program's finish).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fail {

enum class channel { none, out, err };

// What a failure says of one file of the working directory.
enum class file_fault {
  none,
  missing,     // it cannot be opened: it does not exist
  damaged,     // a record does not hold what its layout says
  unreadable,  // a read of it failed: a value that does not read, or the file ends early
  not_a_file,  // anything but a plain file stands under its name, where a file is read
};

// The file a failure names, what it says of it, and where in the message
// the advice for it goes: the end of the message as raised, or, for
// not_a_file, the end of "move it away".
struct file_note {
  file_fault fault = file_fault::none;
  std::string file = {};
  std::size_t at = 0;  // position in run_end::message
};

// Thrown by every end of a run other than falling off the end of main.
struct run_end {
  int status;             // process exit status
  std::string message;    // the line to print (without line end)
  channel where;          // where the line goes
  file_note about = {};   // the file the failure names, if any
};

// Error stop: the message on standard error, exit status 1.
[[noreturn]] void stop(std::string_view message);
// The stop for a damaged file: as stop, naming the file for the advice.
[[noreturn]] void stop_damaged(std::string_view message, std::string_view file);
// The stop for anything but a plain file under the name of a file read: as
// stop, naming the file, the advice going at position at of the message.
[[noreturn]] void stop_not_a_file(std::string_view message, std::string_view file, std::size_t at);
// Normal end with a message ("Solving done.", "Merging done."): standard error, status 0.
[[noreturn]] void stop_normal(std::string_view message);
// Quiet normal end (after the help text, for example): status 0, nothing printed.
[[noreturn]] void end_quietly();
// Error stop without a message: exit status 1, nothing printed.
[[noreturn]] void stop_silently();
// Table-file helper failure: the line on standard output, exit status 1;
// missing names the file when it does not exist.
[[noreturn]] void helper(std::string_view line, std::string_view missing = {});
// Unchecked input/output or allocation failure: "? " lines on standard error,
// status 255; missing names the file when it does not exist.
[[noreturn]] void unchecked(const std::vector<std::string>& lines, std::string_view missing = {});
// The unchecked failure of a read of file (its lines as unchecked gives
// them), naming the file as unreadable.
[[noreturn]] void unreadable(const std::vector<std::string>& lines, std::string_view file);

// The end of a run whose memory ran out (std::bad_alloc): "? " line on
// standard error, status 255.
run_end memory_failure();

// Runs the program body; returns its exit status (0 when it returns normally).
// finish, when given, completes the end of a run before it is printed (the
// advice for the file it names).
int run_program(const std::function<void()>& body, const std::function<run_end(run_end)>& finish = {});

}  // namespace fail
