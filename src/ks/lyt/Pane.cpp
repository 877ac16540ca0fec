#include "ks/lyt/Pane.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

namespace {

// The text is fed to the CRC piece by piece, so a path of any depth is hashed whole.
uLong crcPath(const PaneIdPath* path, bool& first) {
    uLong crc = path->outer != nullptr ? crcPath(path->outer, first) : crc32(0L, Z_NULL, 0);
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, first ? "%d" : "_%d", static_cast<int>(path->id));
    first = false;
    return crc32(crc, reinterpret_cast<const Bytef*>(digits), static_cast<uInt>(n));
}

u32 maxSerial(const PaneParamBase* block) {
    u32 m = 0;
    for (const PaneParamBase* c = block->getFirstChild(); c != nullptr; c = c->getNext()) {
        const u32 s = c->getData().serial;
        if (s > m) m = s;
        const u32 below = maxSerial(c);
        if (below > m) m = below;
    }
    return m;
}

template <class T, class... Args> T* make(ks::memory::MemoryPool* pool, Args&&... args) {
    void* p = pool != nullptr ? pool->allocate(sizeof(T), 16) : nullptr;
    return p != nullptr ? ::new (p) T(static_cast<Args&&>(args)...) : nullptr;
}

} // namespace

PaneHashList::~PaneHashList() {
    if (hashes != nullptr) pool->free(hashes);
}

bool PaneHashList::append(u32 hash) {
    if (count == capacity) {
        if (pool == nullptr) return false;
        const u32 grown = capacity == 0 ? 32 : capacity * 2;
        auto* bigger = static_cast<u32*>(pool->allocate(sizeof(u32) * u64(grown), 4));
        if (bigger == nullptr) return false;
        if (hashes != nullptr) {
            std::memcpy(bigger, hashes, sizeof(u32) * count);
            pool->free(hashes);
        }
        hashes = bigger;
        capacity = grown;
    }
    hashes[count++] = hash;
    return true;
}

u32 hashPaneIdPath(const PaneIdPath* path) {
    if (path == nullptr) return 0;
    bool first = true;
    return static_cast<u32>(crcPath(path, first));
}

PaneBase::~PaneBase() = default;

void PaneBase::appendChild(PaneBase* child) {
    if (lastChild != nullptr)
        lastChild->next = child;
    else
        firstChild = child;
    lastChild = child;
    ++childCount;
}

void PaneBase::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    createChildren(block);
}

void PaneBase::bind(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    owner = ownerPane;
    allocator = owner->getAllocator();
    param = block;
    uniqueNumber = block->getId();
    PaneParamData& d = block->getData();
    initialScale[0] = d.scale[0];
    initialScale[1] = d.scale[1];
    if (d.drawPass > owner->largestDrawPass) owner->largestDrawPass = d.drawPass;
    if (parentPane != nullptr) {
        block->setParent(parentPane->param);
        parent = parentPane;
    }
    u8 state = owner->getInitialStateIndex();
    if (state == 255)
        state = GlobalManager::getInstance() != nullptr ? GlobalManager::getInstance()->defaultStateIndex : 0;
    setStateIndex(state);
    block->runtimeOrigin[0] = static_cast<f32>(d.originX);
    block->runtimeOrigin[1] = static_cast<f32>(d.originY);
    for (u32 i = 0; i < 4; ++i)
        block->animColor[i] = d.color[i];
    if ((d.flags & 0x6000u) == 0)
        flags |= FlagUpdate;
    else
        flags &= ~FlagUpdate;
}

void PaneBase::createChildren(PaneParamBase* parentBlock) {
    for (PaneParamBase* c = parentBlock->getFirstChild(); c != nullptr; c = c->getNext()) {
        if (c->getData().excluded != 0) continue;
        PaneBase* child = createPane(static_cast<u32>(c->getType()), allocator);
        if (child == nullptr) continue;
        child->initialize(owner, c, c->getType() != PaneType::Root ? this : nullptr);
        appendChild(child);
    }
}

void PaneBase::finalize() {
    while (firstChild != nullptr) {
        PaneBase* c = firstChild;
        firstChild = c->next;
        c->finalize();
        RootPane::destroy(c);
    }
    lastChild = nullptr;
    childCount = 0;
}

void PaneBase::setStateIndex(u8 state) {
    stateIndex = state;
    PaneParamData& d = param->getData();
    const StateOverride* e = param->findStateOverride(state);
    if (e != nullptr) {
        param->currentSize[0] = d.size[0] + e->sizeDelta[0];
        param->currentSize[1] = d.size[1] + e->sizeDelta[1];
        d.scale[0] = initialScale[0] * e->scaleFactor[0];
        d.scale[1] = initialScale[1] * e->scaleFactor[1];
    } else {
        param->currentSize[0] = d.size[0];
        param->currentSize[1] = d.size[1];
    }
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->setStateIndex(state);
    const bool enabled = state < 32 && (param->getStateMask() & (1u << state)) != 0;
    if (enabled)
        flags |= FlagStateEnabled;
    else
        flags &= ~FlagStateEnabled;
}

