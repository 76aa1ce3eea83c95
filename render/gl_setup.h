// Process-wide OpenGL settings, applied before the QGuiApplication/QApplication is constructed.
#pragma once

namespace plumvane {

// Every context is 3.3 core (the shader's language) and shares objects with every other, so the
// one renderer's program, buffers and atlas serve all views.
void configureOpenGL();

}  // namespace plumvane
