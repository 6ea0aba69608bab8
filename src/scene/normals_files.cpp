// Normals and centres files "pnorm.dat" and "pcenter.dat".

#include "scene/normals_files.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "chain/chain_age.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace scene {

namespace {

// Writes N and the N points under the scratch name of path.
void write_points(const std::string& path, const std::vector<state::point3>& pts, std::int32_t npoly) {
  textio::writer out(fileops::part_name(path));
  out.record(textio::list() << npoly);
  for (std::int32_t i = 1; i <= npoly; ++i) out.record(textio::list() << pts[i][0] << pts[i][1] << pts[i][2]);
  out.close();
}

void put_in_place(const std::string& path) {
  std::error_code ec;
  std::filesystem::rename(fileops::part_name(path), path, ec);
  if (ec)
    fail::unchecked(
        {"Error: cannot rename \"" + fileops::part_name(path) + "\" to \"" + path + "\"", ec.message()});
}

}  // namespace

void normals_files(const state::sharedef& s, std::int32_t npoly, bool dospec, const std::string& scene) {
  textio::say("    >>reading pnorm.dat,pcenter.dat");
  if (textio::reader::exists("pnorm.dat") && !dospec) {
    // the two go together: without its centres the normals are written again
    if (!textio::reader::exists("pcenter.dat")) {
      textio::say("    >>pcenter.dat missing, pnorm.dat,pcenter.dat written again");
    } else {
      // files older than the scene belong to an earlier one; files dated in
      // the future would hide every later edit of it
      std::string why = chain::remake_reason("pnorm.dat", scene);
      if (why.empty()) why = chain::remake_reason("pcenter.dat", scene);
      if (why.empty()) return;
      textio::say("    >>pnorm.dat,pcenter.dat " + why + ", written again");
    }
  }
  write_points("pnorm.dat", s.pnorm, npoly);
  write_points("pcenter.dat", s.pcenter, npoly);
  put_in_place("pcenter.dat");
  put_in_place("pnorm.dat");
}

}  // namespace scene
