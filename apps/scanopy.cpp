#include "foundation/fail.hpp"
#include "foundation/textio.hpp"

int main(int argc, char** argv) {
  return fail::run_program([&] { textio::console(" scanopy: not built yet."); fail::stop("scanopy: not available yet"); });
}
