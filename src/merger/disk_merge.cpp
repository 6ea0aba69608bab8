// Disk merge of two sorted scratch sets into one. Routines: `merge2`.

#include "merger/disk_merge.hpp"

#include <algorithm>
#include <string>

#include "foundation/run_end.hpp"
#include "foundation/sorting.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "merger/dump_presort.hpp"

namespace merger {

namespace {

using textio::console;
using textio::list;

constexpr std::int64_t max_append = 1 << 28;  // entries of one append: 1 GB per file

// One input set being read into its quarter of the work arrays.
struct input {
  std::int32_t index;         // set number
  tables::handleset h;        // reader state
  std::int64_t left = 0;      // entries not yet taken into the output
  std::int32_t* a = nullptr;  // buffer of viewing facets
  std::int32_t* b = nullptr;  // buffer of seen facets
  std::int32_t* c = nullptr;  // buffer of counts
  std::int64_t cur = 0;       // next entry in the buffer
  std::int64_t end = 0;       // entries in the buffer
  std::int64_t run = 0;       // last entries taken that share the pair of the last output entry
};

// Reads the next chunk of an input into its buffer.
void refill(input& in, std::int64_t isiz) {
  std::int64_t got = 0;
  tables::readht(3, {in.a, in.b, in.c, nullptr}, isiz * 4, kind_temp, in.index, in.h, got);
  in.cur = 0;
  in.end = got / 4;
  if (in.end == 0)
    fail::stop("merge input \"" + tables::tablename(kind_temp, 1, in.index, "merge2") + "\" ended early");
}

// The merged output set and its buffer, the upper half of the work arrays.
struct output {
  int kind;
  std::int32_t index;
  tables::handleset h;
  std::int32_t* a;
  std::int32_t* b;
  std::int32_t* c;
  std::int64_t n = 0;  // entries waiting in the buffer
};

// Appends count buffer entries from position from to the output set.
void append(output& out, std::int64_t from, std::int64_t count) {
  for (std::int64_t done = 0; done < count; done += max_append) {
    const std::int64_t part = std::min(max_append, count - done);
    const std::int64_t at = from + done;
    tables::writeht(3, {out.a + at, out.b + at, out.c + at, nullptr}, static_cast<std::int32_t>(part * 4),
                    out.kind, out.index, out.h);
  }
}

// Cuts both inputs down to what is not yet stored in the output set: the
// entries still waiting in their buffers, the entries summed into the pair
// carried in the output buffer (carried), and the entry taken but not yet
// placed (held, from input `holder`). Input 1 is cut first.
void cut_inputs(sharedef& sd, input& in1, input& in2, bool carried, const input* holder) {
  const auto bytes = static_cast<std::int32_t>(sd.maxcopy * 4);
  for (input* in : {&in1, &in2}) {
    const std::int64_t keep = (in->end - in->cur) + (carried ? in->run : 0) + (in == holder ? 1 : 0);
    tables::cutcopyht(3, kind_temp, kind_tempy, in->index, in->h, sd.copybuf.data(), bytes,
                      static_cast<std::int32_t>(keep * 4));
  }
}

}  // namespace

void merge2(sharedef& sd, std::int32_t kin1, std::int32_t kin2, std::int32_t kout, bool final,
            std::int32_t limit) {
  if (final) console(list() << "FINAL MERGE");
  if (final && kout != kin1 && kout != kin2) fail::stop("logic error 1");
  const bool replaces = kout == kin1 || kout == kin2;

  // buffers: input 1, input 2 (a quarter each, the quarter truncated to 32 bits), output (a half)
  const std::int64_t isiz = static_cast<std::int32_t>(sd.maxhash / 4);
  input in1, in2;
  in1.index = kin1;
  in2.index = kin2;
  in1.a = sd.ia.data();
  in1.b = sd.ja.data();
  in1.c = sd.an.data();
  in2.a = in1.a + isiz;
  in2.b = in1.b + isiz;
  in2.c = in1.c + isiz;
  output out{replaces ? kind_tempx : kind_temp,
             replaces ? 0 : kout,
             {},
             in1.a + 2 * isiz,
             in1.b + 2 * isiz,
             in1.c + 2 * isiz};
  const std::int64_t outcap = 2 * isiz;

  std::int64_t size = 0;
  tables::getsiz(kind_temp, 1, kin1, size);
  in1.left = size / 4;
  tables::getsiz(kind_temp, 1, kin2, size);
  in2.left = size / 4;
  console(list() << "will merge " << in1.left + in2.left << " elements");
  if (in1.left + in2.left == 0) console(list() << "WARNING: files empty!");

  std::int64_t appended = 0;
  while (in1.left + in2.left > 0) {
    if (in1.cur == in1.end && in1.left > 0) refill(in1, isiz);
    if (in2.cur == in2.end && in2.left > 0) refill(in2, isiz);

    // next entry: input 1 first on equal pairs
    input* pick = &in1;
    if (in1.left > 0 && in2.left > 0) {
      if (sorting::cmppair(in1.a[in1.cur], in2.a[in2.cur], in1.b[in1.cur], in2.b[in2.cur]) > 0) pick = &in2;
    } else if (in2.left > 0) {
      pick = &in2;
    }
    const std::int32_t a = pick->a[pick->cur];
    const std::int32_t b = pick->b[pick->cur];
    const std::int32_t c = pick->c[pick->cur];
    --pick->left;
    ++pick->cur;

    if (out.n == outcap) {
      // full output buffer: append it, then shorten the inputs by what is stored
      if (!final) {
        append(out, 0, out.n);
        appended += out.n;
        out.n = 0;
      } else {
        // sum; the last pair may go on in the next buffer, so it is carried
        // unfiltered and judged against the limit with its whole count
        std::int64_t n = out.n;
        sum_pairs(out.a, out.b, out.c, n, sd.threads);
        const std::int32_t la = out.a[n - 1], lb = out.b[n - 1], lc = out.c[n - 1];
        --n;
        keep_above(out.a, out.b, out.c, n, limit, sd.threads);
        append(out, 0, n);
        appended += n;
        out.a[0] = la;
        out.b[0] = lb;
        out.c[0] = lc;
        out.n = 1;
      }
      cut_inputs(sd, in1, in2, final, pick);
    }
    // entries of both inputs that sum into the pair now last in the buffer
    if (out.n > 0 && out.a[out.n - 1] == a && out.b[out.n - 1] == b) {
      ++pick->run;
    } else {
      in1.run = 0;
      in2.run = 0;
      pick->run = 1;
    }
    out.a[out.n] = a;
    out.b[out.n] = b;
    out.c[out.n] = c;
    ++out.n;
  }

  // every input entry is in the output buffer now; the inputs go only once
  // the output set is complete on disk
  if (final) {
    sum_pairs(out.a, out.b, out.c, out.n, sd.threads);
    keep_above(out.a, out.b, out.c, out.n, limit, sd.threads);
  }
  append(out, 0, out.n);
  appended += out.n;
  if (appended == 0) {
    if (final) {
      // nothing left: the merged table holds the placeholder entry alone
      out.a[0] = 1;
      out.b[0] = 2;
      out.c[0] = 0;
      append(out, 0, 1);
    } else {
      for (int t = 1; t <= 3; ++t) tables::erasecr(out.kind, t, out.index);
    }
  }
  tables::closeht(out.h, 3);

  if (replaces) {
    if (final) sd.merged_set_in_place = true;
    for (int t = 1; t <= 3; ++t) {
      if (final)
        tables::movef(kind_tempx, t, 0, kind_table, t, 0);
      else
        tables::movef(kind_tempx, t, 0, kind_temp, t, kout);
    }
  }
  for (int t = 1; t <= 3; ++t) {
    if (final || kin1 != kout) tables::erasef(kind_temp, t, kin1);
    if (final || kin2 != kout) tables::erasef(kind_temp, t, kin2);
  }
}

}  // namespace merger
