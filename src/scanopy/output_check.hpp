// What stands in place of the files a scanopy run writes: every file that the
// run of its words writes, appends to, renames into place or removes, with
// the working names it writes them under, checked before the run reads the
// scene, so that a run that stops on it has removed and written nothing.
#pragma once

#include "scanopy/command_line.hpp"
#include "state/shared_state.hpp"

namespace scanopy {

// Stops the run (status 1, fileops::require_clear) when anything but a
// plain file, or a link to one, stands in place of a file that the run of
// these words may write, append to, rename into place or remove. A file
// that the run reads as well ("cat.rt", "pnorm.dat", "pcenter.dat" and
// "runwords.dat"; "LAD.out" and "subview.dat" of the base run) is named as a
// file read (textio::reader::exists). Where the scene decides what the run
// writes, every file it may write is checked: the base tables of the
// categories 1 to 99, the check file and picture of the whole-scene
// reflectance driver, and with "hom" both the derived scene and the files of
// the run that its other words ask for (the run "hom" makes without a
// textured category).
void require_clear_outputs(const switches& sw, const state::sharedef& s);

}  // namespace scanopy
