#pragma once
// Shaders as the database makes them: a creation descriptor handed to a process-wide list of
// factories, the first of which accepting it makes the shader of its stage.
#include <string>

#include "common/Types.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderProgramFile.h"

namespace ks::memory {
class MemoryPool;
}

namespace nvn {
class CommandBuffer;
}

namespace ks::gfx {

// What the database hands to the factories for one "SHP" entry.
struct ShaderCreateInfo {
    const void* data = nullptr; // the program bytes after the entry's key and size
    u64 size = 0;
    u32 stage = 0; // 0 vertex, 1 geometry, 2 fragment
    u32 reserved = 0;
    ks::memory::MemoryPool* pool = nullptr;
    const char* name = nullptr; // "builtin" for the material archives, else the group name
    u8 kind = 0;
    u32 variantKey = 0xFFFFFFFFu; // 0xFFFFFFFF for custom shaders
    const void* extension = nullptr; // the group's "SAEX" payload, or null
    std::string* error = nullptr;    // why a program was refused (the host's checks name it)
};

// A shader made from its program bytes: the parsed program stays with it, so the symbols and
// the deferred build can point into it.
class ShaderImpl : public Shader {
public:
    ~ShaderImpl() override = default;
    static void operator delete(void* p);

    const ShaderProgramFile& getFile() const { return file; }
    const void* getData() const { return file.getData(); }
    u32 getVariantKey() const { return variantKey; }

protected:
    explicit ShaderImpl(const ShaderCreateInfo& info);
    // False (with the descriptor's error set) when the bytes are no program of `stage` or the
    // pool has no room for its symbols.
    bool construct(const ShaderCreateInfo& info, u8 stage);

private:
    template <class T> friend ShaderImpl* makeShaderOfStage(const ShaderCreateInfo& info, u8 stage);
    ShaderProgramFile file;
    u32 variantKey;
};

class VertexShaderImpl final : public ShaderImpl {
public:
    explicit VertexShaderImpl(const ShaderCreateInfo& info) : ShaderImpl(info) {}
    void bind(nvn::CommandBuffer& commands) override;
};

class GeometryShaderImpl final : public ShaderImpl {
public:
    explicit GeometryShaderImpl(const ShaderCreateInfo& info) : ShaderImpl(info) {}
    void bind(nvn::CommandBuffer& commands) override;
    // A geometry stage stays on the queue until replaced.
    void unbind(nvn::CommandBuffer& commands) override;
};

class FragmentShaderImpl final : public ShaderImpl {
public:
    explicit FragmentShaderImpl(const ShaderCreateInfo& info) : ShaderImpl(info) {}
    void bind(nvn::CommandBuffer& commands) override;
};

struct ShaderFactory {
    ShaderFactory* next;
    bool (*accept)(const ShaderCreateInfo& info);
    ShaderImpl* (*create)(const ShaderCreateInfo& info);
};

// Appends a factory to the process-wide list (a node already in it is not added again).
void registerShaderFactory(ShaderFactory* factory);
const ShaderFactory* getShaderFactories();
// The vertex, geometry and fragment factories, in that order; once per process.
void registerBuiltinShaderFactories();
// The shader of the first factory accepting the descriptor; null when none does or it cannot
// be made. The caller owns it (delete).
ShaderImpl* createShader(const ShaderCreateInfo& info);

} // namespace ks::gfx
