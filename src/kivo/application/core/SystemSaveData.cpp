#include "kivo/application/core/SystemSaveData.h"

#include "nn/host/HostOptions.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Kivo::Application {

static_assert(offsetof(SystemSaveData, options) == 32);
static_assert(offsetof(SystemSaveData, saveLoadMemoryA) == 596);
static_assert(offsetof(SystemSaveData, titleMenuByte) == 608);
static_assert(offsetof(SystemSaveData, lastSaveWord) == 612);
static_assert(offsetof(SystemSaveData, continueMemory) == 632);
static_assert(offsetof(SystemSaveData, saveSlot) == 640);
static_assert(offsetof(SystemSaveData, saveLoadData) == 646);
static_assert(offsetof(SystemSaveData, profile) == 1160);
static_assert(offsetof(SystemSaveData, playerName) == 1565);
static_assert(offsetof(SystemSaveData, defaultName) == 1629);
static_assert(offsetof(SystemSaveData, language) == 1693);
static_assert(offsetof(SystemSaveData, changed) == 1696);

namespace {

constexpr u8 DefaultImage[SYSTEM_OPTION_DATA::DefaultedBytes] = {
    0, 0, 1, 1, 0, 1,  1,  70, 100, 100, 100, 1, 1, 0,   0,   0,  0, 1,    1,    0,    1,    1,  1, 1, 1, 1,   50,
    0, 1, 0, 0, 0, 50, 50, 1,  1,   1,   1,   0, 0, 100, 100, 50, 0, 0x38, 0x04, 0x80, 0x07, 50, 1, 1, 0, 100, 0,
};

// The largest value of each option byte that has a range; 0 marks a byte taken as it is.
constexpr u8 MaxValue(int offset) {
    switch (offset) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 26:
    case 32:
    case 33:
    case 40:
    case 41:
    case 42:
    case 52:
        return 100; // sliders
    case 27:
    case 28:
        return 2; // three-way choices
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 31:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 43:
    case 50:
    case 51:
        return 1; // two-way choices and switches
    default:
        return 0;
    }
}

class FormWriter {
public:
    explicit FormWriter(std::vector<u8>& out) : out(out) {}
    void Bytes(const void* p, u64 n) {
        const auto* b = static_cast<const u8*>(p);
        out.insert(out.end(), b, b + n);
    }
    void U16(const u16& v) {
        out.push_back(u8(v));
        out.push_back(u8(v >> 8));
    }
    void U32(const u32& v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(u8(v >> (8 * i)));
    }

private:
    std::vector<u8>& out;
};

// Reads a form whose size has been checked: every read stays inside it.
class FormReader {
public:
    explicit FormReader(const u8* p) : p(p) {}
    void Bytes(void* dst, u64 n) {
        std::memcpy(dst, p, n);
        p += n;
    }
    void U16(u16& v) {
        v = u16(p[0] | p[1] << 8);
        p += 2;
    }
    void U32(u32& v) {
        v = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
        p += 4;
    }

private:
    const u8* p;
};

// One walk writes and reads, so the two cannot disagree on the order. `Record` is the record,
// const for writing.
template <class Record, class Io> void WalkForm(Record& d, Io& io) {
    io.Bytes(d.options.bytes, sizeof d.options.bytes);
    for (auto& word : d.options.keys.words)
        io.U32(word);
    io.Bytes(d.saveLoadMemoryA, sizeof d.saveLoadMemoryA);
    io.Bytes(d.saveLoadMemoryB, sizeof d.saveLoadMemoryB);
    io.Bytes(&d.titleMenuByte, 1);
    io.Bytes(d.pad609, sizeof d.pad609);
    io.U16(d.lastSaveWord);
    io.Bytes(&d.lastSaveByte, 1);
    io.Bytes(d.pad615, sizeof d.pad615);
    io.Bytes(d.continueMemory, sizeof d.continueMemory);
    io.U16(d.saveSlot);
    io.U16(reinterpret_cast<std::conditional_t<std::is_const_v<Record>, const u16&, u16&>>(d.saveMemoryA));
    io.U16(reinterpret_cast<std::conditional_t<std::is_const_v<Record>, const u16&, u16&>>(d.saveMemoryB));
    io.Bytes(d.saveLoadData, sizeof d.saveLoadData);
    io.Bytes(&d.pad1159, 1);
    io.Bytes(d.profile, sizeof d.profile);
    io.Bytes(d.playerName, sizeof d.playerName);
    io.Bytes(d.defaultName, sizeof d.defaultName);
    io.Bytes(&d.language, 1);
    io.Bytes(d.pad1694, sizeof d.pad1694);
    io.Bytes(&d.changed, 1);
}

