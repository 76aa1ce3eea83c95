// bench-window: the figures of the real application in a window (run it under xvfb-run).
#include "bench/figure_table.h"

int main(int argc, char** argv) { return plumvane::runFigures(argc, argv); }
