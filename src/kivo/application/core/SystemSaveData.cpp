#include "kivo/application/core/SystemSaveData.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kivo/application/core/DisplayModeRequest.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/text/NameTextEncoding.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/SaveDataBase.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"

namespace Kivo::Application {

static_assert(offsetof(SystemSaveData, options) == 32);
static_assert(offsetof(SystemSaveData, systemFlags) == 596);
static_assert(offsetof(SystemSaveData, lastSaveWord) == 612);
static_assert(offsetof(SystemSaveData, settingsField) == 615);
static_assert(offsetof(SystemSaveData, continueMemory) == 632);
static_assert(offsetof(SystemSaveData, saveSlot) == 640);
static_assert(offsetof(SystemSaveData, saveLoadData) == 646);
static_assert(offsetof(SystemSaveData, profile) == 1160);
static_assert(offsetof(SystemSaveData, playerName) == 1565);
static_assert(offsetof(SystemSaveData, nameRecord) == 1629);
static_assert(offsetof(SystemSaveData, language) == 1693);
static_assert(offsetof(SystemSaveData, dirty) == 1696);
static_assert(sizeof(SystemSaveData) == 1704);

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

// The option bytes in stored order with the first format version that stores them.
struct OptionRun {
    int first, end;
    u32 since;
};
constexpr OptionRun OptionRuns[] = {
    {0, 7, 0},
    {7, 13, 0x01000002},
    {13, 21, 0x01000003},
    {21, 26, 0x01000004},
    {26, 28, 0x01000005},
    {28, 40, 0x01000006},
    {40, 42, 0x01000008},
    {42, 48, 0x01000010},
    {48, 49, 0x01000011},
    {49, 50, 0x01000015},
    {50, 51, 0x01000016},
    {51, 52, 0x01000018},
    {52, 53, 0x01000020},
    {53, 54, 0x01000021},
    {54, 310, 0x01000022},
};

// A field is taken only when the block holds all of it; otherwise it keeps its value.
void Take(SaveReadCursor& in, void* out, u64 n) {
    if (in.Remaining() >= n)
        in.Read(out, n);
    else
        in.Skip(n);
}
void TakeU16(SaveReadCursor& in, u16& v) {
    if (in.Remaining() >= 2)
        v = in.U16();
    else
        in.Skip(2);
}

void CopyName(char (&dst)[SystemSaveData::NameSize], const char* src) {
    std::memset(dst, 0, sizeof dst);
    if (src != nullptr) std::strncpy(dst, src, sizeof dst - 1);
}

} // namespace

void SYSTEM_OPTION_DATA::SetDefault(int language, bool confirmBackSwapped) {
    std::memcpy(bytes, DefaultImage, sizeof DefaultImage);
    bytes[VoiceSetting] = language == 0 || language == 5 || language == 6 || language == 7 ? 0 : 1;
    keys.Reset(confirmBackSwapped);
    std::memset(bytes + DefaultedBytes, 0, ClearedEnd - DefaultedBytes);
}

void SYSTEM_OPTION_DATA::Reset(int language, bool confirmBackSwapped) {
    keys.words[0] = 0;
    SetDefault(language, confirmBackSwapped);
}

bool SYSTEM_OPTION_DATA::Equals(const SYSTEM_OPTION_DATA& other) const {
    return std::memcmp(bytes, other.bytes, 44) == 0 && windowHeight() == other.windowHeight() &&
           windowWidth() == other.windowWidth() && std::memcmp(bytes + 48, other.bytes + 48, 6) == 0;
}

bool ConfirmAndBackExchanged() {
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    return framework != nullptr && framework->AreConfirmAndBackExchanged();
}

void SYSTEM_OPTION_DATA::ClampToRanges() {
    for (int i = 0; i < DefaultedBytes; ++i)
        if (const u8 max = MaxValue(i); max != 0 && bytes[i] > max) bytes[i] = max;
}

