// The compressed-file helper of the table-file layer that no program calls:
// erasecomf removes the compressed form name + ".Z" of a file.
//
// Its two companions, which compressed a file and expanded it again, are
// not built: each ran an external compression program through the command
// interpreter, such programs do not exist on this platform, and the file
// system offers nothing that would do their work.
//
// Routines: `erasecomf`.
#pragma once

#include <string>

namespace legacy {

// Removes name + ".Z" (trailing blanks of a blank-padded name dropped); a
// missing file is no error.
void erasecomf(const std::string& name);

}  // namespace legacy
