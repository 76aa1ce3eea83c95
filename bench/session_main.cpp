// bench-session: the shell session's figures (output through a real pseudo-terminal). The
// session's event sources need a Qt event loop, so the application object exists throughout.
#include <QCoreApplication>

#include "bench/figure_table.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return plumvane::runFigures(argc, argv);
}
