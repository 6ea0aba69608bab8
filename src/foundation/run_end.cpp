// Ends of a run: error stops, normal stops, helper and unchecked failures.

#include "foundation/run_end.hpp"

#include <cstdio>
#include <exception>
#include <new>

namespace fail {

void stop(std::string_view message) {
  throw run_end{1, std::string(message), channel::err};
}

void stop_damaged(std::string_view message, std::string_view file) {
  // The advice for the damaged file goes at the end of the message as raised.
  throw run_end{1, std::string(message), channel::err, {file_fault::damaged, std::string(file), message.size()}};
}

void stop_not_a_file(std::string_view message, std::string_view file, std::size_t at) {
  throw run_end{1, std::string(message), channel::err, {file_fault::not_a_file, std::string(file), at}};
}

void stop_normal(std::string_view message) {
  throw run_end{0, std::string(message), channel::err};
}

// channel::none makes run_program print nothing; only the status differs from stop_silently.
void end_quietly() { throw run_end{0, {}, channel::none}; }

void stop_silently() { throw run_end{1, {}, channel::none}; }

namespace {

file_note missing_note(std::string_view file, std::size_t at) {
  // Without a file name the note stays empty, so no missing-file advice is attached.
  if (file.empty()) return {};
  return {file_fault::missing, std::string(file), at};
}

// The lines of an unchecked failure, each after "? ".
std::string unchecked_text(const std::vector<std::string>& lines) {
  // Each line is prefixed with "? " and the lines are joined by newlines with no trailing one:
  // {"a", "b"} gives "? a\n? b".
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += "? " + lines[i];
  }
  return text;
}

}  // namespace

void helper(std::string_view line, std::string_view missing) {
  throw run_end{1, std::string(line), channel::out, missing_note(missing, line.size())};
}

void unchecked(const std::vector<std::string>& lines, std::string_view missing) {
  std::string text = unchecked_text(lines);
  // The advice position is taken before the text is moved into the run_end.
  const std::size_t at = text.size();
  throw run_end{255, std::move(text), channel::err, missing_note(missing, at)};
}

void unreadable(const std::vector<std::string>& lines, std::string_view file) {
  std::string text = unchecked_text(lines);
  const std::size_t at = text.size();
  throw run_end{255, std::move(text), channel::err, {file_fault::unreadable, std::string(file), at}};
}

run_end memory_failure() { return run_end{255, "? Error: memory allocation failed", channel::err}; }

int run_program(const std::function<void()>& body, const std::function<run_end(run_end)>& finish) {
  run_end end{0, {}, channel::none};
  try {
    body();
    std::fflush(stdout);
    return 0;
  } catch (const run_end& e) {
    end = e;
  } catch (const std::bad_alloc&) {
    end = memory_failure();
  } catch (const std::exception& e) {
    end = run_end{255, std::string("? Error: ") + e.what(), channel::err};
  }
  if (finish) {
    try {
      // finish may rewrite the end, for example to add the advice for the file it names; if it
      // throws, the end as caught is kept.
      end = finish(end);
    } catch (...) {
      // the end as raised: advice that cannot be had is left out
    }
  }
  // Standard output is flushed first so that everything the body printed comes before the final
  // message on either channel.
  std::fflush(stdout);
  if (end.where == channel::out) {
    std::fprintf(stdout, "%s\n", end.message.c_str());
    std::fflush(stdout);
  } else if (end.where == channel::err) {
    std::fprintf(stderr, "%s\n", end.message.c_str());
    std::fflush(stderr);
  }
  return end.status;
}

}  // namespace fail
