#pragma once
// A shader group: the programs of one shader archive ("SARC" descriptor, optional "SAEX" and one
// "SHP" entry per program: u32 variant key, u32 size, the program), each a shader stage with its
// symbols, found by name or by variant key. Groups are reference counted
// and go through delayed disposal when the GPU may still read them.
#include <string>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderImpl.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class RenderDev;
class ShaderDb;

class ShaderGroup : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 MaxPrograms = 512;

    static constexpr u32 VariantBuckets = 64;

    struct Program {
        const char* name;
        ShaderImpl* shader; // made by the shader factories; the group's own
        u32 variantKey;
        ShaderId id; // kNoShaderId until the database registers it
        Program* nextInBucket;
    };

    ShaderGroup(u32 kind, u8 flag, const void* descriptor, u32 programCount, ks::memory::MemoryPool* pool);
    ~ShaderGroup() override;
    static void operator delete(void* p);

    const char* getName() const { return static_cast<const char*>(descriptor); }
    bool isDisposeQueued() const { return disposeQueued != 0; }
    // Cleared by the disposer when its frame is over, so a later last release waits again.
    void setDisposeQueued(bool queued) { disposeQueued = queued ? 1 : 0; }
    u32 getKind() const { return kind; }
    u8 getFlag() const { return flag; }
    // 0 vertex, 1 geometry, 2 fragment: the descriptor's flag byte, which every program matches.
    u32 getStage() const { return flag; }
    u32 getValue() const { return value; }
    u32 getProgramCount() const { return programCount; }
    // The programs made so far (all of them once the group is finished).
    u32 getBuiltCount() const { return builtCount; }
    Program* getProgram(u32 i) const { return i < builtCount ? &programs[i] : nullptr; }
    Program* findProgram(const char* name) const;
    u32 getVariantMask() const { return value; }
    // The row of the program built for key AND the variant mask; -1 when none was.
    i32 findRow(u32 variantKey) const;
    ShaderId getShaderId(u32 row) const { return row < builtCount ? programs[row].id : kNoShaderId; }
    // The row's shader as the database keeps it under its id (the group's own when it has none).
    Shader* getShader(u32 row) const;
    Shader* findShader(const char* name) const;
    // The group's symbols by name over all its rows: table 0 the values a shader instance holds
    // (block members and address-bound buffers), 1 its samplers, 2 the built-in symbols. Each
    // name gets one dense index, in order of first appearance; a row holds its own symbol there
    // or null. Built once the rows are stored; false when the pool has no room.
    enum SymbolTableIndex : u32 { ValueTable = 0, SamplerTable = 1, BuiltinTable = 2, SymbolTableCount = 3 };
    bool buildSymbolTables();
    u32 getSymbolCount(u32 table) const { return table < SymbolTableCount ? tables[table].nameCount : 0; }
    // The first symbol that declared the name at that index.
    ShaderSymbol* getUnionSymbol(u32 table, u32 index) const;
    ShaderSymbol* getRowSymbol(u32 table, u32 row, u32 index) const;
    // 0xFFFFFFFF for a name the table does not hold.
    u32 findSymbolIndex(u32 table, const char* name) const;

    // Registers every program's shader in the database under the group's kind, each under its
    // program's stage; false (and none registered) when one gets no id.
    bool registerShaders(ShaderDb& db);

private:
    friend ShaderGroup* instantiateShaderGroup(u32, const void*, u64, ks::memory::MemoryPool*, RenderDev*,
                                               std::string*);

    u32 kind;
    u8 flag;
    const void* descriptor;
    u32 programCount;
    u32 value = 0;
    ks::memory::MemoryPool* pool;
    Program* programs = nullptr;
    u32 builtCount = 0;
    Program* variantBuckets[VariantBuckets] = {};
    static constexpr u32 NameBuckets = 16;
    struct NameNode {
        NameNode* next;
        const char* name;
        ShaderSymbol* symbol;
        u32 index;
        u32 hash;
    };
    struct SymbolTable {
        NameNode* buckets[NameBuckets];
        u32 nameCount;
        ShaderSymbol** unionRow;
        ShaderSymbol** rows; // loaded count x name count
    };
    SymbolTable tables[SymbolTableCount] = {};
    void releaseSymbolTables();
    ShaderDb* db = nullptr;
    u8 disposeQueued = 0;
};

// Builds the group of an archive: "ARC" version 0x0100 with a "SARC" entry, then for a program
// count other than 0 one "SHP" entry per program (ids 0 up), each handed to the shader factories
// as a creation descriptor and, with a ready device, compiled and checked. Null (with `error` naming the group and
// the program) when the archive or a program is refused or the pool has no room. The archive
// must outlive the group.
ShaderGroup* instantiateShaderGroup(u32 kind, const void* archive, u64 archiveSize, ks::memory::MemoryPool* pool,
                                    RenderDev* device, std::string* error);

// The database's group of that name, kind and stage; null when it has none. The reference stays
// the database's.
ShaderGroup* findShaderGroup(ShaderDb* db, u32 kind, const char* groupName, u32 stage);
// The program of that name in whichever stage's group of that name holds it; null when none does.
Shader* findGroupShader(ShaderDb* db, u32 kind, const char* groupName, const char* programName);

// Drops the caller's reference. With flags bit 0 the first such release of a group goes
// through a disposer that waits one display frame (when the graphics system takes delayed
// disposals) and marks the group queued; a queued group, flags 0 or no graphics system drop it
// at once, since the disposer's own reference still keeps a queued group for that frame.
void releaseShaderGroup(ShaderGroup* group, u32 flags);
inline void releaseShaderGroup(ShaderGroup* group) {
    releaseShaderGroup(group, 1);
}

} // namespace ks::gfx