void PaneBase::visitChildrenForHash(const PaneIdPath* path, PaneHashList& list) {
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->assignNameHash(path, list);
}

void PaneBase::assignNameHash(const PaneIdPath* path, PaneHashList& list) {
    if (param->hashId != 0) return;
    if (param->getType() == PaneType::Root) {
        visitChildrenForHash(path, list);
        return;
    }
    const PaneIdPath own{param->getData().serial, path};
    param->hashId = hashPaneIdPath(&own);
    list.append(param->hashId);
    visitChildrenForHash(path, list);
}

PartsPane::~PartsPane() {
    releaseContent();
}

void PartsPane::releaseContent() {
    if (content != nullptr) {
        content->finalize();
        RootPane::destroy(content);
        content = nullptr;
    }
    if (resource != nullptr) {
        resource->releaseReference();
        resource = nullptr;
    }
}

void PartsPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseContent();
    if (block->getType() != PaneType::Parts) return;
    auto* parts = static_cast<PartsParam*>(block);
    const u8 state = GlobalManager::getInstance() != nullptr ? GlobalManager::getInstance()->defaultStateIndex : 0;
    RootParam* contentRoot = parts->getContentRoot();
    ResourceManager* manager = ResourceManager::getInstance();
    const u32 registered = manager != nullptr ? manager->getPartsDataCount() : 0;
    for (u32 i = 0; i < registered; ++i) {
        const ResourceManager::PartsDataRecord* r = manager->getPartsData(i);
        if (std::strcmp(r->name, parts->getPartsLayoutName()) != 0) continue;
        ResourceLoadDesc d;
        d.archive = r->archive.data;
        d.archiveSize = r->archive.size;
        d.allocator = allocator;
        d.rootTag = 1;
        d.registerTextures = 1;
        void* p = allocator->allocate(sizeof(Resource), 16);
        if (p == nullptr) break;
        resource = ::new (p) Resource(manager, d);
        resource->addReference();
        if (resource->getRootParam() != nullptr) contentRoot = resource->getRootParam();
        break;
    }
    if (contentRoot != nullptr) content = RootPane::create({contentRoot, allocator, state});
    if (content != nullptr) {
        content->parent = this;
        contentRoot->setParent(block);
        contentRoot->partsContent = 1;
        if (content->largestDrawPass > owner->largestDrawPass) owner->largestDrawPass = content->largestDrawPass;
    }
    createChildren(block);
}

void PartsPane::finalize() {
    releaseContent();
    PaneBase::finalize();
}

void PartsPane::assignNameHash(const PaneIdPath* path, PaneHashList& list) {
    if (param->hashId != 0) return;
    const PaneIdPath own{param->getData().serial, path};
    param->hashId = hashPaneIdPath(&own);
    param->templateHashId = param->hashId;
    list.append(param->hashId);
    if (content != nullptr) content->assignNameHash(&own, list);
}

void ListPane::assignNameHash(const PaneIdPath* path, PaneHashList& list) {
    if (param->hashId != 0) return;
    const PaneIdPath own{param->getData().serial, path};
    param->hashId = hashPaneIdPath(&own);
    list.append(param->hashId);
    visitChildrenForHash(path, ownHashes);
}

RootPane* RootPane::create(const Desc& desc) {
    if (desc.root == nullptr) return nullptr;
    return make<RootPane>(desc.allocator, desc);
}

void RootPane::destroy(PaneBase* pane) {
    if (pane == nullptr) return;
    ks::memory::MemoryPool* pool = pane->getOwner() != nullptr ? pane->getOwner()->getAllocator() : nullptr;
    if (auto* root = dynamic_cast<RootPane*>(pane)) pool = root->rootAllocator;
    pane->~PaneBase();
    if (pool != nullptr) pool->free(pane);
}

RootPane::RootPane(const Desc& desc)
    : rootAllocator(desc.allocator), rootParam(desc.root), initialStateIndex(desc.initialStateIndex),
      hashes(desc.allocator) {
    u32 top = maxSerial(rootParam);
    if (top < 1) top = 1;
    rootParam->setIdCounter(top + 1);
    bind(this, rootParam, nullptr);
    if (rootParam->getData().excluded == 0) createChildren(rootParam);
}

RootPane::~RootPane() {
    PaneBase::finalize();
}

void RootPane::initializePostConstruction() {
    assignNameHash(nullptr, hashes);
}

void RootPane::releaseReference() {
    if (--refCount > 0) return;
    RootPane::destroy(this);
}

PaneBase* createPane(u32 type, ks::memory::MemoryPool* pool) {
    switch (static_cast<PaneType>(type)) {
    case PaneType::Parts:
        return make<PartsPane>(pool);
    case PaneType::List:
        return make<ListPane>(pool, pool);
    case PaneType::Image:
    case PaneType::Text:
    case PaneType::Numeric:
    case PaneType::Group:
    case PaneType::Window:
    case PaneType::Gauge:
    case PaneType::Mask:
    case PaneType::Button:
    case PaneType::Scroll:
    case PaneType::Slider:
        return make<KindPane>(pool);
    default:
        return nullptr;
    }
}

} // namespace ks::lyt
