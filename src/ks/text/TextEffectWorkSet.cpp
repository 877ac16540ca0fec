#include "ks/text/TextEffectWorkSet.h"

#include <cstring>
#include <new>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/Surface.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/ShelfAllocator.h"
#include "nn/diag/Log.h"

namespace ks::text {

namespace {

constexpr const char* kAtlasName = "text_rtt";
constexpr const char* kTargetNames[TextEffectWorkSet::TargetCount] = {
    nullptr, nullptr, "text_rtt_gaus_half", "text_rtt_gauswork_half", nullptr, "text_rtt_glow_half"};
constexpr const char* kPassNames[TextEffectSlot::PassCount] = {"downsample2", "gaus_x_font", "gaus_y_font"};
constexpr const char* kCompositeGroup = "text_composit";
constexpr const char* kBlurCompositeGroup = "text_compositblur";
constexpr const char* kGlowCompositeGroup = "text_compositglow";
constexpr const char* kSeparateGroup = "text_composit_separate";
// The effect clear colour of the graphics settings: nothing drawn.
constexpr f32 kEffectClearColor[4] = {0, 0, 0, 0};

ks::gfx::ShaderInstance* makeInstance(ks::memory::MemoryPool* pool, const char* group) {
    auto* instance = new (pool, 16u) ks::gfx::ShaderInstance(pool);
    if (instance == nullptr) return nullptr;
    instance->addReference();
    for (u32 stage : {ks::gfx::ShaderInstance::StageVertex, ks::gfx::ShaderInstance::StageFragment})
        instance->setupFromDb(stage, group, true, ks::lyt::Sys::ShaderPack);
    return instance;
}

void dropInstance(ks::gfx::ShaderInstance*& instance) {
    if (instance != nullptr) instance->releaseReference();
    instance = nullptr;
}

// The index of a fragment uniform of the instance's program; 0 when it has none.
i32 uniformIndex(ks::gfx::ShaderInstance* instance, const char* name) {
    ks::gfx::Shader* fs =
        instance != nullptr ? instance->getProgram(ks::gfx::ShaderInstance::StageFragment, 0) : nullptr;
    const ks::gfx::ShaderSymbol* s = fs != nullptr ? fs->findSymbol(name) : nullptr;
    return s != nullptr ? static_cast<i32>(s - &fs->getSymbol(0)) : 0;
}

bool instanceReady(ks::gfx::ShaderInstance* instance) {
    return instance != nullptr && instance->getProgram(ks::gfx::ShaderInstance::StageVertex, 0) != nullptr &&
           instance->getProgram(ks::gfx::ShaderInstance::StageFragment, 0) != nullptr;
}

ks::lyt::TextureInstanceRef::Made makeTarget(u16 w, u16 h, const char* name) {
    ks::lyt::RenderTargetDesc d;
    d.width = w;
    d.height = h;
    d.format = 0;
    d.name = name;
    return ks::lyt::createLayoutRenderTarget(d);
}

} // namespace

u32 hashTextEffectOwner(const TextEffectOwner& owner) {
    u8 bytes[16];
    const u64 p = reinterpret_cast<u64>(owner.pointer);
    std::memcpy(bytes, &p, 8);
    std::memcpy(bytes + 8, &owner.word, 8);
    u32 h = 0;
    for (u8 b : bytes)
        h = h * 33u + b;
    return h + (h >> 5);
}

i32 TextEffectWorkSet::gridCount(i32 atlasSize, i32 margin, i32 cell) {
    if (cell == 0) return 0;
    return (atlasSize - margin) / cell;
}

void TextEffectWorkSet::operator delete(void* p) {
    ks::memory::free(p);
}

TextEffectWorkSet::~TextEffectWorkSet() {
    releaseAll();
}

void TextEffectWorkSet::releaseSlotObjects(TextEffectSlot& s) {
    for (ks::gfx::FilterDrawable** chain : {s.blurChain, s.glowChain})
        for (u32 p = 0; p < TextEffectSlot::PassCount; ++p)
            if (chain[p] != nullptr) {
                chain[p]->~FilterDrawable();
                pool->free(chain[p]);
                chain[p] = nullptr;
            }
    dropInstance(s.blurComposite);
    dropInstance(s.glowComposite);
    s.blurPass = {};
    s.glowPass = {};
    for (ks::gfx::ShaderInstance*& i : s.separateComposites)
        dropInstance(i);
}

void TextEffectWorkSet::releaseAll() {
    if (pool == nullptr) return;
    for (u32 i = 0; i < slotArrayCount; ++i) {
        releaseSlotObjects(slots[i]);
        slots[i].~TextEffectSlot();
    }
    if (slots != nullptr) pool->free(slots);
    slots = nullptr;
    slotArrayCount = 0;
    if (freeStack != nullptr) pool->free(freeStack);
    freeStack = nullptr;
    freeCapacity = freeCount = 0;
    owners.finalize();
    if (cells != nullptr) {
        cells->~ShelfAllocator();
        pool->free(cells);
    }
    cells = nullptr;
    dropInstance(composite);
    atlas.release();
    for (ks::lyt::TextureInstanceRef& t : targets)
        t.release();
}

void TextEffectWorkSet::buildSlot(TextEffectSlot& s) {
    auto chain = [&](ks::gfx::FilterDrawable** passes) {
        for (u32 p = 0; p < TextEffectSlot::PassCount; ++p) {
            if (passes[p] != nullptr) {
                passes[p]->~FilterDrawable();
                pool->free(passes[p]);
                passes[p] = nullptr;
            }
            if (void* m = pool->allocate(sizeof(ks::gfx::FilterDrawable), alignof(ks::gfx::FilterDrawable)))
                passes[p] = ::new (m) ks::gfx::FilterDrawable(kPassNames[p], pool);
        }
    };
    chain(s.blurChain);
    dropInstance(s.blurComposite);
    s.blurComposite = makeInstance(pool, kBlurCompositeGroup);
    s.blurPass = {};
    s.blurPass.shader = s.blurComposite;
    chain(s.glowChain);
    dropInstance(s.glowComposite);
    s.glowComposite = makeInstance(pool, kGlowCompositeGroup);
    s.glowPass = {};
    s.glowPass.shader = s.glowComposite;
    for (ks::gfx::ShaderInstance*& i : s.separateComposites) {
        dropInstance(i);
        i = makeInstance(pool, kSeparateGroup);
    }
    s.alphaOffsetUniform = uniformIndex(s.separateComposites[0], "fAlphaOffset");
}

void TextEffectWorkSet::initialize(ks::memory::MemoryPool* from, u32 count, u32 which) {
    releaseAll();
    pool = from;
    cellMemory = ks::fnd::PoolAllocator(from);
    set = which > 1 ? 1 : which;
    slotCount = count;
    currentSlot = 0;
    if (pool == nullptr) return;
    const u16 aw = AtlasSizes[set][0], ah = AtlasSizes[set][1];
    columns = static_cast<u32>(gridCount(aw, MarginX, CellSize));
    rows = static_cast<u32>(gridCount(ah, MarginY, CellSize));

    if (void* m = pool->allocate(sizeof(ks::util::ShelfAllocator), 16)) {
        ks::util::ShelfAllocator::ConstructInfo grid;
        grid.allocator = &cellMemory;
        grid.columns = columns;
        grid.rows = rows;
        grid.bottomThreshold = BottomThreshold;
        cells = ::new (m) ks::util::ShelfAllocator(grid);
    }
    // One node a slot: a slot has one owner, so nodes past the slot count (one a cell) never
    // serve, and for set 0 they would take over half a megabyte.
    owners.initialize(pool, OwnerBuckets, slotCount);

    atlas.assign(makeTarget(aw, ah, kAtlasName));
    if (atlas.texture != nullptr) {
        atlas.texture->clearMask = 1;
        std::memcpy(atlas.texture->clearColor, kEffectClearColor, sizeof kEffectClearColor);
    }
    for (u32 t = 0; t < TargetCount; ++t)
        if (kTargetNames[t] != nullptr)
            targets[t].assign(makeTarget(static_cast<u16>(aw / 2), static_cast<u16>(ah / 2), kTargetNames[t]));

    composite = makeInstance(pool, kCompositeGroup);

    if (slotArrayCount < slotCount) {
        if (auto* made = static_cast<TextEffectSlot*>(pool->allocate(u64{slotCount} * sizeof(TextEffectSlot), 16))) {
            for (u32 i = 0; i < slotCount; ++i)
                ::new (&made[i]) TextEffectSlot();
            slots = made;
            slotArrayCount = slotCount;
        }
    }
    // A slot's passes and programs are made when it is first reserved: made for every slot of
    // both sets at start-up they took more of the system pool than the rest of the modules.

    if (freeCapacity < slotCount) {
        if (auto* stack = static_cast<u16*>(pool->allocate(u64{slotCount} * sizeof(u16), 16))) {
            freeStack = stack;
            freeCapacity = slotCount;
        }
    }
    freeCount = 0;
    for (u32 i = 0; i < slotCount && i < freeCapacity; ++i)
        freeStack[freeCount++] = static_cast<u16>(i);
    nn::diag::LogVerbose(1, "text: effect set %u: atlas %ux%u (%s), %u x %u cells, %u slots", set, aw, ah,
                         atlas.id != -1 ? "made" : "not made", columns, rows, slotArrayCount);
}

bool TextEffectWorkSet::slotReady(const TextEffectSlot& s) {
    bool ready = instanceReady(s.blurComposite) && instanceReady(s.glowComposite);
    for (ks::gfx::FilterDrawable* const* chain : {s.blurChain, s.glowChain})
        for (u32 p = 0; p < TextEffectSlot::PassCount; ++p)
            ready = ready && chain[p] != nullptr && chain[p]->isReady();
    return ready;
}

bool TextEffectWorkSet::ensureShaders() {
    if (pool == nullptr) return false;
    if (!instanceReady(composite)) {
        dropInstance(composite);
        composite = makeInstance(pool, kCompositeGroup);
    }
    // The slot the next reservation takes, made (again) while the archives were not there.
    if (freeCount != 0 && freeStack[freeCount - 1] < slotArrayCount) {
        TextEffectSlot& next = slots[freeStack[freeCount - 1]];
        if (!slotReady(next)) buildSlot(next);
        return instanceReady(composite) && slotReady(next);
    }
    return instanceReady(composite);
}

ks::gfx::Surface* TextEffectWorkSet::getAtlasSurface() const {
    return dynamic_cast<ks::gfx::Surface*>(atlas.texture);
}

ks::gfx::Surface* TextEffectWorkSet::getSurface(Target t) const {
    return dynamic_cast<ks::gfx::Surface*>(targets[t].texture);
}

u32 TextEffectWorkSet::allocateCells(const i32 size[2]) {
    if (cells == nullptr || !cells->isValid() || size[0] < 0 || size[1] < 0) return TextEffectSlot::NoCell;
    u32 across = static_cast<u32>((MarginX + size[0] + CellSize - 1) / CellSize);
    if (cells->getColumns() > 0 && across > cells->getColumns() - 1) across = cells->getColumns() - 1;
    const u32 down = static_cast<u32>((size[1] + CellSize - 1) / CellSize);
    const u32 answer = cells->allocate(across, down);
    if ((answer & 0xFFFFu) == 0xFFFFu || (answer >> 16) == 0xFFFFu) return TextEffectSlot::NoCell;
    return answer;
}

void TextEffectWorkSet::freeCells(u32& cell) {
    if (cell != TextEffectSlot::NoCell && cells != nullptr)
        cells->free(static_cast<u16>(cell & 0xFFFFu), static_cast<u16>(cell >> 16));
    cell = TextEffectSlot::NoCell;
}

bool TextEffectWorkSet::reserveSlot(const void* ownerPointer, u64 ownerWord, i32 out[2], const i32 size[2]) {
    if (freeCount == 0 || slots == nullptr) return false;
    const u32 slot = freeStack[freeCount - 1];
    if (slot >= slotArrayCount) return false;
    const u32 answer = allocateCells(size);
    if (answer == TextEffectSlot::NoCell) {
        out[0] = out[1] = static_cast<i32>(NoRoom);
        return false;
    }
    out[0] = MarginX + CellSize * static_cast<i32>(answer & 0xFFFFu);
    out[1] = MarginY + CellSize * static_cast<i32>(answer >> 16);
    TextEffectSlot& s = slots[slot];
    if (!slotReady(s)) buildSlot(s);
    s.inUse = 1;
    s.rendered = 0;
    s.regionCell = answer;
    s.owner = {ownerPointer, ownerWord};
    s.region[0] = static_cast<f32>(out[0]);
    s.region[1] = static_cast<f32>(out[1]);
    s.region[2] = static_cast<f32>(out[0] + MarginX + size[0]);
    s.region[3] = static_cast<f32>(out[1] + size[1]);
    currentSlot = static_cast<i32>(slot);
    --freeCount;
    // A full map only costs the look-up: the slot stays reserved.
    owners.insert(s.owner, static_cast<u16>(slot));
    return true;
}

bool TextEffectWorkSet::reserveSubRegion(u32 slot, u32 sub, i32 out[2], const i32 size[2]) {
    if (slot >= slotArrayCount || sub >= TextEffectSlot::SubRegions) return false;
    TextEffectSlot& s = slots[slot];
    freeCells(s.subRegionCells[sub]);
    const u32 answer = allocateCells(size);
    f32* r = s.subRegions[sub];
    if (answer == TextEffectSlot::NoCell) {
        out[0] = out[1] = static_cast<i32>(NoRoom);
        r[0] = r[1] = r[2] = r[3] = static_cast<f32>(NoRoom);
        return false;
    }
    out[0] = MarginX + CellSize * static_cast<i32>(answer & 0xFFFFu);
    out[1] = MarginY + CellSize * static_cast<i32>(answer >> 16);
    s.subRegionCells[sub] = answer;
    r[0] = static_cast<f32>(out[0]);
    r[1] = static_cast<f32>(out[1]);
    r[2] = static_cast<f32>(out[0] + MarginX + size[0]);
    r[3] = static_cast<f32>(out[1] + size[1]);
    return true;
}

i32 TextEffectWorkSet::findSlot(const void* ownerPointer, u64 ownerWord) const {
    const u16* slot = owners.find({ownerPointer, ownerWord});
    return slot != nullptr ? static_cast<i32>(*slot) : -1;
}

void TextEffectWorkSet::releaseSlot(u32 slot) {
    if (slot >= slotArrayCount || slots[slot].inUse == 0) return;
    TextEffectSlot& s = slots[slot];
    owners.erase(s.owner);
    freeCells(s.regionCell);
    for (u32& c : s.subRegionCells)
        freeCells(c);
    s.owner = {};
    s.inUse = 0;
    s.state = 0;
    if (freeCount < freeCapacity) freeStack[freeCount++] = static_cast<u16>(slot);
}

u32 TextEffectWorkSet::beginFrame() {
    u32 released = 0;
    for (u32 i = 0; i < slotArrayCount; ++i) {
        TextEffectSlot& s = slots[i];
        if (s.inUse == 0) continue;
        if (s.state != 2) {
            releaseSlot(i);
            ++released;
        } else {
            s.state = 0;
        }
    }
    return released;
}

} // namespace ks::text
