#pragma once
// Per-user values of a shader stage's symbols: one 16-byte value slot per symbol, set by name and
// handed to the symbols before the stage's symbols are applied for that user's draw.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Shader;

class ShaderSymbolManager : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 ValueSize = 16;

    // Slots for every symbol of `shader`, from `pool`; without room the manager has none.
    ShaderSymbolManager(Shader* shader, ks::memory::MemoryPool* pool);
    ~ShaderSymbolManager() override;
    static void operator delete(void* p);

    // Stores the value for the symbol of that name: its slot index, or -1 when the shader has
    // no such symbol.
    i32 setValueByName(const char* name, const void* value);
    // Points every symbol with a stored value at it.
    void apply();
    const u8* getValue(u32 slot) const;

private:
    Shader* shader;
    ks::memory::MemoryPool* pool;
    u8* values = nullptr;
    u8* set = nullptr;
    u32 count = 0;
};

} // namespace ks::gfx
