// Results of numbered items, made on any thread in any order, handed on in
// item order: what a run of one thread would do with each result as soon as
// the item is done (add it to running sums, for example), it does here once
// every earlier item is done, under one lock, so float sums come out as one
// thread makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace workers {

template <class Result>
class in_order {
 public:
  explicit in_order(std::int64_t items) : pending_(static_cast<std::size_t>(items > 0 ? items : 0)) {}

  // Stores the result of item i, then calls take(item, result) for every
  // result whose turn has come, in item order; take runs under the lock
  // that orders the items, on whichever thread completes the turn.
  template <class Take>
  void put(std::int64_t i, Result r, Take&& take) {
    const std::lock_guard<std::mutex> lock(m_);
    pending_[static_cast<std::size_t>(i)] = std::move(r);
    while (next_ < static_cast<std::int64_t>(pending_.size()) && pending_[static_cast<std::size_t>(next_)]) {
      std::optional<Result>& e = pending_[static_cast<std::size_t>(next_)];
      take(next_, *e);
      e.reset();
      ++next_;
    }
  }

 private:
  std::mutex m_;
  std::vector<std::optional<Result>> pending_;  // [i] results not yet taken
  std::int64_t next_ = 0;                       // the item whose result is taken next
};

}  // namespace workers