void SystemSaveData::Initialize(int currentLanguage, bool confirmBackSwapped) {
    options.Reset(currentLanguage, confirmBackSwapped);
    std::memset(systemFlags, 0, 12);
    saveMemoryA = saveMemoryB = -1;
    std::memset(saveLoadData, 0, sizeof saveLoadData);
    InitSystemProfile(currentLanguage, nullptr);
    dirty = 0;
}

void SystemSaveData::ResetSystemData(int currentLanguage, bool confirmBackSwapped) {
    options.SetDefault(currentLanguage, confirmBackSwapped);
    lastSaveWord = 255;
    std::memset(systemFlags, 0, 8);
    lastSaveByte = 0;
    continueMemory = 0;
    std::memset(saveLoadData, 0, sizeof saveLoadData);
    saveSlot = 0;
    saveMemoryA = saveMemoryB = -1;
    char name[NameSize];
    std::memcpy(name, nameRecord, sizeof name);
    name[NameSize - 1] = 0;
    InitSystemProfile(currentLanguage, name[0] != 0 ? name : nullptr);
}

void SystemSaveData::InitSystemProfile(int currentLanguage, const char* defaultPlayerName) {
    std::memset(profile, 0, sizeof profile);
    std::memset(playerName, 0, sizeof playerName);
    std::memset(nameRecord, 0, sizeof nameRecord);
    language = u8(currentLanguage);
    if (defaultPlayerName == nullptr) return;
    CopyName(nameRecord, defaultPlayerName);
    CopyName(playerName, defaultPlayerName);
}

void SystemSaveData::Write(u32, SaveWriteStream& out) const {
    out.Write(options.bytes, 44);
    out.U16(options.windowHeight());
    out.U16(options.windowWidth());
    out.Write(options.bytes + 48, 6);
    out.Write(options.bytes + SYSTEM_OPTION_DATA::DefaultedBytes,
              SYSTEM_OPTION_DATA::ClearedEnd - SYSTEM_OPTION_DATA::DefaultedBytes);
    options.keys.Write(out);
    out.U32(KEY_ASSIGN_DATA::Marker);
    out.U32(KEY_ASSIGN_DATA::Marker);
    out.Write(systemFlags, sizeof systemFlags);
    out.U16(lastSaveWord);
    out.U8(lastSaveByte);
    out.Write(settingsField, sizeof settingsField);
    out.U32(u32(continueMemory));
    out.U32(u32(continueMemory >> 32));
    out.U16(u16(saveMemoryA));
    out.U16(u16(saveMemoryB));
    out.U16(saveSlot);
    out.Write(saveLoadData, sizeof saveLoadData);
    out.U32(KEY_ASSIGN_DATA::Marker);
    out.Write(profile, sizeof profile);
    out.Write(nameRecord, sizeof nameRecord);
    out.U8(language);
}

u32 SystemSaveData::Read(u32 version, SaveReadCursor& in, int currentLanguage, bool confirmBackSwapped) {
    options.SetDefault(currentLanguage, confirmBackSwapped);
    for (const OptionRun& run : OptionRuns)
        if (version >= run.since) Take(in, options.bytes + run.first, u64(run.end - run.first));
    options.keys.Read(version, in, confirmBackSwapped);
    in.Skip(4);
    if (version < OldestKeptVersion) options.SetDefault(currentLanguage, confirmBackSwapped);

    const u32 last = ReadProfile(version, in, currentLanguage);

    options.ClampToRanges();
    nameRecord[NameSize - 1] = 0;
    if (language > 7) language = u8(currentLanguage);
    RefreshLeaderName(currentLanguage);
    ApplyOptionsToHost();
    return last;
}

