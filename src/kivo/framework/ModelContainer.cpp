#include "kivo/framework/ModelContainer.h"

#include <new>

#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

ModelContainer* g_modelContainer = nullptr;

bool ModelEntry::Load(const void* image, u32 size) {
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    resource.reset();
    model.reset();
    if (graphics == nullptr) return false;
    resource = graphics->CreateModelResource(image, size);
    if (resource) model = graphics->CreateModel(resource);
    return model != nullptr;
}

void ModelEntry::Draw(Ov::Graphics::CommandContext& context) const {
    // Held for the call only: the list keeps the address, the entry keeps the model.
    const std::shared_ptr<Ov::Graphics::Model> held = model;
    if (held) context.PushModelDraw(held.get());
}

void ModelEntry::Release() {
    removeRequested = 0;
    resource.reset();
    model.reset();
}

ModelContainer::~ModelContainer() {
    Clear();
}

i32 ModelContainer::AddModel(i32 area) {
    for (int i = 0; i < SlotCount; ++i) {
        if (models[i] != nullptr) continue;
        void* block = Ov::Memory::Allocate(sizeof(ModelEntry), 16, static_cast<Ov::Memory::MemorySpaces>(area),
                                           "Framework/Common/Resource/ModelResource", 160);
        if (block == nullptr) return -1;
        models[i] = ::new (block) ModelEntry();
        return i;
    }
    return -1;
}

void ModelContainer::RequestRemove(u32 slot) {
    if (ModelEntry* e = GetEntry(slot)) e->removeRequested = 1;
}

void ModelContainer::Free(int slot) {
    ModelEntry* e = models[slot];
    models[slot] = nullptr;
    e->Release();
    e->~ModelEntry();
    Ov::Memory::Free(e);
}

void ModelContainer::Clear() {
    for (int i = 0; i < SlotCount; ++i)
        if (models[i] != nullptr) Free(i);
}

void ModelContainer::SweepRemoved() {
    for (int i = 0; i < SlotCount; ++i)
        if (models[i] != nullptr && models[i]->removeRequested != 0) Free(i);
}

} // namespace Kivo::Framework
