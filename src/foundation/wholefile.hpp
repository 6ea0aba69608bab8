// A result text file that appears whole or not at all: its records go to a
// part file beside it ("<name>.part"), and commit() closes that file and
// renames it over the name. A run that ends before commit (a stop, a failed
// write) removes the part file and leaves an earlier file of the name as it
// was, so a half-written result never looks finished.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/fail.hpp"
#include "foundation/textio.hpp"

namespace textio {

class whole_writer {
 public:
  explicit whole_writer(std::string name) : name_(std::move(name)), part_(name_ + ".part") {
    out_.emplace(part_);
  }
  ~whole_writer() {
    if (!out_) return;
    out_.reset();  // closes without reporting: the part is dropped anyway
    std::error_code ec;
    std::filesystem::remove(part_, ec);
  }
  whole_writer(const whole_writer&) = delete;
  whole_writer& operator=(const whole_writer&) = delete;

  void record(std::string_view s) { out_->record(s); }
  void record(const fixed& f) { out_->record(f); }
  void record(const list& l) { out_->record(l); }

  // Closes the part file and moves it over the result name.
  void commit() {
    out_->close();
    out_.reset();
    std::error_code ec;
    std::filesystem::rename(part_, name_, ec);
    if (ec) {
      const std::string why = ec.message();
      std::filesystem::remove(part_, ec);
      fail::unchecked({"Error: cannot rename \"" + part_ + "\" to \"" + name_ + "\"", why});
    }
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string part_;
  std::optional<writer> out_;
};

}  // namespace textio