// Each block from the version that first stored it, in stored order; a version without a block
// has none of the later ones either, and they take their defaults.
u32 SystemSaveData::ReadProfile(u32 version, SaveReadCursor& in, int currentLanguage) {
    u32 last = 0;
    if (version < ProfileSince) {
        std::memset(systemFlags, 0, sizeof systemFlags);
    } else {
        in.Skip(4);
        Take(in, systemFlags, sizeof systemFlags);
        last = ProfileSince;
    }
    if (version < SettingsSince) {
        lastSaveWord = 255;
        lastSaveByte = 0;
        std::memset(settingsField, 0, sizeof settingsField);
    } else {
        TakeU16(in, lastSaveWord);
        Take(in, &lastSaveByte, 1);
        Take(in, settingsField, sizeof settingsField);
        last = SettingsSince;
    }
    if (version < MemorySince) {
        continueMemory = 0;
        saveSlot = 0;
        saveMemoryA = saveMemoryB = -1;
        std::memset(saveLoadData, 0, sizeof saveLoadData);
    } else {
        if (version < ContinueSince) {
            continueMemory = 0;
        } else if (in.Remaining() >= 8) {
            const u32 low = in.U32();
            continueMemory = u64(in.U32()) << 32 | low;
        } else {
            in.Skip(8);
        }
        // Stored as the two memories, then the slot.
        TakeU16(in, reinterpret_cast<u16&>(saveMemoryA));
        TakeU16(in, reinterpret_cast<u16&>(saveMemoryB));
        TakeU16(in, saveSlot);
        Take(in, saveLoadData, 1 + 256);
        if (version < SecondListSince)
            std::memset(saveLoadData + 257, 0, 256);
        else
            Take(in, saveLoadData + 257, 256);
        last = MemorySince;
    }
    if (version < NameSince) {
        InitSystemProfile(currentLanguage, DefaultPlayerName());
        return last;
    }
    in.Skip(4);
    Take(in, profile, sizeof profile);
    u8& notice = profile[sizeof profile - 1];
    notice = notice != 0 ? 1 : 0;
    if (version >= NameRecordSince) {
        Take(in, nameRecord, sizeof nameRecord);
        if (version >= LanguageSince) Take(in, &language, 1);
    }
    nameRecord[NameSize - 1] = 0;
    // A stored name is text the panes show: it ends at its first byte that is not UTF-8.
    const std::string stored(nameRecord);
    const std::string kept = EncodeUtf32ToUtf8(DecodeUtf8ToUtf32(stored));
    if (kept.size() < stored.size()) {
        nn::diag::LogVerbose(0, "kivo: the stored name ends at byte %zu of %zu (not UTF-8 past it)", kept.size(),
                             stored.size());
        std::memset(nameRecord, 0, sizeof nameRecord);
        std::memcpy(nameRecord, kept.data(), std::min(kept.size(), sizeof nameRecord - 1));
    }
    return NameSince;
}

const char* SystemSaveData::DefaultPlayerName() {
    const DataRow row = g_battleDataManager.Table(DefaultNameTableWord).Row(DefaultNameRow);
    if (!row.valid()) return nullptr;
    const char* label = row.Label(0);
    if (label == nullptr) return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(label, false) : label;
}

void SystemSaveData::FillDefaultPlayerName() {
    if (nameRecord[0] != 0) return;
    const char* name = DefaultPlayerName();
    if (name == nullptr) return;
    CopyName(nameRecord, name);
    CopyName(playerName, name);
}

void SystemSaveData::ApplyOptionsToHost() const {
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    if (framework == nullptr) return;
    framework->SetOptionScales(f32(options.bytes[SYSTEM_OPTION_DATA::ScaleA]) / 100.0f,
                               f32(options.bytes[SYSTEM_OPTION_DATA::ScaleB]) / 100.0f);
    framework->SetOptionSwitch(options.bytes[SYSTEM_OPTION_DATA::SwitchByte] == 1);
}

void SystemSaveData::RefreshLeaderName(int currentLanguage) {
    if (language == currentLanguage) {
        std::memcpy(playerName, nameRecord, sizeof playerName);
    } else {
        std::memset(playerName, 0, sizeof playerName);
        if (const char* name = DefaultPlayerName()) CopyName(playerName, name);
    }
    playerName[NameSize - 1] = 0;
}

