// The leafs mode: the scene with every porous polygon replaced by its
// elements as solid quadrilaterals.
//
// Routines: `create_leafscene`.
#include <memory>

#include "foundation/textio.hpp"
#include "porous/derived_scene_io.hpp"
#include "porous/derived_scenes.hpp"
#include "porous/elements.hpp"

namespace porous {

namespace {

using namespace scene_io;

constexpr const char* scene_name = "poly_real.in";

textio::list flist() { return textio::list(textio::list::style::counted); }

// Solid polygons and porous ones without a layer height are copied; the
// others are expanded.
bool copied(const state::sharedef& s, std::int32_t p) {
  return state::solid_lai(s.plai[p]) || s.ph[p] <= 0.0f;
}

// Elements of an expanded polygon: trunk faces below a leaf area index of
// 0.1, sub-leaves from 0.1 up (rough soil included).
listed list_elements(state::sharedef& s, std::int32_t p, element_list& list) {
  listed e;
  std::int32_t nl = 0;
  if (static_cast<double>(s.plai[p]) < static_cast<double>(0.1f))
    list_porous_trunk(s, nl, p, e.flen, e.fwd, e.count, list);
  else
    list_porous_leaf(s, nl, p, e.flen, e.fwd, e.count, list);
  return e;
}

// The pass over the polygons of "poly.in" (rd stands after record 3): the
// copies and the element quadrilaterals in polygon order, and with lad one
// "LAD.out" record per expanded polygon. Sizes and checks the scene when out
// has no file, writes it otherwise.
void scene_pass(state::sharedef& s, textio::reader& rd, std::int32_t n, scene_sink& out, element_list& list,
                textio::writer* lad) {
  for (std::int32_t p = 1; p <= n; ++p) {
    const source_header h = read_header(rd);
    if (copied(s, p)) {
      out.header(solid_header(h, h.nl, h.ivis, out.next()), h, p);
      for (std::int32_t v = 0; v < h.nl; ++v) out.vertex(read_vertex(rd));
    } else {
      skip_vertices(rd, h.nl);
      const listed e = list_elements(s, p, list);
      if (lad) lad->record(lad_record(list, e.count));
      put_elements(out, h, p, false, list, e);
    }
    out.check_box(s, p, h);
  }
}

}  // namespace

void create_leafscene(state::sharedef& s, std::int32_t npoly) {
  auto list = std::make_unique<element_list>();

  // Counting pass on the shared attributes: every polygon's elements listed,
  // every header checked and every vertex taken into the scene's box before
  // any file is written, so that a run that stops on its inputs leaves
  // "LAD.out" and the scene as they were.
  scene_head head;
  std::int64_t count = 0;
  {
    textio::reader rd("poly.in");
    head = read_head(rd, npoly);
    textio::console(flist() << "number of polygons will be " << head.n);
    scene_sink sizing(scene_name, nullptr);
    scene_pass(s, rd, head.n, sizing, *list, nullptr);
    count = sizing.count();
    textio::console(flist() << "estimated polygon number is " << count);
  }

  // Writing pass: "LAD.out" (one record per expanded polygon) and the scene
  // (copies and element quadrilaterals in polygon order), "LAD.out" put in
  // place first.
  textio::reader rd("poly.in");
  read_head(rd, npoly);
  whole_file lad("LAD.out");
  whole_file scene(scene_name);
  scene.out().record(textio::list() << head.dx);
  scene.out().record(textio::list() << head.dy);
  scene.out().record(textio::fixed().I(count, 15));  // (i15)
  scene_sink out(scene_name, &scene.out());
  scene_pass(s, rd, head.n, out, *list, &lad.out());
  lad.commit();
  scene.commit();
  textio::console(flist() << "created polygon number is " << out.count());
}

}  // namespace porous
