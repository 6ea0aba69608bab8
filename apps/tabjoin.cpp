#include "foundation/fail.hpp"
#include "foundation/textio.hpp"

int main(int argc, char** argv) {
  return fail::run_program([&] { textio::console(" tabjoin: not built yet."); fail::stop("tabjoin: not available yet"); });
}