namespace {

constexpr int TierOpenBit = 101, TierDoneBit = 102;
constexpr u32 TierIdsAt = 4, TierIdCapacity = 100, TierNoticeGivenAt = 404;

void PutU16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

i32 TierId(const u8* profile, u32 i) {
    i32 v = 0;
    std::memcpy(&v, profile + TierIdsAt + 4 * i, 4);
    return v;
}

} // namespace

bool SystemSaveData::AddTierProgress(const DataTable& tiers, int id) {
    const i32 rows = tiers.present() && tiers.Count() > 0 ? tiers.Count() : 0;
    if (rows > 0 && Tier() > rows - 1) PutU16(profile, u16(rows - 1));
    if (TierIdCount() > TierIdCapacity - 1) PutU16(profile + 2, u16(TierIdCapacity - 1));
    if (!SystemFlag(TierOpenBit) || SystemFlag(TierDoneBit)) return false;
    const u16 count = TierIdCount();
    for (u32 i = 0; i < count; ++i)
        if (TierId(profile, i) == id) return false;
    std::memcpy(profile + TierIdsAt + 4 * count, &id, 4);
    PutU16(profile + 2, u16(count + 1));
    const DataRow row = tiers.Row(Tier());
    if (rows == 0 || !row.valid() || count + 1 < row.U16(0)) return false;
    SetSystemFlag(TierDoneBit, true);
    profile[TierNoticeGivenAt] = 0;
    PutU16(profile, u16(std::min(i32(Tier()) + 1, rows - 1)));
    std::memset(profile + 2, 0, 2 + 4 * TierIdCapacity);
    return true;
}

void SystemSaveData::ApplyDisplayOptions() const {
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr) return;
    DisplayModeRequest request;
    request.mode = options.bytes[SYSTEM_OPTION_DATA::DisplayMode];
    request.monitor = options.bytes[SYSTEM_OPTION_DATA::MonitorIndex] + 1;
    request.width = options.windowWidth();
    request.height = options.windowHeight();
    request.Apply(*g);
    g->SetVSync(options.bytes[SYSTEM_OPTION_DATA::SwitchByte] == 1);
}

bool SystemSaveData::ReadImage(const u8* image, u64 size, const char* fileName, int currentLanguage,
                               bool confirmBackSwapped) {
    namespace SaveImage = Kivo::Framework::SaveImage;
    ResetSystemData(currentLanguage, confirmBackSwapped);
    const u32 version =
        image != nullptr && size >= 4 ? u32(image[0] | image[1] << 8 | image[2] << 16) | u32(image[3]) << 24 : 0;
    bool damaged = false;
    const SaveImage::Block block = SaveImage::Find(image, size, BlockId, &damaged);
    if (block.payload == nullptr) {
        // Nothing was read: the listeners keep what they were last told.
        nn::diag::LogVerbose(
            0, "kivo: %s: system save of %llu bytes, version %#x: %s; the settings start from their defaults", fileName,
            static_cast<unsigned long long>(size), version, damaged ? "damaged save" : "no settings block");
        return false;
    }
    bool read = false;
    if (version > Version) {
        nn::diag::LogVerbose(0, "kivo: %s: system save of version %#x is newer; the settings start from their defaults",
                             fileName, version);
    } else {
        SaveReadCursor in(block.payload, block.length >= 4 ? block.length - 4 : 0);
        const u32 last = Read(version, in, currentLanguage, confirmBackSwapped);
        if (version < Version)
            nn::diag::LogVerbose(1,
                                 "kivo: %s: system save of version %#x%s; the parts it does not store keep their "
                                 "defaults (its profile parts end with those of version %#x)",
                                 fileName, version, version < OldestKeptVersion ? ", options from the defaults" : "",
                                 last);
        read = true;
    }
    NotifyChanged();
    return read;
}

} // namespace Kivo::Application
