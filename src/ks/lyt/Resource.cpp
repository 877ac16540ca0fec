#include "ks/lyt/Resource.h"

#include <cstdio>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/memory/Allocation.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace {

constexpr u32 kTypeLyt = ks::archive::makeTypeTag('l', 'y', 't', 0);

u32 loadBE32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

} // namespace

Resource::Resource(ResourceManager* manager, const ResourceLoadDesc& desc) : owner(manager) {
    if (desc.archive == nullptr) return;
    const char* archiveName = desc.archiveName != nullptr ? desc.archiveName : "?";
    if (!ks::archive::isValidArchive(desc.archive, desc.archiveSize)) {
        nn::diag::LogVerbose(0, "kivo: layout archive %s is damaged (%llu bytes, not an archive); not loaded",
                             archiveName, static_cast<unsigned long long>(desc.archiveSize));
        return;
    }

    ks::archive::FoundEntry found;
    if (desc.entryName != nullptr) {
        ks::archive::Traverser_filename byName(desc.entryName, 0, 0, false);
        ks::archive::ArchiveAccessor::find(desc.archive, found, byName, desc.archiveSize);
    } else {
        ks::archive::Traverser_type_index byIndex(kTypeLyt, desc.entryIndex, 0);
        ks::archive::ArchiveAccessor::find(desc.archive, found, byIndex, desc.archiveSize);
    }
    if (found.data == nullptr) {
        // A layout asked for by its name may be absent; the one asked for by its place is the
        // archive's own, and its absence is damage.
        if (desc.entryName == nullptr)
            nn::diag::LogVerbose(0, "kivo: layout archive %s is damaged (no layout entry %u); not loaded", archiveName,
                                 desc.entryIndex);
        return;
    }

    RootParam* block = RootParam::create(desc.allocator);
    if (block == nullptr) return;

    u32 sourceCount =
        desc.textureSourceCount < RootParam::MaxTextureSources ? desc.textureSourceCount : RootParam::MaxTextureSources;
    TextureSource sources[RootParam::MaxTextureSources];
    for (u32 i = 0; i < RootParam::MaxTextureSources; ++i)
        sources[i] = desc.textureSources[i];

    if (desc.registerTextures != 0) {
        if (owner != nullptr) owner->addPartsTextureResource(desc.archive, desc.archiveSize);
    } else if (ks::gfx::TextureDb* db = owner != nullptr ? owner->getTextureDb() : nullptr) {
        const auto reg = db->addResource(desc.archive, desc.archiveSize, false);
        if (textureResourceId != -1) db->releaseResource(textureResourceId);
        textureResourceId = reg.id;
        textureResourceFlags = reg.flags;
        if (reg.id != -1) {
            if (sourceCount < RootParam::MaxTextureSources) {
                sources[sourceCount++] = {reg.id, reg.flags};
            } else {
                // No room to name it: the registration would never be looked at.
                db->releaseResource(textureResourceId);
                textureResourceId = -1;
                textureResourceFlags = 0;
            }
        }
    }

    replaceRoot(block);

    const u8* entry = static_cast<const u8*>(found.data);
    if (found.size < kLayoutEntryHeaderSize || loadBE32(entry) != kLayoutVersion) {
        nn::diag::LogVerbose(0, "kivo: layout \"%s\" of archive %s is damaged (no layout header); not loaded",
                             found.name != nullptr ? found.name : "?", archiveName);
        return;
    }

    ParamStreamContext context;
    context.base = entry + kLayoutEntryHeaderSize;
    context.cursor = context.base;
    context.end = entry + found.size;
    context.root = block;
    context.selectedChild = static_cast<i32>(desc.selectedChild);
    context.selectChildren = desc.selectFlag;
    block->load(context);
    if (context.failed != 0) {
        // Counts that run past the entry misplace everything after them: the layout is not
        // loaded at all, and no pane tree is built from it.
        truncated = 1;
        nn::diag::LogVerbose(0,
                             "kivo: layout \"%s\" of archive %s: stream ends early (%s at byte %llu of %u); not loaded",
                             found.name != nullptr ? found.name : "?", archiveName,
                             context.failure != nullptr ? context.failure : "record",
                             static_cast<unsigned long long>(context.cursor - entry), found.size);
        replaceRoot(nullptr);
        return;
    }

    archive = desc.archive;
    archiveSize = desc.archiveSize;
    block->archive = desc.archive;
    block->archiveSize = desc.archiveSize;
    block->textureSourceCount = sourceCount;
    for (u32 i = 0; i < RootParam::MaxTextureSources; ++i)
        block->textureSources[i] = sources[i];
    block->rootTag = desc.rootTag;
    block->runPostLoad();
}

Resource::~Resource() {
    replaceRoot(nullptr);
    if (textureResourceId != -1 && owner != nullptr && owner->getTextureDb() != nullptr) {
        owner->getTextureDb()->releaseResource(textureResourceId);
    }
}

void Resource::operator delete(void* p) {
    ks::memory::free(p);
}

void Resource::releaseReference() {
    if (--refCount <= 0) delete this;
}

void Resource::replaceRoot(RootParam* block) {
    if (root != nullptr) RootParam::destroy(root);
    root = block;
}

} // namespace ks::lyt
