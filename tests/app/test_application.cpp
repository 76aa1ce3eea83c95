#include "test_application.h"

#include <QApplication>
#include <cstdlib>

namespace plumvane {

QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "plumvane-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: a static QApplication would be torn down after the Qt globals it needs.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace plumvane
