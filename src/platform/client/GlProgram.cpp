/*
 * Compiles two shader stages, links them into one program and holds its GL name, with 0 meaning
 * that there is none. Build replaces an earlier program and, on failure, leaves the object empty,
 * so Use then binds program 0 and Uniform returns -1. GL names are freed through Release, which
 * the destructor also calls.
 */
#include "platform/client/GlProgram.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "platform/log/Log.h"

namespace {

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL reports a length of 0 when there is no log; one zero byte keeps the buffer a valid empty
    // string.
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
    if (isProgram) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

GLuint Compile(GLenum stage, std::string_view source, std::string_view name) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.data();
    // A string_view need not end in a zero byte, so the length is passed explicitly.
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        Log::Error(std::string("GlProgram '") + std::string(name) + "': " +
                   (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + InfoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram::~GlProgram() { Release(); }

bool GlProgram::Build(std::string_view name, std::string_view vertexSource, std::string_view fragmentSource) {
    Release();
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, name);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name);
    // Both stages are compiled before this test, so errors in both reach the log in one attempt.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        // The log belongs to the program object and must be read before Release deletes it.
        Log::Error(std::string("GlProgram '") + std::string(name) + "': link: " + InfoLog(program_, true));
        Release();
        return false;
    }
    return true;
}

void GlProgram::Release() {
    if (program_) glDeleteProgram(program_);
    program_ = 0;
}

void GlProgram::Use() const { glUseProgram(program_); }

// GL ignores uniform writes to location -1, so callers may set a missing uniform without testing
// for it. Locations hold for one link only and must be looked up again after another Build.
int GlProgram::Uniform(const char* name) const { return program_ ? glGetUniformLocation(program_, name) : -1; }
