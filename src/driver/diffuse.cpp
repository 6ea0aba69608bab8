#include "driver/diffuse.hpp"

#include <optional>
#include <string>

#include "foundation/fileops.hpp"
#include "foundation/textio.hpp"

namespace driver {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// The four header records shared by the fd file and "pint.dat".
void header(textio::writer& w, std::int32_t n) {
  w.record(flist() << "number of polygons is");
  w.record(flist() << n);
  w.record(flist() << "DIFFUSE PART (no rho/tau used, fd is normalized)");
  w.record(flist() << "facet no.       fd        pint     polygon no.");
}

}  // namespace

std::string fd_file_name(std::int32_t ndir) {
  if (ndir == 0) return "fd.dat";
  return "fd" + std::string(textio::trim_right(textio::fmt_i(ndir, 2))) + ".dat";
}

void write_diffuse(state::sharedef& s, std::int32_t n, bool case0) {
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

  std::int32_t zeros = 0;
  for (std::int32_t k = 1; k <= 2 * n; ++k) {
    const std::int32_t p = k <= n ? k : k - n;
    // a facet no direction saw: total 1, sky fraction 0
    if (s.pint[k] == 0.0f) {
      s.pint[k] = 1.0f;
      ++zeros;
      if (s.fd[k] > 0.0f) s.fd[k] = 0.0f;
    }
    s.fd[k] = s.fd[k] / s.pint[k];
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

}  // namespace driver
