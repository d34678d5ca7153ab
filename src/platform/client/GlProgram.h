#pragma once
// A linked GLSL program from vertex and fragment source. Needs a current GL context.

#include <string>
#include <string_view>

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // False (logged with the compiler's message and `name`) when a stage fails to compile or link.
    bool Build(std::string_view name, std::string_view vertexSource, std::string_view fragmentSource);
    void Release();
    void Use() const;
    unsigned id() const { return program_; }
    // -1 when the program has no such active uniform.
    int Uniform(const char* name) const;

private:
    unsigned program_ = 0;
};