void CopyName(char (&dst)[SystemSaveData::NameSize], const char* src) {
    std::memset(dst, 0, sizeof dst);
    if (src != nullptr) std::strncpy(dst, src, sizeof dst - 1);
}

} // namespace

void SYSTEM_OPTION_DATA::SetDefault(int language, bool confirmBackSwapped) {
    std::memcpy(bytes, DefaultImage, sizeof DefaultImage);
    bytes[VoiceSetting] = language == 0 || language == 5 || language == 6 || language == 7 ? 0 : 1;
    // The button glyph lists that a set flag word asks to rebuild come with the glyph records.
    keys.SetDefaultWords(confirmBackSwapped);
    std::memset(bytes + DefaultedBytes, 0, ClearedEnd - DefaultedBytes);
}

void SYSTEM_OPTION_DATA::Reset(int language, bool confirmBackSwapped) {
    keys.words[0] = 0;
    SetDefault(language, confirmBackSwapped);
}

void SYSTEM_OPTION_DATA::ClampToRanges() {
    for (int i = 0; i < DefaultedBytes; ++i)
        if (const u8 max = MaxValue(i); max != 0 && bytes[i] > max) bytes[i] = max;
}

void SystemSaveData::Initialize(int currentLanguage, bool confirmBackSwapped) {
    options.SetDefault(currentLanguage, confirmBackSwapped);
    std::memset(saveLoadMemoryA, 0, sizeof saveLoadMemoryA);
    std::memset(saveLoadMemoryB, 0, sizeof saveLoadMemoryB);
    saveMemoryA = saveMemoryB = -1;
    std::memset(saveLoadData, 0, sizeof saveLoadData);
    InitSystemProfile(currentLanguage, nullptr);
    changed = 0;
}

void SystemSaveData::ResetSystemData(int currentLanguage, bool confirmBackSwapped) {
    options.SetDefault(currentLanguage, confirmBackSwapped);
    lastSaveWord = 255;
    std::memset(saveLoadMemoryA, 0, sizeof saveLoadMemoryA);
    lastSaveByte = 0;
    std::memset(continueMemory, 0, sizeof continueMemory);
    std::memset(saveLoadData, 0, sizeof saveLoadData);
    saveSlot = 0;
    saveMemoryA = saveMemoryB = -1;
    char name[NameSize];
    std::memcpy(name, defaultName, sizeof name);
    name[NameSize - 1] = 0;
    InitSystemProfile(currentLanguage, name[0] != 0 ? name : nullptr);
}

void SystemSaveData::InitSystemProfile(int currentLanguage, const char* defaultPlayerName) {
    std::memset(profile, 0, sizeof profile);
    std::memset(playerName, 0, sizeof playerName);
    std::memset(defaultName, 0, sizeof defaultName);
    language = u8(currentLanguage);
    if (defaultPlayerName == nullptr) return;
    CopyName(defaultName, defaultPlayerName);
    CopyName(playerName, defaultPlayerName);
}

std::vector<u8> SystemSaveData::WriteSaveForm() const {
    std::vector<u8> out;
    out.reserve(SaveFormSize);
    FormWriter w(out);
    w.U32(Version);
    WalkForm(*this, w);
    return out;
}

bool SystemSaveData::ReadSaveForm(const u8* data, u64 size, const char* fileName, int currentLanguage,
                                  bool confirmBackSwapped) {
    if (data == nullptr) size = 0;
    const u32 version = size >= 4 ? u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24 : 0;
    if (size != SaveFormSize || version != Version) {
        nn::host::LogVerbose(0,
                             "kivo: %s: system save of %llu bytes, version %#x, expected %u bytes, version %#x; "
                             "the settings start from their defaults",
                             fileName, static_cast<unsigned long long>(size), version, SaveFormSize, Version);
        ResetSystemData(currentLanguage, confirmBackSwapped);
        return false;
    }
    FormReader r(data + 4);
    WalkForm(*this, r);
    options.ClampToRanges();
    // Decide and cancel always have a button.
    KeyAssignment& k = options.keys;
    if (k.words[KeyAssignment::FirstPadMaskWord] == 0 || k.words[KeyAssignment::FirstPadMaskWord + 1] == 0) {
        const KeyAssignment d = KeyAssignment::Defaults(confirmBackSwapped);
        k.words[KeyAssignment::FirstPadMaskWord] = d.words[KeyAssignment::FirstPadMaskWord];
        k.words[KeyAssignment::FirstPadMaskWord + 1] = d.words[KeyAssignment::FirstPadMaskWord + 1];
    }
    playerName[NameSize - 1] = 0;
    defaultName[NameSize - 1] = 0;
    if (language > 7) language = u8(currentLanguage);
    return true;
}

} // namespace Kivo::Application
