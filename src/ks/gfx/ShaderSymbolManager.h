#pragma once
// One shader instance's values of a shader group: an entry per name of the group's value table
// and one per name of its sampler table, addressed by the group's dense indices.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Shader;
class ShaderGroup;

class ShaderSymbolManager : public ks::fnd::IntrusiveRefCounter {
public:
    // One instance's values of a group: an entry per name of the group's value table (zeroed,
    // 64-byte aligned, as large as the symbol) and per name of its sampler table (no texture,
    // the default sampler description). Holds a reference on the group.
    ShaderSymbolManager(ks::memory::MemoryPool* pool, ShaderGroup* group);
    ~ShaderSymbolManager() override;
    static void operator delete(void* p);

    struct Uniform {
        u8* value; // null when the symbol has no size or no room was left
        u16 size;
        // Set by setUniform or an initial value: only held values replace what a draw's own
        // code binds to the symbol.
        u8 held;
    };
    struct Sampler {
        const char* name;
        u32 texture; // a texture instance id holding a reference, 0xFFFFFFFF none
        u8 description[16];
        // A sampler state of the texture's own (the sampler words of a handle), when set.
        u32 samplerWords[2];
        u8 samplerOverride;
    };
    ShaderGroup* getGroup() const { return group; }
    u32 getUniformCount() const { return uniformCount; }
    const Uniform* getUniform(u32 i) const { return i < uniformCount ? &uniforms[i] : nullptr; }
    u32 getSamplerCount() const { return samplerCount; }
    const Sampler* getSampler(u32 i) const { return i < samplerCount ? &samplers[i] : nullptr; }

    // Copies the entry's size bytes; index 0xFFFFFFFF and an entry without storage take nothing.
    void setUniform(u32 index, const void* source);
    // As above from a value of `sourceSize` bytes: a shorter value fills the entry's start and
    // the rest is zero, so nothing past the value is read.
    void setUniform(u32 index, const void* source, u32 sourceSize);
    // Binds a texture instance to the sampler of that name: the index, or 0xFFFFFFFF for an
    // unknown name or the id bound already (no count changes). 0xFFFFFFFF unbinds; the texture
    // database's counts change under its lock.
    u32 setTexture(const char* samplerName, u32 textureId);
    // The sampler state the texture of that sampler is sampled with (null: the texture's own).
    void setSamplerState(const char* samplerName, const u32* words);

private:
    void buildGroupEntries();
    void releaseGroupEntries();

    ShaderGroup* group = nullptr;
    Uniform* uniforms = nullptr;
    u32 uniformCount = 0;
    Sampler* samplers = nullptr;
    u32 samplerCount = 0;

    ks::memory::MemoryPool* pool;
};

// The dense index of a value symbol of the manager's group; 0xFFFFFFFF for a null manager or a
// name the table does not hold.
u32 FindNameInHashTable(const ShaderSymbolManager* manager, const char* name);

} // namespace ks::gfx
