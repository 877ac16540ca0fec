#pragma once
// A counted pairing of a vertex and a fragment stage, each bound to a shader group of the
// graphics system's shader database. A stage's programs are that group's programs of the
// stage, in archive order; a renderer picks one of them by its variant key.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::gfx {

class Shader;
class ShaderGroup;

class ShaderInstance : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 StageVertex = 0;
    static constexpr u32 StageFragment = 2;
    static constexpr u32 MaxStagePrograms = 4;
    // setupFromDb flag: instantiate the group when the database has not yet.
    static constexpr u32 SetupInstantiate = 0x1;

    ShaderInstance() = default;
    ~ShaderInstance() override;
    static void operator delete(void* p);

    // Binds `stage` (0 vertex, 2 fragment) to group `groupName` (kept, not copied) of shader kind
    // `pack`, releasing the group bound before. When the database cannot give the group yet (no graphics system,
    // archive not read), the name is kept and the next getProgram tries again. False for another
    // stage or when the group is not there now.
    bool setupFromDb(u32 stage, const char* groupName, u32 flags, u32 pack);

    // The stage's program for variant `variant` (the last one when it has fewer); null when the
    // stage is unbound, its group is missing or the program is not built.
    Shader* getProgram(u32 stage, u32 variant);
    u32 getProgramCount(u32 stage);
    const char* getGroupName(u32 stage) const;
    bool isBound(u32 stage) const;

private:
    struct StageBinding {
        const char* groupName = nullptr;
        u32 flags = 0;
        u32 pack = 0;
        ShaderGroup* group = nullptr; // one counted reference
        Shader* programs[MaxStagePrograms] = {};
        u32 programCount = 0;
    };

    StageBinding* binding(u32 stage);
    const StageBinding* binding(u32 stage) const;
    bool resolve(u32 stage, StageBinding& b);
    static void unbind(StageBinding& b);

    StageBinding vertex;
    StageBinding fragment;
};

} // namespace ks::gfx
