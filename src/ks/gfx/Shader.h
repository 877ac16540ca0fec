#pragma once
// One shader stage of a shader group: its program and the reflection of its resources as shader
// symbols found by name. Before a draw the symbols copy their values into the uniform blocks,
// the blocks go into the device's per-frame constant ring and are bound; a vertex stage maps
// its inputs to engine vertex semantics.
#include <string>

#include "common/Types.h"
#include "nvn/Program.h"

namespace ks::memory {
class MemoryPool;
}

namespace nvn {
struct VertexAttribState;
class CommandBuffer;
}

namespace ks::gfx {

struct VertexLayout;

class RenderDev;
class TextureCoreBase;
class ShaderProgramFile;
struct RenderStateBlock;

struct UniformBlock {
    const char* name = nullptr;
    u8* data = nullptr; // full size rounded up to 16 bytes
    u32 fullSize = 0;
    u32 usedSize = 0; // 0: the full size
    i32 binding = -1;
    u8 dirty = 0;
};

struct ShaderSymbol {
    enum Kind : u8 { Uniform = 0, Texture = 1, StorageBuffer = 2 };

    const char* name = nullptr;
    UniformBlock* block = nullptr; // uniforms: the block they write into
    u16 size = 0;
    u16 offset = 0;
    const void* source = nullptr; // the value copied at apply
    // Textures: the caller's texture, else the one the device's state binds for a built-in
    // name; bound by its handle, handle 0 without one or while it cannot be sampled.
    const TextureCoreBase* texture = nullptr;
    const TextureCoreBase* const* textureBinding = nullptr;
    // Textures: sampled with these sampler words instead of the texture's own sampler when set.
    u32 samplerWords[2] = {0, 0};
    u8 samplerOverride = 0;
    u64 storageAddress = 0; // storage buffers: bound over {address, storageSize} when set
    u64 storageSize = 0;
    u8 stage = 0;
    u8 kind = Uniform;
    u8 elementType = 0;
    u16 elementCount = 0;
    u16 builtinType = 0; // the built-in id
    u16 binding = 0;
    u8 updateMode = 0;
    bool active = false;
    // The built-in table's category (0 plain, 1 vertex light array, 2 palette, 3 texture,
    // 4 alpha test, 5 fog) and how the value is found: 0 none, 1 direct, 2 through the
    // pointer at `indirectSource`.
    u16 category = 0;
    u8 sourceMode = 0;
    const f32* const* indirectSource = nullptr;
    // The block's shadow data holds an initial value for it.
    u8 hasInitialValue = 0;
    // Bit 0: the value comes from the device's built-in block; bit 1: a shader instance holds it.
    static constexpr u8 BuiltinFlag = 0x1;
    static constexpr u8 InstanceManagedFlag = 0x2;
    u8 builtinFlags = 0;
    // The source (uniforms) or texture (samplers) is a shader instance's value, set when a draw
    // selected its variant; an instance holding no value for the symbol takes it back.
    u8 instanceBound = 0;

    // Brings a built-in value up to date in the device's state: the products and inverses of
    // its id are recomputed there, an indirect source is followed, a material or morph texture
    // is found by the binding.
    void evaluate(RenderStateBlock& state);
    // Uniforms copy their value into the block; textures and storage buffers bind at their
    // binding on the device's command buffer for their stage. Built-ins are evaluated first.
    void apply();
};

// Element type, components and bytes of a reflection type number (0-65); false for others.
bool reflectionType(u32 type, u8* elementType, u16* components, u16* bytes);
// The engine vertex semantic of an input name; -1 for names the table does not hold.
i32 vertexSemanticOf(const char* name);

class Shader {
public:
    // A stage's own uniform bindings; the device's state block keeps kRenderStateBlockBinding.
    static constexpr u32 MaxUniformBlocks = nvn::kUniformBindingsPerStage;

    struct Attribute {
        u8 semantic;
        u8 semanticIndex;
        u8 location;
    };

