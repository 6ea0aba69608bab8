// Removal of the compressed form of a file, a table-file helper no program calls. Routines:
// `erasecomf`.

#include "legacy/compressed_files.hpp"

#include "foundation/file_ops.hpp"
#include "foundation/textio.hpp"

namespace legacy {

void erasecomf(const std::string& name) { fileops::remove(std::string(textio::trim_right(name)) + ".Z"); }

}  // namespace legacy
