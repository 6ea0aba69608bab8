// Ends of a run: error stops, normal stops, table-file helper failures and
// unchecked input/output failures. Each throws run_end; the program's main
// catches it through run_program, prints the message and returns the status,
// so open output files are flushed and closed on the way out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fail {

enum class channel { none, out, err };

// Thrown by every end of a run other than falling off the end of main.
struct run_end {
  int status;             // process exit status
  std::string message;    // the line to print (without line end)
  channel where;          // where the line goes
};

// Error stop: the message on standard error, exit status 1.
[[noreturn]] void stop(std::string_view message);
// Normal end with a message ("Solving done.", "Merging done."): standard error, status 0.
[[noreturn]] void stop_normal(std::string_view message);
// Quiet normal end (after the help text, for example): status 0, nothing printed.
[[noreturn]] void end_quietly();
// Error stop without a message: exit status 1, nothing printed.
[[noreturn]] void stop_silently();
// Table-file helper failure: the line on standard output, exit status 1.
[[noreturn]] void helper(std::string_view line);
// Unchecked input/output or allocation failure: "? " lines on standard error, status 255.
[[noreturn]] void unchecked(const std::vector<std::string>& lines);

// The end of a run whose memory ran out (std::bad_alloc): "? " line on
// standard error, status 255.
run_end memory_failure();

// Runs the program body; returns its exit status (0 when it returns normally).
int run_program(const std::function<void()>& body);

}  // namespace fail
