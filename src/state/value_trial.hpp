// A value of the shared state changed for a scope and put back at its end.
#pragma once

namespace state {

// v holds `now` while this lives, then what it held before: a step that
// tries the state at other values leaves it as it was, also when it stops.
template <class T>
class value_trial {
 public:
  value_trial(T& v, T now) : v_(v), kept_(v) { v = now; }
  ~value_trial() { v_ = kept_; }
  value_trial(const value_trial&) = delete;
  value_trial& operator=(const value_trial&) = delete;

 private:
  T& v_;
  T kept_;
};

}  // namespace state
