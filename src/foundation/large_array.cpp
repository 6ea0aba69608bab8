// Large zero-filled arrays sized from input counts, mapped directly when large. Routines:
// `memset64`.

#include "foundation/large_array.hpp"

#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"

namespace foundation {

fill_plan memset64_plan(std::int64_t n) {
  fill_plan plan;
  if (n <= 0) return plan;
  if (n < memset64_limit) {
    plan.chunks.emplace_back(0, n);
    return plan;
  }
  plan.announce = true;
  for (std::int64_t start = 0; start < n; start += memset64_chunk) {
    const std::int64_t left = n - start;
    plan.chunks.emplace_back(start, left >= memset64_chunk ? memset64_chunk : left);
  }
  return plan;
}

void memset64(std::int32_t* ia, std::int64_t n) { memset64_apply(memset64_plan(n), ia); }

void memset64_apply(const fill_plan& plan, std::int32_t* ia) {
  if (plan.announce) textio::console(textio::list() << "Array length is greater than 2GB");
  // every chunk is below 2^31 bytes, the reach of the byte zero fill
  for (const auto& [start, count] : plan.chunks)
    tables::zerobytes(ia + start, static_cast<std::int32_t>(count * 4));
}

}  // namespace foundation
