// The game flag work's readers, the full record and the battle menus' short form. The first
// byte picks the form, the next four are the save version. A read that fails must leave the
// record as it was; one that succeeds must write and read back unchanged in the newest layout.
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"

using namespace Kivo::Application;

namespace {

constexpr u32 Newest = GameImageVersions::Current;

// Every byte set, padding included, so that a field the reader forgets shows in the compare.
std::unique_ptr<GAME_FLAG_WORK> Filled() {
    auto work = std::make_unique<GAME_FLAG_WORK>();
    std::memset(static_cast<void*>(work.get()), 0xA5, sizeof *work);
    return work;
}

bool Same(const GAME_FLAG_WORK& a, const GAME_FLAG_WORK& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 5) return 0;
    const bool shortForm = (data[0] & 1) != 0;
    u32 version;
    std::memcpy(&version, data + 1, 4);
    data += 5;
    size -= 5;

    static const std::unique_ptr<GAME_FLAG_WORK> untouched = Filled();
    static const std::unique_ptr<GAME_FLAG_WORK> work = Filled();
    static const std::unique_ptr<GAME_FLAG_WORK> again = Filled();
    std::memcpy(static_cast<void*>(work.get()), untouched.get(), sizeof *work);

    SaveReadCursor in(data, size);
    const bool ok = shortForm ? work->ReadShort(version, in) : work->Read(version, in);
    if (!ok) {
        if (!in.failed || !Same(*work, *untouched)) __builtin_trap();
        return 0;
    }
    if (in.failed) __builtin_trap();

    static std::vector<u8> buffer(GAME_FLAG_WORK::StreamSize + 64);
    SaveWriteStream out(buffer.data(), buffer.size());
    if (shortForm)
        work->WriteShort(out);
    else
        work->Write(Newest, out);
    const u64 written = GetSaveStreamSize(out);
    if (out.failed || written != (shortForm ? GAME_FLAG_WORK::ShortStreamSize : GAME_FLAG_WORK::StreamSize))
        __builtin_trap();
    std::memcpy(static_cast<void*>(again.get()), work.get(), sizeof *again);
    SaveReadCursor back(buffer.data(), written);
    if (!(shortForm ? again->ReadShort(Newest, back) : again->Read(Newest, back)) || back.Remaining() != 0 ||
        !Same(*again, *work))
        __builtin_trap();
    return 0;
}
