// empty-gl-window: a Qt window holding one OpenGL widget that clears itself to the terminal's
// background colour, and nothing else: no font, no pseudo-terminal, no screen. The resident
// memory figure is read against it, as the cat figures are read against the bare reader: what it
// holds is the floor any Qt OpenGL program pays on this machine (toolkit, windowing, GL driver),
// before it keeps a single row.
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace {

// About the size of the terminal's first window (80x25 cells of the default font).
constexpr int windowWidth = 800;
constexpr int windowHeight = 520;

class ClearingWidget : public QOpenGLWidget, protected QOpenGLFunctions {
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override {
        // 0x1E1E1E, the blank terminal's background, which the frame probe looks for.
        glClearColor(0x1E / 255.0f, 0x1E / 255.0f, 0x1E / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ClearingWidget window;
    window.resize(windowWidth, windowHeight);
    window.show();
    return app.exec();
}
