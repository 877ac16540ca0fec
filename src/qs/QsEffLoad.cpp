#include "qs/QsEffLoad.h"

#include <cstring>
#include <string>

#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/io/FileManager.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffResource.h"

namespace {

constexpr u16 DeferredFlag = 0x8000;

bool FileExists(u32 fileNumber) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    if (fs == nullptr || fileNumber > 0xffff) return false;
    std::string name;
    fs->GetFileName(static_cast<u16>(g_qsLibrary.effectFileGroup), static_cast<u16>(fileNumber), &name);
    if (name.empty()) return false;
    const std::string full = std::string(Kivo::Platform::DataRoot()) + name;
    try {
        return Kivo::Platform::FileSystem::Files().exists(Ov::String(full.c_str()));
    } catch (...) {
        return false;
    }
}

bool InUse(const QsEffFile* file) {
    for (QsEffInstance* list : g_qsLibrary.groupLists)
        for (QsEffInstance* i = list; i != nullptr; i = i->next)
            if (i->file == file) return true;
    return false;
}

void FreeDeferred(QsEffFile* f) {
    QsEffFile* saved = g_qsCurrentFile == f ? nullptr : g_qsCurrentFile;
    g_qsCurrentFile = f;
    QsEffReleaseAllResources();
    if ((f->flags & QsEffFileInPlace) != 0) QsFree(f->buffer);
    QsFree(f);
    g_qsCurrentFile = saved;
}

} // namespace

QsEffHandle QsEffLoadEffect(u32 fileNumber, u8 definition, u8 special) {
    if (!FileExists(fileNumber)) fileNumber = QsEffFallbackFile;
    QsEffMagicSlot* s = QsEffTakeSlot();
    if (s == nullptr) return 0;
    s->fileIndex = static_cast<u16>(fileNumber);
    s->definition = definition;
    s->instance = nullptr;
    s->file = nullptr;
    s->buffer = nullptr;
    s->bufferSize = 0;
    s->callback = nullptr;
    s->userData = nullptr;
    s->holdAtEnd = 0;
    s->state.store(QsSlotTaken, std::memory_order_release);
    s->releaseRequested = 0;
    s->inUse = 1;
    s->special = special & 1;
    if (QsEffMagicEff_EfxFileLoadStart(s)) return s->handle;
    QsEffReturnSlot(s);
    return 0;
}

bool QsEffMagicEff_EfxFileLoadStart(QsEffMagicSlot* s) {
    if (g_qsMagic.loadBusy != 0) {
        s->state.store(QsSlotWaiting, std::memory_order_release);
        return true;
    }
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileDesc* desc =
        fs != nullptr ? fs->Read(static_cast<u16>(g_qsLibrary.effectFileGroup), s->fileIndex, 32) : nullptr;
    if (desc == nullptr) return false;
    if (desc->size < 1) {
        desc->Release();
        return false;
    }
    g_qsMagic.loadBusy = 1;
    s->buffer = nullptr;
    s->bufferSize = 0;
    s->state.store(QsSlotReading, std::memory_order_release);
    desc->SetCallback(&QsEffLoadCompleted, s);
    // The slot's buffer fields belong to the read until the completion sets state 3.
    desc->Setup(
        [s](unsigned long size) -> void* {
            s->buffer = static_cast<u8*>(QsMalloc(size, QsAreaEffMgc));
            s->bufferSize = s->buffer != nullptr ? static_cast<u32>(size) : 0;
            return s->buffer;
        },
        [](void*, unsigned long) {}, Kivo::Platform::FormatLz4);
    return true;
}

void QsEffLoadCompleted(Kivo::Platform::FileDesc* desc, void* user) {
    auto* s = static_cast<QsEffMagicSlot*>(user);
    // A failed read leaves no bytes to build from: the slot's file stays empty.
    if ((desc->state.load() & Kivo::Platform::FileFailed) != 0) {
        QsFree(s->buffer);
        s->buffer = nullptr;
        s->bufferSize = 0;
    }
    s->state.store(QsSlotRead, std::memory_order_release);
    desc->Release();
}

QsEffFile* QsEffAdoptBuffer(u16 type, u16 fileId, u8* buffer, u64 size) {
    QsEffFile* f = QsEffNewFile(type);
    if (f == nullptr) return nullptr;
    f->fileId = fileId;
    f->flags |= QsEffFileInPlace;
    f->buffer = buffer;
    f->bufferSize = size;
    QsEffLoadFile(buffer, size);
    return f;
}

