// Where a program ends a run: a failure that names a file of the chain
// missing, damaged or unreadable, or anything but a file in its place, gets
// the runs that make that file, in the words of the chain's runs
// (chain_advice.hpp). The readers that find such a file only name it
// (fail::file_note); this is the one place that adds the advice:
//   ? darea.dat is written by scanopy spec -size 150: run it first
// after the lines of a missing file,
//   ...: the file is damaged or belongs to another run; run scanopy spec -size 150 again
// after the line of a damaged one,
//   ? darea.dat is damaged or belongs to another run: run scanopy spec -size 150 again
//   ? cat.rt is damaged or belongs to another run: delete cat.rt and run scanopy -size 150 again to make it
// after the read error of one that cannot be read (a map that is there is
// read as it stands, so it goes first), and
//   vfsc.dat is a directory, where a file of that name is read: move it away, then run scanopy -size 150,
//   then tabjoin, or put the file in its place
//   runwords.dat is a directory, where a file of that name is read: move it away, then run the chain again,
//   or put the file in its place
// for anything but a file in its place (none for "emis.dat" without
// "tc.in", whose chain solves without emission once it is moved away). A
// file that no run of the chain writes (an input the user writes) gets
// none. Where something stands in the way
// of the runs that make a missing file (a directory named "fileno.dat"
// beside a missing merged table), the end becomes a stop (status 1) of two
// lines, what stands in the way and then the runs:
//   fileno.dat is a directory, where a file of that name is read: move it away, or put the file in its place
//   vfnum.dat is written by tabjoin from the dumps of a view-factor run: run scanopy -size 150, then tabjoin
#pragma once

#include <functional>

#include "foundation/run_end.hpp"

namespace chain {

// e with the advice for the file it names added to its message where the
// note says (nothing else changes), or the stop of what stands in the way.
fail::run_end advised(fail::run_end e);

// Runs a program's body (fail::run_program) with advised ends: what the
// three programs' mains call.
int run_program(const std::function<void()>& body);

}  // namespace chain
