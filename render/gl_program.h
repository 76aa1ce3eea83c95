// Compiling and linking the GL program, with the driver's log as the error.
#pragma once

#include <QByteArray>
#include <QOpenGLExtraFunctions>
#include <QString>
#include <variant>

namespace plumvane {

// The linked program, or a description holding the compiler's or linker's log.
std::variant<GLuint, QString> buildProgram(QOpenGLExtraFunctions& gl,
                                           const QByteArray& vertexSource,
                                           const QByteArray& fragmentSource);

}  // namespace plumvane
