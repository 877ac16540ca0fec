#include "kivo/application/title/TitleCommon.h"

#include <cstring>
#include <new>

#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Application::Title {

namespace {

constexpr const char* SourceTag = "Kivo/Application/Title/Common/Common";
constexpr u32 ReadFlags = 32;
constexpr u32 QuestionMinStride = 57;
// Waits for a bank the driver keeps busy are bounded (about two seconds each), so a driver that
// never lets go cannot hold the title forever.
constexpr int UnloadPolls = 125;

TitleCommon* g_titleCommon = nullptr;

} // namespace

TitleCommon* TitleCommon::Create() {
    if (g_titleCommon != nullptr) return g_titleCommon;
    void* block = Ov::Memory::Allocate(sizeof(TitleCommon), 16, Ov::Memory::MS_EFFMGC, SourceTag, 95);
    if (block == nullptr) return nullptr;
    g_titleCommon = ::new (block) TitleCommon();
    g_titleCommon->Load();
    return g_titleCommon;
}

TitleCommon* TitleCommon::Get() {
    return g_titleCommon;
}

void TitleCommon::Load() {
    using Kivo::Platform::g_fileSystem;
    request = g_fileSystem != nullptr ? g_fileSystem->Read(FileId, FileIndex, ReadFlags) : nullptr;
    if (request == nullptr) {
        nn::diag::LogVerbose(0, "title: title data %u/%u cannot be requested", FileId, FileIndex);
        return;
    }
    request->Setup(
        [this](unsigned long bytes) -> void* {
            data = static_cast<u8*>(Ov::Memory::Allocate(bytes, 16, Ov::Memory::MS_EFFMGC, SourceTag, 286));
            size = data != nullptr ? bytes : 0;
            return data;
        },
        [](void*, unsigned long) {}, Kivo::Platform::FormatZip);
}

bool TitleCommon::IsLoadEnded() const {
    return request == nullptr || (request->state.load() & Kivo::Platform::FileEnded) != 0;
}

void TitleCommon::ReleaseRequest() {
    if (request == nullptr) return;
    const u32 state = request->state.load();
    const bool failed =
        (state & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0 || request->decodeFailed != 0;
    request->Release();
    request = nullptr;
    if (failed && data != nullptr) {
        // A failed read leaves no trustworthy bytes.
        Ov::Memory::Free(data);
        data = nullptr;
        size = 0;
    }
    if (failed || data == nullptr)
        nn::diag::LogVerbose(0, "title: title data %u/%u could not be read", FileId, FileIndex);
}

u32 TitleCommon::Word(u64 at) const {
    if (data == nullptr || at + 4 > size) return 0;
    u32 v;
    std::memcpy(&v, data + at, 4);
    return v;
}

TitleCommon::Table TitleCommon::TableAt(u32 headerOffset, u32 minStride) const {
    Table t;
    if (data == nullptr || size < HeaderSize) return t;
    const u64 at = Word(headerOffset);
    if (at == 0 || at + 16 > size) return t;
    const u32 count = Word(at);
    const u64 first = at + Word(at + 8);
    const u32 stride = Word(at + 12);
    if (count == 0 || stride < minStride || first > size || static_cast<u64>(count) * stride > size - first) return t;
    t.rows = data + first;
    t.count = count;
    t.stride = stride;
    return t;
}

TitleCommon::Table TitleCommon::Questions() const {
    return TableAt(8, QuestionMinStride);
}

TitleCommon::Table TitleCommon::Templates() const {
    return TableAt(28, 4);
}

const u8* TitleCommon::HeroTemplate() const {
    const Table t = Templates();
    for (u32 i = 0; i < t.count; ++i) {
        const u8* row = t.Row(i);
        if (row[2] == 1 && row[3] == 0) return row;
    }
    return nullptr;
}

void TitleCommon::LoadSoundBanks() {
    for (i32& id : bankIds)
        id = -1;
    if (data == nullptr || size < HeaderSize) {
        nn::diag::LogVerbose(0, "title: no title data %u/%u: no title sound banks", FileId, FileIndex);
        return;
    }
    for (int i = 0; i < BankCount; ++i) {
        const u64 at = Word(32 + 4 * static_cast<u64>(i));
        // A bank starts with its "sabf" header; anything else is not handed to the driver.
        // The driver reads the bank to the size its header gives: that must lie in the file too.
        const u64 bankSize = at != 0 && at + 16 <= size ? Word(at + 12) : 0;
        if (at == 0 || at + 16 > size || std::memcmp(data + at, "sabf", 4) != 0 || bankSize < 16 ||
            bankSize > size - at) {
            nn::diag::LogVerbose(0, "title: title data %u/%u: sound bank %d absent", FileId, FileIndex, i);
            continue;
        }
        bankIds[i] = Kivo::Framework::LoadSoundBank(data + at, 32, -1);
    }
}

bool TitleCommon::UnloadBankSync(i32 bank, bool force) {
    if (bank < 0) return true;
    int polls = 0;
    while (!Kivo::Framework::IsSoundBankUnloaded(bank) && polls++ < UnloadPolls)
        Ov::Threading::Sleep(16);
    polls = 0;
    while (!Kivo::Framework::UnloadSoundBank(bank, force)) {
        if (polls++ >= UnloadPolls) {
            nn::diag::LogVerbose(0, "title: sound bank %d would not unload", bank);
            return false;
        }
        Ov::Threading::Sleep(8);
    }
    return true;
}

bool TitleCommon::UnloadSoundBanks() {
    bool all = true;
    for (i32& id : bankIds) {
        // A bank the driver would not let go keeps its id: it still reads the data.
        if (id >= 0 && !UnloadBankSync(id, true)) {
            all = false;
            continue;
        }
        id = -1;
    }
    return all;
}

void TitleCommon::PlayBankSe(int index) const {
    if (index < 0 || index >= BankCount || bankIds[index] < 0) return;
    (void)Kivo::Framework::PlaySe(bankIds[index], 0, true, 1.0f);
}

void TitleCommon::Release() {
    TitleCommon* common = g_titleCommon;
    if (common == nullptr) return;
    if (common->request != nullptr) {
        // The read thread may still be filling the data.
        common->request->Wait();
        common->ReleaseRequest();
    }
    // Data a bank still holds is left allocated rather than freed under the driver.
    if (common->UnloadSoundBanks() && common->data != nullptr) Ov::Memory::Free(common->data);
    common->~TitleCommon();
    Ov::Memory::Free(common);
    g_titleCommon = nullptr;
}

} // namespace Kivo::Application::Title
