#pragma once
// The title screen's shared data: the title data file (2500/0) with the character-creation
// tables and five sound banks used by the title windows. One object at a time, published in a
// global pointer while the title lives.
#include "common/Types.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Application::Title {

class TitleCommon {
public:
    static constexpr u16 FileId = 2500;
    static constexpr u16 FileIndex = 0;
    static constexpr int BankCount = 5;
    static constexpr u32 HeaderSize = 52;

    struct Table {
        const u8* rows = nullptr;
        u32 count = 0;
        u32 stride = 0;
        const u8* Row(u32 i) const { return i < count ? rows + static_cast<u64>(i) * stride : nullptr; }
    };

    // Creates the object, publishes it and starts reading the file. Null when memory is out.
    static TitleCommon* Create();
    static TitleCommon* Get();
    // Unloads the banks, frees the data and the object; nothing without an object.
    static void Release();

    void Load();
    // The read has ended, done or failed (a failed read ends too).
    bool IsLoadEnded() const;
    // Gives the ended request back; the data stays.
    void ReleaseRequest();
    // Registers the five banks from the data; with no (or a damaged) file no bank is registered
    // and every id stays -1.
    void LoadSoundBanks();
    // False when a bank would not unload (its id and the data stay).
    bool UnloadSoundBanks();
    // A loaded-bank id or a bank slot; waits (bounded) until the driver lets it go.
    static bool UnloadBankSync(i32 bank, bool force);
    void PlayBankSe(int index) const;

    bool HasData() const { return data != nullptr; }
    // The character-creation question rows (at least 57 bytes each) and the unit templates;
    // empty when the table lies outside the file.
    Table Questions() const;
    Table Templates() const;
    // The first template whose 16-bit kind at byte 2 is 1, or null.
    const u8* HeroTemplate() const;

    u8* data = nullptr;
    u64 size = 0;
    Kivo::Platform::FileDesc* request = nullptr;
    i32 bankIds[BankCount] = {-1, -1, -1, -1, -1};

private:
    Table TableAt(u32 headerOffset, u32 minStride) const;
    u32 Word(u64 at) const;
};

} // namespace Kivo::Application::Title
