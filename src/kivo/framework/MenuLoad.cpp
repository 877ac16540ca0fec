#include "kivo/framework/MenuLoad.h"

#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/FileSystem.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {
constexpr const char* SourceFile = "Framework/Menu/MenuLoad";
constexpr u32 ReadFlags = 32;
} // namespace

MenuLoad::~MenuLoad() {
    // A load dropped while reading cancels nothing the read thread still writes into: the
    // request is only given back once it has ended.
    if (request != nullptr) {
        request->Wait();
        request->SetCallback(nullptr, nullptr);
        request->Release();
    }
    if (buffer != nullptr) Ov::Memory::Free(buffer);
}

bool MenuLoad::Start(int fileId, int index) {
    using Kivo::Platform::g_fileSystem;
    if (request != nullptr || g_fileSystem == nullptr || fileId < 0 || fileId > 0xFFFF || index < 0 || index > 0xFFFF)
        return false;
    Kivo::Platform::FileDesc* desc = g_fileSystem->Read(static_cast<u16>(fileId), static_cast<u16>(index), ReadFlags);
    if (desc == nullptr) return false;
    if (desc->file == nullptr || desc->size <= 0) {
        desc->Release();
        return false;
    }
    void* dst = Ov::Memory::Allocate(static_cast<u64>(desc->size), 16, Ov::Memory::MS_MENU, SourceFile, 61);
    if (dst == nullptr) {
        desc->Release();
        return false;
    }
    request = desc;
    buffer = dst;
    size = static_cast<u32>(desc->size);
    state = StateLoading;
    desc->SetCallback(&MenuLoad::OnRequestDone, this);
    desc->Start(dst);
    return true;
}

void MenuLoad::OnRequestDone(Kivo::Platform::FileDesc* desc, void* self) {
    auto* load = static_cast<MenuLoad*>(self);
    if (load == nullptr || load->request != desc) return;
    const bool failed = (desc->state.load() & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0;
    if (failed && load->buffer != nullptr) {
        Ov::Memory::Free(load->buffer);
        load->buffer = nullptr;
        load->size = 0;
    }
    const int result = failed ? -1 : 0;
    if (load->completion != nullptr) load->completion(load, result);
    if (load->target != nullptr)
        load->target->Send(MenuLoadFinishedMsg, reinterpret_cast<u64>(load),
                           static_cast<u64>(static_cast<i64>(result)));
    desc->Release();
    load->Clear();
}

void MenuLoad::Clear() {
    request = nullptr;
    buffer = nullptr;
    size = 0;
    state = StateIdle;
}

} // namespace Kivo::Framework
