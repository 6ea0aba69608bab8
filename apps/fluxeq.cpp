#include "foundation/fail.hpp"
#include "foundation/textio.hpp"

int main(int argc, char** argv) {
  return fail::run_program([&] { textio::console(" fluxeq: not built yet."); fail::stop("fluxeq: not available yet"); });
}
