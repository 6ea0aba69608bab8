// One kind of scene for the products that one run combines.

#include "foundation/run_kinds.hpp"

#include <algorithm>
#include <optional>

#include "foundation/chain_advice.hpp"
#include "foundation/chain_files.hpp"
#include "foundation/run_end.hpp"

namespace chain {

// Gathers the known scene kind of this run and of each combined part's product. It returns when
// they all agree; otherwise it stops the run with a message naming each run's kind and command,
// then what to run for either kind.
void require_one_kind(const std::vector<combined>& parts, runrec::scene_kind this_kind,
                      const std::vector<std::string>& this_words) {
  using runrec::scene_kind;
  struct item {
    std::string part;
    std::string_view product;  // "": this run
    scene_kind kind;
    std::vector<std::string> words;
  };
  std::vector<item> items;
  if (this_kind != scene_kind::unknown) items.push_back({"this run", "", this_kind, this_words});
  const directory dir;
  for (const combined& p : parts)
    if (const std::optional<runrec::run_line> line = dir.of(p.product);
        line && line->kind != scene_kind::unknown)
      items.push_back({p.part, p.product, line->kind, line->words});
  // On an empty list all_of is true, so when no kind is known the function returns before
  // items.front() is read.
  if (std::all_of(items.begin(), items.end(), [&](const item& i) { return i.kind == items.front().kind; }))
    return;

  std::string message = "runs on two kinds of scene:";
  for (std::size_t i = 0; i < items.size(); ++i)
    message += std::string(i == 0 ? " " : ", ") + items[i].part + " on the " +
               runrec::kind_text(items[i].kind) + " (" + runrec::command(items[i].words) + ")";
  message += "; the runs of one chain draw one kind of scene:";
  // what to run for either kind, the kind of the first item first
  const scene_kind first = items.front().kind;
  // The targets are the first item's kind, then the other kind: a finite first item gives finite
  // then endless, any other first kind gives it then finite.
  for (const scene_kind target :
       {first, first == scene_kind::finite ? scene_kind::endless : scene_kind::finite}) {
    std::vector<std::string> runs;
    bool later = false;   // runs of the chain follow the ones named
    bool plural = false;  // more than one run named
    for (const item& i : items) {
      if (i.kind == target) continue;
      // Only this run has an empty product; its own command is rewritten for the target, and later
      // stays unset.
      if (i.product.empty()) {
        runs.push_back(runrec::command(runrec::of_kind(i.words, target)));
        continue;
      }
      // A part made by an earlier run means the runs after it in the chain must be redone too.
      later = true;
      if (i.product == runrec::view_factors) {
        const runrec::run_line line{std::string(i.product), target, runrec::of_kind(i.words, target)};
        runs.push_back("the view factors of all directions (" + all_directions_command(line) +
                       ") and tabjoin");
        plural = true;
      } else if (i.product == runrec::emission) {
        runs.push_back(runrec::command(runrec::of_kind(i.words, scene_kind::finite)));  // emis draws no scene
      } else {
        runs.push_back(runrec::command(runrec::of_kind(i.words, target)));
      }
    }
    std::string list;
    for (std::size_t r = 0; r < runs.size(); ++r) list += (r == 0 ? "" : ", ") + runs[r];
    // View factors, or two or more runs, take the wording "them"; a single run takes "it".
    plural = plural || runs.size() > 1;
    message += std::string(target == first ? " for the " : "; for the ") + runrec::kind_text(target) +
               " run " + list +
               (later ? (plural ? ", then the runs after them" : ", then the runs after it") : "");
  }
  fail::stop(message);
}

}  // namespace chain
