/*
 * Edits a copy of the default surface format and stores it back, so fields other than renderable
 * type, version and profile keep their values.
 */
#include "render/gl_setup.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

namespace plumvane {

void configureOpenGL() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace plumvane
