// The kind of scene (finite or endless) of the products that one run
// combines, from the record of the runs, "runwords.dat": the runs of one
// chain draw one kind of scene.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chain/run_record.hpp"

namespace chain {

// The products that one run combines, and the kind of scene (finite or
// endless) of the runs that made them, from "runwords.dat": every one must be
// of one kind. part names the product as the stop shows it.
struct combined {
  std::string part;          // "the view factors", "darea.dat", "emis.dat"
  std::string_view product;  // its record (runrec::view_factors, ...)
};
// Stops the run when the recorded products of parts, and this run (when
// this_kind is known: a reflectance run draws a kind of scene of its own,
// this_words its words) are not all of one kind of scene, naming the kind and
// the run of each and what to run for either kind. Products without a record
// pass.
void require_one_kind(const std::vector<combined>& parts,
                      runrec::scene_kind this_kind = runrec::scene_kind::unknown,
                      const std::vector<std::string>& this_words = {});

}  // namespace chain