void QsEffLoadFinish(QsEffMagicSlot* s) {
    if (s->releaseRequested != 0) {
        s->releaseRequested = 0;
        QsFree(s->buffer);
        s->buffer = nullptr;
        s->bufferSize = 0;
        QsEffFreeSlot(s);
    } else if (QsEffFile* f = QsEffAdoptBuffer(1, static_cast<u16>(s->fileIndex), s->buffer, s->bufferSize);
               f != nullptr) {
        // The slot still plays (nothing), so the effect's owner goes on as it would without it.
        if (s->buffer == nullptr)
            nn::diag::LogVerbose(0, "kivo: effect file %u/%u could not be read; the effect shows nothing",
                                 g_qsLibrary.effectFileGroup, s->fileIndex);
        else if ((f->flags & QsEffFileValid) == 0)
            nn::diag::LogVerbose(0, "kivo: effect file %u/%u is damaged (not an effect file); the effect shows nothing",
                                 g_qsLibrary.effectFileGroup, s->fileIndex);
        s->file = f;
        s->buffer = nullptr;
        s->state.store(QsSlotReady, std::memory_order_release);
    } else {
        // No room for a context: the slot is ready with nothing to play.
        QsFree(s->buffer);
        s->buffer = nullptr;
        s->state.store(QsSlotReady, std::memory_order_release);
    }
    g_qsMagic.loadBusy = 0;
}

void QsEffUpdateLoads() {
    for (QsEffMagicSlot* s = g_qsMagic.activeHead; s != nullptr;) {
        QsEffMagicSlot* next = s->next;
        const u8 state = s->state.load(std::memory_order_acquire);
        if (state == QsSlotRead)
            QsEffLoadFinish(s);
        else if (state == QsSlotWaiting && g_qsMagic.loadBusy == 0)
            (void)QsEffMagicEff_EfxFileLoadStart(s);
        s = next;
    }
    ++g_qsLibrary.frame;
    QsEffFile** link = &g_qsLibrary.deferredFiles;
    while (*link != nullptr) {
        QsEffFile* f = *link;
        // Two frames after the later of its release and its last use.
        if (InUse(f)) f->releasedAt = g_qsLibrary.frame;
        if (g_qsLibrary.frame - f->releasedAt >= 2) {
            *link = f->deferredNext;
            FreeDeferred(f);
        } else {
            link = &f->deferredNext;
        }
    }
}

QsEffFile* QsEffNewFile(u16 type) {
    if (type > 6) return nullptr;
    auto* f = static_cast<QsEffFile*>(QsCalloc(sizeof(QsEffFile), QsAreaEffRam));
    if (f == nullptr) return nullptr;
    f->nodeDefs = static_cast<u8**>(QsCalloc(QsEffLayout::NodeDefCount * sizeof(u8*), QsAreaEffRam));
    f->spawnerDefs = static_cast<u8**>(QsCalloc(QsEffLayout::SpawnerDefCount * sizeof(u8*), QsAreaEffRam));
    f->elementDefs = static_cast<u8**>(QsCalloc(QsEffLayout::ElementDefCount * sizeof(u8*), QsAreaEffRam));
    if (f->nodeDefs == nullptr || f->spawnerDefs == nullptr || f->elementDefs == nullptr) {
        QsFree(f->nodeDefs);
        QsFree(f->spawnerDefs);
        QsFree(f->elementDefs);
        QsFree(f);
        return nullptr;
    }
    f->listIndex = type;
    for (QsEffSoundBankEntry& e : f->resources.banks)
        e = {0, -1};
    f->next = g_qsLibrary.fileLists[type];
    if (f->next != nullptr) f->next->prev = f;
    g_qsLibrary.fileLists[type] = f;
    g_qsCurrentFile = f;
    return f;
}

void QsEffFreeFile(QsEffFile* f) {
    if (f == nullptr || (f->flags & DeferredFlag) != 0) return;
    QsEffFile*& head = g_qsLibrary.fileLists[f->listIndex];
    if (f->prev != nullptr)
        f->prev->next = f->next;
    else if (head == f)
        head = f->next;
    if (f->next != nullptr) f->next->prev = f->prev;
    f->next = f->prev = nullptr;
    g_qsCurrentFile = f;
    for (QsEffInstance* i = g_qsLibrary.groupLists[f->listIndex]; i != nullptr;) {
        QsEffInstance* next = i->next;
        if (i->file == f) {
            QsEffUnlinkInstance(i);
            QsEffDestroyInstance(i, true);
        }
        i = next;
    }
    QsEffReleaseAllDefs();
    QsEffFreeNodeDefs();
    QsEffReleaseSpawnerTable();
    QsEffReleaseElementTable();
    f->flags |= DeferredFlag;
    f->releasedAt = g_qsLibrary.frame;
    f->deferredNext = g_qsLibrary.deferredFiles;
    g_qsLibrary.deferredFiles = f;
}

void QsEffFreeAll() {
    for (QsEffFile*& list : g_qsLibrary.fileLists)
        while (list != nullptr)
            QsEffFreeFile(list);
    for (QsEffInstance*& list : g_qsLibrary.groupLists)
        while (list != nullptr) {
            QsEffInstance* i = list;
            QsEffUnlinkInstance(i);
            QsEffDestroyInstance(i, true);
        }
    while (g_qsLibrary.deferredFiles != nullptr) {
        QsEffFile* f = g_qsLibrary.deferredFiles;
        g_qsLibrary.deferredFiles = f->deferredNext;
        FreeDeferred(f);
    }
    g_qsCurrentFile = nullptr;
    g_qsLibrary.commonFile = nullptr;
}
