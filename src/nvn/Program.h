#pragma once
// Programs. On this host a shader's code is GLSL source; a program holds one or more stages
// linked as one separable GL program, so vertex and fragment programs bind independently.
#include <string>

#include "nvn/Types.h"

namespace nvn {

struct ShaderData {
    ShaderStage stage;
    const char* source; // zero-terminated GLSL
};

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool initialize(Device* device);
    void finalize();
    // Compiles and links the stages; false with the compiler's log in getInfoLog().
    bool setShaders(u32 count, const ShaderData* shaders);

    // The linked program's own view of its resources, for checking what a program file declares;
    // -1 when the program has no resource of that name.
    enum class Resource { UniformBlock, StorageBlock };
    i32 getBlockBinding(Resource kind, const char* resourceName) const;
    i32 getBlockSize(Resource kind, const char* resourceName) const;
    i32 getUniformOffset(const char* uniformName) const;
    // The texture unit a sampler uniform reads.
    i32 getSamplerBinding(const char* uniformName) const;
    i32 getInputLocation(const char* inputName) const;

    bool isReady() const { return name != 0; }
    u32 getStageBits() const { return stageBits; }
    const char* getInfoLog() const { return infoLog.c_str(); }
    u32 glName() const { return name; }

private:
    Device* device = nullptr;
    u32 name = 0;
    u32 stageBits = 0;
    std::string infoLog;
};

} // namespace nvn
