#include "nvn/Program.h"

#include <string>

#include "nvn/GlContext.h"

namespace nvn {

using detail::gl;

namespace {

// Moves each uniform block from its source binding into the range of the program's first stage
// (programs of this engine hold one stage each). False for a binding past the range.
bool placeUniformBlocks(GLuint program, ShaderStage stage, std::string* log) {
    GLint count = 0;
    gl.GetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        gl.GetProgramResourceiv(program, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), 1, &property, 1, nullptr, &binding);
        if (binding < 0 || static_cast<u32>(binding) >= uniformBindingsPerStage()) {
            *log = "uniform block binding " + std::to_string(binding) + " is past the " +
                   std::to_string(uniformBindingsPerStage()) + " uniform blocks a stage has on this context";
            return false;
        }
        gl.UniformBlockBinding(program, static_cast<GLuint>(i), uniformBindingPoint(stage, static_cast<u32>(binding)));
    }
    return true;
}

GLenum glShaderType(ShaderStage s) {
    switch (s) {
    case ShaderStage::Vertex:
        return GL_VERTEX_SHADER;
    case ShaderStage::Fragment:
        return GL_FRAGMENT_SHADER;
    case ShaderStage::Geometry:
        return GL_GEOMETRY_SHADER;
    case ShaderStage::TessControl:
        return GL_TESS_CONTROL_SHADER;
    case ShaderStage::TessEvaluation:
        return GL_TESS_EVALUATION_SHADER;
    case ShaderStage::Compute:
        return GL_COMPUTE_SHADER;
    }
    return GL_VERTEX_SHADER;
}

} // namespace

Program::~Program() {
    finalize();
}

bool Program::initialize(Device* d) {
    finalize();
    device = d;
    return d != nullptr;
}

void Program::finalize() {
    if (name != 0 && detail::hasContext()) gl.DeleteProgram(name);
    name = 0;
    stageBits = 0;
}

bool Program::setShaders(u32 count, const ShaderData* shaders) {
    if (name != 0 && detail::hasContext()) gl.DeleteProgram(name);
    name = 0;
    stageBits = 0;
    infoLog.clear();
    if (device == nullptr || !detail::hasContext()) {
        infoLog = "no graphics context";
        return false;
    }
    if (count == 0 || shaders == nullptr) {
        infoLog = "no shaders given";
        return false;
    }
    const GLuint program = gl.CreateProgram();
    gl.ProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    GLuint made[6] = {};
    u32 bits = 0;
    bool ok = true;
    for (u32 i = 0; i < count && i < 6; ++i) {
        if (shaders[i].source == nullptr) {
            infoLog = "a stage has no source";
            ok = false;
            break;
        }
        made[i] = gl.CreateShader(glShaderType(shaders[i].stage));
        gl.ShaderSource(made[i], 1, &shaders[i].source, nullptr);
        gl.CompileShader(made[i]);
        GLint compiled = 0;
        gl.GetShaderiv(made[i], GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            char log[2048];
            GLsizei n = 0;
            gl.GetShaderInfoLog(made[i], sizeof log, &n, log);
            infoLog.assign(log, static_cast<size_t>(n));
            ok = false;
            break;
        }
        gl.AttachShader(program, made[i]);
        bits |= stageBit(shaders[i].stage);
    }
    if (ok) {
        gl.LinkProgram(program);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[2048];
            GLsizei n = 0;
            gl.GetProgramInfoLog(program, sizeof log, &n, log);
            infoLog.assign(log, static_cast<size_t>(n));
            ok = false;
        }
    }
    if (ok) ok = placeUniformBlocks(program, shaders[0].stage, &infoLog);
    for (GLuint s : made) {
        if (s == 0) continue;
        gl.DetachShader(program, s);
        gl.DeleteShader(s);
    }
    if (!ok) {
        gl.DeleteProgram(program);
        return false;
    }
    name = program;
    stageBits = bits;
    return true;
}

namespace {

GLenum blockInterface(Program::Resource kind) {
    return kind == Program::Resource::UniformBlock ? GL_UNIFORM_BLOCK : GL_SHADER_STORAGE_BLOCK;
}

// One integer property of a named resource, or -1.
i32 resourceProperty(GLuint program, GLenum interface, const char* resourceName, GLenum property) {
    if (program == 0 || resourceName == nullptr || !detail::hasContext()) return -1;
    GLuint index = gl.GetProgramResourceIndex(program, interface, resourceName);
    if (index == GL_INVALID_INDEX) return -1;
    GLint value = -1;
    gl.GetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

} // namespace

i32 Program::getBlockBinding(Resource kind, const char* resourceName) const {
    const i32 binding = resourceProperty(name, blockInterface(kind), resourceName, GL_BUFFER_BINDING);
    // A uniform block answers the binding within its stage.
    return kind == Resource::UniformBlock && binding >= 0 ? binding % static_cast<i32>(uniformBindingsPerStage())
                                                          : binding;
}

i32 Program::getBlockSize(Resource kind, const char* resourceName) const {
    return resourceProperty(name, blockInterface(kind), resourceName, GL_BUFFER_DATA_SIZE);
}

i32 Program::getUniformOffset(const char* uniformName) const {
    return resourceProperty(name, GL_UNIFORM, uniformName, GL_OFFSET);
}

i32 Program::getSamplerBinding(const char* uniformName) const {
    if (name == 0 || uniformName == nullptr || !detail::hasContext()) return -1;
    const GLint location = gl.GetUniformLocation(name, uniformName);
    if (location < 0) return -1;
    GLint unit = -1;
    gl.GetUniformiv(name, location, &unit);
    return unit;
}

i32 Program::getInputLocation(const char* inputName) const {
    if (name == 0 || inputName == nullptr || !detail::hasContext()) return -1;
    return gl.GetProgramResourceLocation(name, GL_PROGRAM_INPUT, inputName);
}

} // namespace nvn
