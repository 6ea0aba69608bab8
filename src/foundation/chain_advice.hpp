// What a stop names to run: the command that makes a file of the chain, with
// the words of the run that made it where "runwords.dat" records them.
#pragma once

#include <string>
#include <string_view>

#include "foundation/chain_files.hpp"
#include "foundation/run_record.hpp"

namespace chain {

// The line that follows a stop for the missing file name, naming the command
// that writes it; empty when no run writes it.
std::string missing_hint(std::string_view name);

// The command that makes name again, with the words of the run that made it
// where "runwords.dat" records them ("scanopy inf -size 150"), or else the
// writer; empty for an input.
std::string command_of(std::string_view name);
std::string command_of(const directory& dir, const made_file& row);

// What to run to make name again, after "run ": the command of command_of
// and " again", or for the merged table the view factors of all directions
// and tabjoin (all_directions, with the recorded words); empty for an input.
std::string again_of(std::string_view name);
std::string again_of(const directory& dir, const made_file& row);

// "run " and all_directions, with the words of the view-factor run that
// "runwords.dat" records in the parentheses ("(scanopy inf -size 150)").
std::string all_directions_remedy();

// The view-factor command of a record without its direction selector and
// "hom", and the split runs named beside it for the finite scene.
std::string all_directions_command(const runrec::run_line& line);

}  // namespace chain
