#pragma once
// What a drawable is drawn with: a shader group of the database for each of its stages (vertex,
// geometry, fragment), the variant row last selected in each, and per group a symbol manager
// holding the drawable's own uniform values and texture bindings by the group's dense indices,
// so they hold whichever variant a draw selects.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class RenderDev;
class Shader;
class ShaderGroup;
class ShaderSymbolManager;

class ShaderInstance : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 StageVertex = 0;
    static constexpr u32 StageGeometry = 1;
    static constexpr u32 StageFragment = 2;
    static constexpr u32 StageCount = 3;

    // Told when the instance is bound for a draw and when that draw ends.
    class BindListener {
    public:
        virtual ~BindListener() = default;
        virtual void onBind(ShaderInstance& instance) = 0;
        virtual void onDrawEnd(ShaderInstance& instance) = 0;
    };

    // Managers come from `pool`; without one, from the graphics system's generic pool.
    explicit ShaderInstance(ks::memory::MemoryPool* pool = nullptr);
    ~ShaderInstance() override;
    ShaderInstance(const ShaderInstance&) = delete;
    ShaderInstance& operator=(const ShaderInstance&) = delete;
    static void operator delete(void* p);

    // Binds the database's group `groupName` of `kind` and this stage (built on first use).
    // A name the database does not know leaves the stage as it was (false). Before the graphics
    // system has a database the name is kept and taken on the stage's next use.
    bool setupFromDb(u32 stage, const char* groupName, bool withSymbols, u32 kind);
    // Makes `group` the stage's group (the previous one released). With `withSymbols`, a group
    // with value or sampler symbols gets a new symbol manager; otherwise the manager stays.
    void bind(u32 stage, ShaderGroup* group, bool withSymbols);

    ShaderGroup* getGroup(u32 stage);
    ShaderSymbolManager* getSymbolManager(u32 stage);
    u32 getRow(u32 stage) const { return stage < StageCount ? stages[stage].row : 0; }
    // The shader of the stage's selected row; null without a group.
    Shader* getSelectedShader(u32 stage);
    u32 getSelectedId(u32 stage) const { return stage < StageCount ? selectedIds[stage] : 0xFFFFFFFFu; }
    void setBindListener(BindListener* listener) { bindListener = listener; }
    BindListener* getBindListener() const { return bindListener; }

    // Copies a uniform's whole value by the index FindNameInHashTable gave on that manager;
    // index 0xFFFFFFFF (and a null manager) does nothing.
    static void setUniform(ShaderSymbolManager* manager, u32 index, const void* source);
    // Binds a texture instance to a sampler by name: the sampler's index, or 0xFFFFFFFF.
    static u32 setTexture(ShaderSymbolManager* manager, const char* samplerName, u32 textureId);

    // A draw's selection: each stage's row for the draw-state variant key (the key masked by the
    // group's variant mask; a key the group built no program for takes row 0), its shader id
    // (0xFFFFFFFF without a group), and the row's symbols pointed at the values this instance
    // holds (setUniform, initial values) and at its ready textures. A symbol this instance
    // holds nothing for keeps what the draw's own code binds to it.
    void selectVariants(u32 variantKey);
    // Copies this instance's held values of the stage's selected row into the row's uniform
    // blocks (the device uploads the blocks with the draw) and binds its textures; nothing for
    // a stage without a group or symbol manager.
    void uploadStageSymbols(u32 stage, RenderDev& device);
    // Vertex, geometry, fragment.
    void uploadSymbols(RenderDev& device);

    // Selects the stage's row `variant` (the last row when the group has fewer) and gives its
    // shader; null for a stage without a group. The selection by variant key is the draw's.
    Shader* getProgram(u32 stage, u32 variant);
    u32 getProgramCount(u32 stage);
    const char* getGroupName(u32 stage) const;
    bool isBound(u32 stage) const;

private:
    struct StageBinding {
        u32 row = 0;
        ShaderGroup* group = nullptr;                 // one counted reference
        ShaderSymbolManager* symbolManager = nullptr; // one counted reference
    };
    // A set-up waiting for the database.
    struct Pending {
        const char* groupName = nullptr;
        u32 kind = 0;
        bool withSymbols = false;
    };

    void resolvePending(u32 stage);

    ks::memory::MemoryPool* pool;
    u32 selectedIds[StageCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    StageBinding stages[StageCount];
    Pending pending[StageCount];
    BindListener* bindListener = nullptr;
};

} // namespace ks::gfx
