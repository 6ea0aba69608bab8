// Diffuse outputs of a view-factor run: sky fractions and the files of an earlier run.

#include "scanopy/diffuse_outputs.hpp"

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"

namespace scanopy {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// The four header records shared by the fd file and "pint.dat".
void header(textio::writer& w, std::int32_t n) {
  w.record(flist() << "number of polygons is");
  w.record(flist() << n);
  w.record(flist() << "DIFFUSE PART (no rho/tau used, fd is normalized)");
  w.record(flist() << "facet no.       fd        pint     polygon no.");
}

// A sky fraction as the fd file holds it (e16.8) and fluxeq reads it back.
float as_written(float fd) {
  const std::string field = textio::fmt_e(fd, 16, 8);
  float back = std::numeric_limits<float>::quiet_NaN();
  const std::size_t from = field.find_first_not_of(' ');
  if (from != std::string::npos) textio::real_token(std::string_view(field).substr(from), back);
  return back;
}

// Ends the run, before the fd file or any other file of write_diffuse is
// written, on a sky fraction that fluxeq would refuse (outside 0..1), naming
// the facet and its polygon. A facet's sky is counted on the pixels its
// polygon shows, within the pixels it drew; the sub-leaves that used to
// leave the pictures (and with them a crown's pixel total that of its area)
// are held by them now (viewfactors::hold_sub_leaves), and no other cause is
// known.
void check_sky_fractions(const state::sharedef& s, std::int32_t n, const std::string& fd_name) {
  for (std::int32_t k = 1; k <= 2 * n; ++k) {
    // a value within 0..1 stays within it when rounded to eight digits, so
    // only the others are formatted
    if (s.fd[k] >= 0.0f && s.fd[k] <= 1.0f) continue;
    const float fd = as_written(s.fd[k]);
    if (fd >= 0.0f && fd <= 1.0f) continue;
    const std::int32_t p = k <= n ? k : k - n;
    fail::stop(
        fd_name + " not written: the sky fraction " + textio::shortest(fd) + " of facet " +
        std::to_string(k) + " (side " + (k <= n ? "1" : "2") + " of polygon " + std::to_string(p) +
        ") is out of range (0 to 1): the pictures counted more sky for the facet than its pixel total, "
        "which points to a fault: report it with the scene");
  }
}

// Removes a result file and its working copy.
void remove_result(const std::string& name) {
  fileops::remove(name);
  fileops::remove(fileops::working_name(name));
}

// Removes the table files "table1.*" to "table3.*": the dumps, and with
// merged_too the merged table ("table1.000" ...) as well.
void remove_table_sets(bool merged_too) {
  std::vector<std::string> sets;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (is_view_factor_table(name, merged_too)) sets.push_back(name);
  }
  for (const std::string& name : sets) fileops::remove(name);
}

}  // namespace

bool is_view_factor_table(const std::string& name, bool merged_too) {
  return tables::is_table_name(name, tables::kind_table) && name[5] >= '1' && name[5] <= '3' &&
         (merged_too || name.substr(7) != "000");
}

void clear_earlier_run(std::int32_t ndir, bool case0) {
  if (ndir != 0) {
    // the mark of a complete set of dumps (the last direction writes it
    // again at its end), the fd file of a run of all directions, and every
    // dump: a later tabjoin or fluxeq would take them for one run with this
    // direction's dump, "pint.dat" and "vfsc.dat"
    remove_result("fileno.dat");
    remove_result(fd_file_name(0));
    if (!case0) remove_result(fd_file_name(ndir));
    remove_table_sets(false);
    return;
  }
  // first the mark of finished dumps, then that of a finished merge and the
  // files the solver reads beside it, then the dumps and the merged table
  remove_result("fileno.dat");
  remove_result("vfnum.dat");
  if (!case0) remove_result(fd_file_name(0));
  remove_result("pint.dat");
  remove_result("vfsc.dat");
  remove_table_sets(true);
}

std::string fd_file_name(std::int32_t ndir) {
  if (ndir == 0) return "fd.dat";
  return "fd" + std::string(textio::trim_right(textio::fmt_i(ndir, 2))) + ".dat";
}

void write_diffuse(state::sharedef& s, std::int32_t n, bool case0) {
  // the sky fractions, each checked as the fd file will hold it before any file is written
  std::int32_t zeros = 0;
  for (std::int32_t k = 1; k <= 2 * n; ++k) {
    // a facet no direction saw: total 1, sky fraction 0
    if (s.pint[k] == 0.0f) {
      s.pint[k] = 1.0f;
      ++zeros;
      if (s.fd[k] > 0.0f) s.fd[k] = 0.0f;
    }
    s.fd[k] = s.fd[k] / s.pint[k];
  }
  if (!case0) check_sky_fractions(s, n, fd_file_name(s.ndir));

  // the files appear whole and together, or not at all (earlier ones removed first)
  fileops::staged results;
  const std::string fd_name = case0 ? std::string() : results.add(fd_file_name(s.ndir));
  const std::string pint_name = results.add("pint.dat");
  const std::string vfsc_name = results.add("vfsc.dat");
  results.remove_old();

  std::optional<textio::writer> fdw;
  if (!case0) {
    fdw.emplace(fd_name);
    header(*fdw, n);
  }
  textio::writer pw(pint_name);
  header(pw, n);

  for (std::int32_t k = 1; k <= 2 * n; ++k) {
    const std::int32_t p = k <= n ? k : k - n;
    // (i10,2x,2e16.8,2x,i10): facet, sky fraction, pixel total, polygon
    if (fdw) fdw->record(textio::fixed().I(k, 10).X(2).E(s.fd[k], 16, 8).E(s.pint[k], 16, 8).X(2).I(p, 10));
    // (i10,2x,e16.8): facet, pixel total
    pw.record(textio::fixed().I(k, 10).X(2).E(s.pint[k], 16, 8));
  }
  if (fdw) {
    fdw->record(flist());
    fdw->close();
  }
  pw.close();
  textio::say("   >>pint.dat are created");
  if (zeros != 0) textio::console(flist() << zeros << " pints are zero");

  // (<N>(i9,1x)): every self-view count on one record, then a blank record
  textio::writer vw(vfsc_name);
  textio::fixed counts;
  for (std::int32_t k = 1; k <= n; ++k) counts.I(s.isc[k], 9).X(1);
  vw.record(counts);
  vw.record(flist());
  vw.close();
  results.commit();
  textio::say("  >>Diffuse part done.");
}

}  // namespace scanopy