    Shader() = default;
    virtual ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Builds the symbols, uniform blocks and vertex attributes of `file` from `pool` (the file's
    // bytes must stay); false when the pool has no room. The program is built by buildProgram.
    bool create(const ShaderProgramFile& file, ks::memory::MemoryPool* pool);
    // Points the symbols whose names the stage's built-in table holds at the device's state and
    // marks them built-in (create does this once its symbols are made).
    void bindBuiltinSymbols();
    // Compiles and links the program and checks it against the records (error names both).
    bool buildProgram(const ShaderProgramFile& file, RenderDev& device, const char* group, const char* program,
                      std::string* error);

    // Applies every symbol whose update mode allows it: with `force` those whose mode has bits
    // 1 and 2 clear, otherwise the active ones whose mode is below 2.
    void updateSymbols(bool force);
    // Copies the blocks in binding order into the device's constant ring (each at most its own
    // size, in 256-byte steps of the ring) and binds each at its binding; when one does not fit
    // nothing is bound. The number of blocks bound.
    u32 uploadUniformBlocks(RenderDev& device);

    const ShaderSymbol* findSymbol(const char* name) const;
    ShaderSymbol* findSymbol(const char* name);
    u32 getSymbolCount() const { return symbolCount; }
    const ShaderSymbol& getSymbol(u32 i) const { return symbols[i]; }
    ShaderSymbol& getSymbol(u32 i) { return symbols[i]; }
    u32 getAttributeCount() const { return attributeCount; }
    // The vertex attribute states of this stage over `layout` (out holds nvn::kMaxVertexAttribs):
    // the state at an attribute's location reads the layout element of its semantic and index
    // among the elements of that semantic; the others stay off. Returns the highest location + 1.
    u32 buildVertexAttribState(nvn::VertexAttribState* out, const VertexLayout& layout) const;
    const Attribute& getAttribute(u32 i) const { return attributes[i]; }
    UniformBlock* getUniformBlock(u32 slot) { return slot < MaxUniformBlocks ? slots[slot] : nullptr; }
    u8 getStage() const { return stage; }
    // "<stage>-<kind>-<key>" once the database registers the shader; custom shaders carry key
    // 0xFFFFFFFF, printed signed.
    void setDebugName(u32 kind, u32 variantKey);
    const char* getDebugName() const { return debugName; }
    // The program; one whose build was deferred is compiled and linked here, once (a failure is
    // logged with the group and program names and leaves it not ready).
    nvn::Program& getProgram();
    const nvn::Program& getProgram() const { return program; }
    // Leaves the build to the first getProgram: a group of hundreds of variants links only the
    // ones drawn with. The file and the names must stay.
    void deferProgram(const ShaderProgramFile* file, RenderDev* device, const char* group, const char* program);
    bool isProgramDeferred() const { return deferredFile != nullptr; }
    // Puts the program on the queue at its stage; unbind takes what a draw without this stage
    // must not keep (only a geometry stage stays bound).
    virtual void bind(nvn::CommandBuffer& commands);
    virtual void unbind(nvn::CommandBuffer& commands);

private:
    void release();
    char* intern(const char* text, u64 length);

    ks::memory::MemoryPool* pool = nullptr;
    u8 stage = 0;
    nvn::Program program;
    UniformBlock* blocks = nullptr;
    u32 blockCount = 0;
    UniformBlock* slots[MaxUniformBlocks] = {};
    ShaderSymbol* symbols = nullptr;
    u32 symbolCount = 0;
    Attribute* attributes = nullptr;
    u32 attributeCount = 0;
    // Trimmed symbol names.
    char* strings = nullptr;
    u64 stringsUsed = 0;
    u64 stringsCapacity = 0;
    char debugName[32] = {};
    const ShaderProgramFile* deferredFile = nullptr;
    RenderDev* deferredDevice = nullptr;
    const char* deferredGroup = nullptr;
    const char* deferredName = nullptr;
};

} // namespace ks::gfx
