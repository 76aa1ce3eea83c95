// bench-core: the emulation core's figures (feed throughput, archive memory, resize).
#include "bench/figure_table.h"

int main(int argc, char** argv) { return plumvane::runFigures(argc, argv); }
