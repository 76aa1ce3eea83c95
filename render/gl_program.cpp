/*
 * Turns vertex and fragment source into a linked program, or into a text saying what failed.
 * loadProgram goes through Qt first and falls back to buildProgram only after a failure, to learn
 * which stage broke and why. Failure paths delete the GL objects made so far, so a caller that
 * gets a string owns nothing.
 */
#include "render/gl_program.h"

#include <algorithm>

namespace plumvane {

namespace {

QString shaderLog(QOpenGLExtraFunctions& gl, GLuint shader) {
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL and is 0 when there is no log; the buffer
    // keeps at least one zero byte, so constData() then reads as an empty string.
    QByteArray log(std::max(length, 1), '\0');
    gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
    return QString::fromUtf8(log.constData()).trimmed();
}

QString programLog(QOpenGLExtraFunctions& gl, GLuint program) {
    GLint length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    QByteArray log(std::max(length, 1), '\0');
    gl.glGetProgramInfoLog(program, length, nullptr, log.data());
    return QString::fromUtf8(log.constData()).trimmed();
}

// On success the caller owns the shader and must delete it; on failure none is left behind.
std::variant<GLuint, QString> compile(QOpenGLExtraFunctions& gl,
                                      GLenum stage,
                                      const QByteArray& source,
                                      const char* name) {
    GLuint shader = gl.glCreateShader(stage);
    if (shader == 0) return QStringLiteral("Could not create the %1 shader").arg(name);
    const char* text = source.constData();
    GLint length = static_cast<GLint>(source.size());
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // Read before the delete, which would take the log along with the shader.
    QString log = shaderLog(gl, shader);
    gl.glDeleteShader(shader);
    return QStringLiteral("The %1 shader did not compile: %2").arg(name, log);
}

}  // namespace

std::variant<GLuint, QString> buildProgram(QOpenGLExtraFunctions& gl,
                                           const QByteArray& vertexSource,
                                           const QByteArray& fragmentSource) {
    auto vertex = compile(gl, GL_VERTEX_SHADER, vertexSource, "vertex");
    if (auto* error = std::get_if<QString>(&vertex)) return *error;
    auto fragment = compile(gl, GL_FRAGMENT_SHADER, fragmentSource, "fragment");
    if (auto* error = std::get_if<QString>(&fragment)) {
        // The vertex shader has already compiled and nothing else holds it.
        gl.glDeleteShader(std::get<GLuint>(vertex));
        return *error;
    }
    GLuint program = gl.glCreateProgram();
    if (program != 0) {
        gl.glAttachShader(program, std::get<GLuint>(vertex));
        gl.glAttachShader(program, std::get<GLuint>(fragment));
        gl.glLinkProgram(program);
    }
    // Flagged for deletion now, freed with the program.
    gl.glDeleteShader(std::get<GLuint>(vertex));
    gl.glDeleteShader(std::get<GLuint>(fragment));
    // Tested only after both shaders are released, so this return leaks neither.
    if (program == 0) return QStringLiteral("Could not create the shader program");
    GLint ok = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    QString log = programLog(gl, program);
    gl.glDeleteProgram(program);
    return QStringLiteral("The shader program did not link: %1").arg(log);
}

std::variant<std::unique_ptr<QOpenGLShaderProgram>, QString> loadProgram(
    QOpenGLExtraFunctions& gl, const QByteArray& vertexSource, const QByteArray& fragmentSource) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // The && chain stops at the first failing step, so link() runs only with both stages added.
    if (program->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource) &&
        program->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource) &&
        program->link())
        return program;
    // The error names the stage that failed and carries the driver's own log.
    auto built = buildProgram(gl, vertexSource, fragmentSource);
    if (auto* error = std::get_if<QString>(&built)) return *error;
    // Both stages and the link worked here although Qt's attempt failed; this program is dropped
    // and Qt's log is reported instead.
    gl.glDeleteProgram(std::get<GLuint>(built));
    return QStringLiteral("The shader program did not link: %1").arg(program->log().trimmed());
}

}  // namespace plumvane
