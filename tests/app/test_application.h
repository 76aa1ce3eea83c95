// One QApplication for a test program, on the offscreen platform unless the environment asks
// for another, with the application's own resources available.
#pragma once

class QApplication;

namespace plumvane {

QApplication& testApplication();

}  // namespace plumvane
