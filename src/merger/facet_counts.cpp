// Per-facet entry counts of the merged table and "vfnum.dat". Routines: `ranges`.

#include "merger/facet_counts.hpp"

#include <algorithm>
#include <string>

#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "foundation/vfnum_file.hpp"

namespace merger {

namespace {
using textio::console;
using textio::list;
}  // namespace

// Counts runs of equal viewing facets in the ascending table. When the value changes at entry i,
// the group just ended gets (i-1) minus the entries already counted. For example, facets 1,1,3
// give vfnum[0]=2 at i=3, then the last group gets vfnum[2]=3-2=1 after the loop.
std::int64_t ranges(sharedef& sd, std::int32_t npoly) {
  std::int64_t size = 0;
  tables::getsiz(kind_table, 1, 0, size);
  const std::int64_t left1 = size / 4;
  console(list() << "will scan " << left1 << " elements");
  const std::int64_t nfacet = 2 * static_cast<std::int64_t>(npoly);
  // Only the first 2N counts are cleared, so a facet with no entries keeps a count of 0.
  std::fill(sd.vfnum.begin(), sd.vfnum.begin() + nfacet, 0);
  std::int64_t iaccum = 0;
  if (left1 == 0) fail::stop("file empty!");

  tables::handleset h;
  std::int32_t* buf = sd.ia.data();
  std::int64_t pos = 0, end = 0;  // next entry and entries of the current chunk
  std::int32_t last2 = 0;
  for (std::int64_t i = 1; i <= left1; ++i) {
    // A chunk of up to maxhash entries is read again once used up. A read that returns nothing
    // before left1 entries are seen stops the run.
    if (pos == end) {
      std::int64_t got = 0;
      tables::readht(1, {buf, nullptr, nullptr, nullptr}, sd.maxhash * 4, kind_table, 0, h, got);
      pos = 0;
      end = got / 4;
      if (end == 0) fail::stop("bad logic (irem1)");
    }
    const std::int32_t v = buf[pos++];
    if (i > 1) {
      // Groups are found by a change of value alone, so a descending step would split one facet's
      // entries; it stops the run.
      if (last2 > v) fail::stop("bad order");
      if (v != last2) {
        // a group ends
        if (last2 < 1 || last2 > nfacet) {
          console(list() << last2 << npoly);
          fail::stop("bad index");
        }
        sd.vfnum[last2 - 1] = static_cast<std::int32_t>((i - 1) - iaccum);
        iaccum += sd.vfnum[last2 - 1];
      }
    }
    last2 = v;
  }
  if (h.is_open()) fail::stop("bad logic (irem1)");
  if (last2 < 1 || last2 > nfacet) {
    console(list() << "bad last index");
    // A single entry whose facet is out of range is counted as facet 1; with more entries the run
    // ends with status 1.
    if (left1 > 1) throw fail::run_end{1, {}, fail::channel::none};
    last2 = 1;
  }
  sd.vfnum[last2 - 1] = static_cast<std::int32_t>(left1 - iaccum);

  std::int64_t empty = 0, sum = 0;
  for (std::int64_t f = 0; f < nfacet; ++f) {
    if (sd.vfnum[f] == 0) ++empty;
    sum += sd.vfnum[f];
  }
  if (empty > 0) console(list() << empty << " sides have no view factors");
  // Each entry lands in exactly one facet's count, so the total must equal the entry count.
  if (sum != left1) fail::stop("crossum failed");
  return left1;
}

void write_vfnum(const sharedef& sd, std::int32_t npoly, const std::string& path) {
  // Only the 2N facet counts are written, whatever the array's capacity.
  vfnum::write_counts(path, sd.vfnum.span().first(2 * static_cast<std::size_t>(npoly)));
}

}  // namespace merger
