// An environment variable set (or cleared) for the lifetime of an object,
// its earlier value put back afterwards: for runs that read CANOPY_THREADS.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace support {

class scoped_env {
 public:
  // value null: the variable is cleared.
  scoped_env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~scoped_env() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace support
