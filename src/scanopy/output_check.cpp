// What stands in place of the files a scanopy run writes.

#include "scanopy/output_check.hpp"

#include <string>

#include "chain/category_map.hpp"
#include "chain/run_record.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/textio.hpp"
#include "porous/base_tables.hpp"
#include "porous/subleaf_classify.hpp"
#include "raster/picture_files.hpp"
#include "reflectance/directional_products.hpp"
#include "scanopy/diffuse_outputs.hpp"
#include "viewfactors/direction_loop.hpp"

namespace scanopy {

namespace {

using fileops::written_files;

// A file written under its part name and renamed into place (the normals
// and centres, the emission, the derived scenes and "LAD.out").
void add_part(written_files& w, const std::string& name) {
  w.add(name);
  w.add(fileops::part_name(name));
}

// The pictures of the sun, "s0.raw" and "sub0.raw".
void add_sun_pictures(written_files& w) {
  w.add_staged(raster::picname(0));
  w.add_staged(raster::picsubname(0));
}

// The view factors, of all directions or of the selector's one.
void add_view_factors(written_files& w, const switches& sw, const state::sharedef& s) {
  const bool selector = s.ndir != 0;
  w.add_staged("fileno.dat");
  if (!selector) w.add_staged("vfnum.dat");
  if (selector || !sw.case0) w.add_staged(fd_file_name(0));
  if (selector && !sw.case0) w.add_staged(fd_file_name(s.ndir));
  w.add_staged("pint.dat");
  w.add_staged("vfsc.dat");
  // the dumps, and without a selector the merged table, which it removes
  w.families.emplace_back(
      [selector](const std::string& name) { return is_view_factor_table(name, !selector); });
  // the check file, appended to on the finite scene
  if (!sw.inf) w.add(viewfactors::check_file);
}

// The files of the mode that the words ask for besides "hom".
void add_mode(written_files& w, const switches& sw, const state::sharedef& s) {
  if (sw.base) {
    add_sun_pictures(w);
    w.add_staged("subdarea0.dat");
    for (std::int32_t g = 1; g <= 99; ++g) w.add_staged(porous::table_name(g));
  } else if (sw.leafscene) {
    add_part(w, "LAD.out");
    add_part(w, "poly_real.in");
  } else if (sw.loadb) {
    const std::string viewfile = s.viewfile;
    const bool single = sw.single;
    w.families.emplace_back([viewfile, single](const std::string& name) {
      return reflectance::is_product_name(name, viewfile, single, true);
    });
  } else if (sw.diffuse) {
    add_view_factors(w, sw, s);
  } else {
    add_sun_pictures(w);
    w.add_staged(darea::file_name);
    w.add_staged("subdarea.dat");
  }
}

}  // namespace

void require_clear_outputs(const switches& sw, const state::sharedef& s) {
  written_files w;
  // the record of the runs, read and replaced by every run
  textio::reader::exists(runrec::file_name);
  w.add(fileops::working_name(runrec::file_name));
  if (sw.emis) {
    add_part(w, "emis.dat");
    fileops::require_clear(w);
    return;
  }
  // the scene preparation: the category map, normals and centres, read, or
  // made again when absent or out of date
  for (const std::string& name : {catmap::file_name, std::string("pnorm.dat"), std::string("pcenter.dat")})
    textio::reader::exists(name);
  w.add(fileops::working_name(catmap::file_name));
  w.add(fileops::part_name("pnorm.dat"));
  w.add(fileops::part_name("pcenter.dat"));
  // the base run reads "LAD.out" and "subview.dat", and makes them empty when absent
  if (sw.base) {
    textio::reader::exists("LAD.out");
    textio::reader::exists(porous::subview_file);
  }
  if (sw.tohom) {
    add_part(w, "LAD.out");
    add_part(w, "poly_HOM.in");
  }
  add_mode(w, sw, s);
  fileops::require_clear(w);
}

}  // namespace scanopy
