// Whether the files of earlier runs that a run reads still belong to its
// inputs: a file older than a file it is made from, or dated in the future,
// stops the run, naming what to run again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chain {

// Checks at once every file of reads (those present) against every file it is
// made from (made_from, with scene), and stops the run once when one is older
// than a source, or dated in the future (after the present time by more than
// 2 seconds, the lead a file server's clock may have). The files of earlier
// runs that reads are made from are checked with them, so one stop names
// every run to repeat; the inputs that the files of writes are made from are
// checked for dates in the future only. Each line names what to run in the
// words of chain_advice.hpp ("run A again, then B again"):
//   <inputs> are dated in the future: set their times to the present (or
//   correct the clock), then run <the runs of the files checked made from
//   them>
//   <file> is dated in the future: run <what makes it again>, then <the runs
//   of the files checked made from what those runs write>
//   <file> is older than <source>[ (a later <run of source>)]: run <what
//   makes it again>
//   <file> was made with <input>, which is gone: restore it, or run <what
//   makes it again>
//   <file> was made without <input>, which is there now: run <what makes
//   it again>
// (the last two for the files made with a scene file that is gone, or
// without one that is there now and that another run read: sources_of_row;
// a file named on a line before is not named again). Files that the same
// runs make again, with the same trouble, share a line ("fd.dat, pint.dat
// and vfsc.dat are older than poly.in: ..."; more than three dumps as
// "table1.001 to table3.250 (750 dumps)"). The line of the inputs comes
// first; the others go by the first run they name, in chain order, so that
// the runs named over all lines, read top to bottom, come in chain order:
// each run is named once, on the first line that needs it, unless a later
// line names a run before it in the chain (then on that later line, after
// it); a line whose runs all stand on other lines reads "made again by
// <runs> above" (or "below"). "pnorm.dat" and "pcenter.dat", which any
// scanopy run but emis makes again, take the first such run that another
// line names, and follow that line; "cat.rt" takes its own, the view-factor
// run. "emis.dat", made from "tc.in" that is gone, takes the line of
// temperatures_gone_line in place of any other (its run cannot make it
// again), at the place of the emission run; the files made from it that it
// names for removal are named on no other line, and no run is named to make
// them again. Last, when a line goes by the times,
//   after a copy that did not keep the file times, restore them from the
//   original instead (docs/running.md, "Copying a run directory")
// Equal times pass.
void require_current(const std::vector<std::string>& reads, const std::string& scene = "poly.in",
                     const std::vector<std::string>& writes = {});

// The line of a file made from the temperatures "tc.in" that are gone,
// naming for removal the file and the files made from it that are there (a
// file that is absent carries no sources: radiosities left beside a removed
// "emis.dat" would pass as solved without emission):
//   emis.dat was made with tc.in, which is gone: restore it, or remove
//   emis.dat and radflux.dat to solve without emission
std::string temperatures_gone_line(std::string_view file);

// Why a file that any scanopy run makes again ("cat.rt", "pnorm.dat",
// "pcenter.dat") is made again although present: "older than <source>" or
// "dated in the future"; empty when it is reused.
std::string remake_reason(std::string_view name, const std::string& scene = "poly.in");

}  // namespace chain
