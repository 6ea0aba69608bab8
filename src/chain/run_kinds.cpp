// One kind of scene for the products that one run combines.

#include "chain/run_kinds.hpp"

#include <algorithm>
#include <optional>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace chain {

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
  if (std::all_of(items.begin(), items.end(), [&](const item& i) { return i.kind == items.front().kind; }))
    return;

  std::string message = "runs on two kinds of scene:";
  for (std::size_t i = 0; i < items.size(); ++i)
    message += std::string(i == 0 ? " " : ", ") + items[i].part + " on the " +
               runrec::kind_text(items[i].kind) + " (" + runrec::command(items[i].words) + ")";
  message += "; the runs of one chain draw one kind of scene:";
  // what to run for either kind, the kind of the first item first: the runs
  // of the other kind again in this kind, in chain order, then the runs
  // after them whose files this run reads, then this run in this kind. View
  // factors of this kind that are not merged (a stray view-factor run
  // removes the merged table) are merged first.
  const scene_kind first = items.front().kind;
  const bool merged = std::all_of(rows().begin(), rows().end(),
                                  [](const made_file& r) { return r.again != all_directions || present(r.name); });
  for (const scene_kind target :
       {first, first == scene_kind::finite ? scene_kind::endless : scene_kind::finite}) {
    std::vector<step> runs;
    const bool own_view_factors = std::any_of(items.begin(), items.end(), [&](const item& i) {
      return i.product == runrec::view_factors && i.kind == target;
    });
    if (own_view_factors && !merged) runs = merge_runs(dir);
    bool sun = false;       // the direct sun made again
    bool emission = false;  // the emission made again
    const item* self = nullptr;
    for (const item& i : items) {
      if (i.product.empty()) {
        self = &i;
        continue;
      }
      if (i.kind == target) continue;
      // emis draws no scene: its run is the same for either kind
      runs.push_back(
          recorded_step(dir, i.product, i.product == runrec::emission ? scene_kind::finite : target));
      if (i.product == runrec::view_factors) runs.push_back({"tabjoin", "", ""});
      sun = sun || i.product == runrec::solar_direct;
      emission = emission || i.product == runrec::emission;
    }
    if (sun && !emission && textio::reader::exists("emis.dat"))
      runs.push_back(recorded_step(dir, runrec::emission));
    if (!runs.empty() && self) runs.push_back(solver_step(dir));
    if (self && self->kind != target)
      runs.push_back(scanopy_step("", words_of_kind(dir, self->words, target)));
    message += std::string(target == first ? " for the " : "; for the ") + runrec::kind_text(target) +
               " run " + steps_text(runs, false);
  }
  fail::stop(message);
}

}  // namespace chain
