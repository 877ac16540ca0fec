#pragma once
// The program-wide table of up to 32 loaded models. A loader takes a slot, loads a model file
// image into it and hands the index to the object that draws it; the object flags the slot when
// it goes, and the game core's sweep frees flagged slots.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Model;
class ModelResource;
} // namespace Ov::Graphics

namespace Kivo::Framework {

struct ModelEntry {
    u8 removeRequested = 0;
    std::shared_ptr<Ov::Graphics::ModelResource> resource;
    std::shared_ptr<Ov::Graphics::Model> model;

    // The graphics manager makes the resource from the image, then the model from it. False
    // when no model came of it (the holders keep what was made).
    bool Load(const void* image, u32 size);
    // Records the model's draw; an entry without a model records nothing.
    void Draw(Ov::Graphics::CommandContext& context) const;
    void Release();
};

class ModelContainer {
public:
    static constexpr int SlotCount = 32;

    ModelContainer() = default;
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;
    virtual ~ModelContainer();

    // The lowest empty slot gets a new entry from `area`; -1 (nothing allocated) when all 32
    // are taken or memory is short.
    i32 AddModel(i32 area);
    // Flags the slot's entry for the sweep; an empty slot or an index past the table is left
    // alone.
    void RequestRemove(u32 slot);
    // Releases and frees every entry.
    void Clear();
    // Releases and frees the flagged entries (the game core, once a frame).
    void SweepRemoved();
    ModelEntry* GetEntry(u32 slot) const { return slot < SlotCount ? models[slot] : nullptr; }

    ModelEntry* models[SlotCount] = {};

private:
    void Free(int slot);
};

extern ModelContainer* g_modelContainer;

} // namespace Kivo::Framework
