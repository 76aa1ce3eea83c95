// bench-frame: the renderer's processor-side figures. Fonts need a QGuiApplication; the offscreen
// platform gives the same metrics and coverage as a display, so no display is needed.
#include <QGuiApplication>

#include "bench/figure_table.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    return plumvane::runFigures(argc, argv);
}
