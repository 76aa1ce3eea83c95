// Compiling and linking the GL program, with the driver's log as the error.
#pragma once

#include <QByteArray>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QString>
#include <memory>
#include <variant>

namespace plumvane {

// The linked program, or a description holding the compiler's or linker's log.
std::variant<GLuint, QString> buildProgram(QOpenGLExtraFunctions& gl,
                                           const QByteArray& vertexSource,
                                           const QByteArray& fragmentSource);

// The same program through Qt's program binary cache: with the cache warm, a start skips the
// compiler altogether (on a software rasteriser its first use costs more than the rest of the
// renderer's set-up). Needs a current context; the program belongs to that context's group.
std::variant<std::unique_ptr<QOpenGLShaderProgram>, QString> loadProgram(
    QOpenGLExtraFunctions& gl, const QByteArray& vertexSource, const QByteArray& fragmentSource);

}  // namespace plumvane
