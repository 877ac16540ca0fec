#include "kivo/application/menu/NameInputDictionary.h"

#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"
#include "ov/akw/AkwPackage.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::NameInputDictionary {

namespace {

constexpr u32 ReadFlags = 0x20;

// The checker reads its blocks in place: the package stays until Release.
char* g_package = nullptr;

struct Read {
    char* data = nullptr;
    u64 allocated = 0;
    u64 received = 0;
};

void* Allocate(u64 size, void* user) {
    auto* r = static_cast<Read*>(user);
    if (size == 0 || size >= 0x7FFFFFFF) return nullptr;
    r->data = static_cast<char*>(Ov::Memory::Allocate(size, 16, Ov::Memory::MS_MENU, __FILE__, __LINE__));
    r->allocated = r->data != nullptr ? size : 0;
    return r->data;
}

void Receive(void* data, u64 size, void* user) {
    auto* r = static_cast<Read*>(user);
    if (data == r->data && size <= r->allocated) r->received = size;
}

} // namespace

int Load() {
    Ov::AKW::Kesto::KestoAKWManager* checker = Ov::AKW::Kesto::KestoAKWManager::GetInstance();
    if (checker == nullptr || g_package != nullptr) return 0;
    Read r;
    const bool ok = Kivo::Platform::ReadGameFile({u16(FileId), u16(FileIndex), ReadFlags, Kivo::Platform::FormatZip},
                                                 Allocate, Receive, &r);
    if (!ok || r.received == 0) {
        Ov::Memory::Free(r.data);
        nn::diag::LogVerbose(1, "menu: no banned-word package %u/%u; names are not checked", FileId, FileIndex);
        return 0;
    }
    g_package = r.data;
    const Ov::AKW::AkwPackageResult result = Ov::AKW::RegisterAkwPackage(*checker, g_package, r.received);
    if (!result.recognised)
        nn::diag::LogVerbose(1, "menu: %u/%u is not a banned-word package; names are not checked", FileId, FileIndex);
    else
        nn::diag::LogVerbose(1, "menu: banned words: %d dictionary blocks (%d skipped), %d lists", result.registered,
                             result.skipped, checker->GetListCount());
    return result.registered;
}

void Release() {
    if (Ov::AKW::Kesto::KestoAKWManager* checker = Ov::AKW::Kesto::KestoAKWManager::GetInstance()) checker->Clear();
    Ov::Memory::Free(g_package);
    g_package = nullptr;
}

} // namespace Kivo::Application::NameInputDictionary
