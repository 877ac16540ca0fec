#include "kivo/application/core/SystemInitData.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kivo/application/core/GameLaunch.h"
#include "nn/diag/Log.h"
#include "nn/vi/Vi.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/io/FileManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

SystemInitData* g_systemInitData = nullptr;

namespace {

constexpr const char* SourceFile = "Application/System/SystemInitData";
constexpr u32 KeyLimit = 255;
constexpr u32 ValueLimit = 31;

const SettingsKey g_keys[SettingsEntryCount] = {
    {"ScreenMode", SettingsValueText},    {"Monitor", SettingsValueInteger},
    {"ScreenWidth", SettingsValueInteger}, {"ScreenHeight", SettingsValueInteger},
    {"WindowPosX", SettingsValueInteger},  {"WindowPosY", SettingsValueInteger},
    {"WindowWidth", SettingsValueInteger}, {"WindowHeight", SettingsValueInteger},
};

SettingsValue g_values[SettingsEntryCount];

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
}

// The first entry whose name begins with the key (an empty key matches the first entry).
int MatchKey(const SettingsFile& binding, const char* key, u32 length) {
    const u32 n = binding.keyCount < binding.valueCount ? binding.keyCount : binding.valueCount;
    for (u32 i = 0; i < n; ++i) {
        const char* name = binding.keys[i].name;
        u32 k = 0;
        while (k < length && k < sizeof binding.keys[i].name && Lower(name[k]) == Lower(key[k]) && name[k] != 0)
            ++k;
        if (k == length) return static_cast<int>(i);
    }
    return -1;
}

void ConvertValue(SettingsValue& v) {
    if (std::strchr(v.text, '.') != nullptr)
        v.real = std::strtof(v.text, nullptr);
    else {
        // Saturated: a long digit run must not wrap into another setting.
        const long long n = std::strtoll(v.text, nullptr, 10);
        v.integer = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<i32>(n);
    }
}

} // namespace

const SettingsKey* GetSettingsKeyTable() {
    return g_keys;
}

void ResetSettingsValues(SettingsValue* values) {
    for (u32 i = 0; i < SettingsEntryCount; ++i)
        values[i] = {};
    std::strncpy(values[0].text, "FullScreen", ValueLimit);
    values[1].integer = 1;
}

void ScanSettingsText(SettingsFile& binding, const char* bytes, u64 size) {
    if (binding.keys == nullptr || binding.values == nullptr || bytes == nullptr) return;
    int state = 0;
    int key = -1;
    u32 length = 0;
    u64 i = 0;
    while (i < size) {
        const char c = bytes[i];
        switch (state) {
        case 0: {
            if (c == '/' && i + 1 < size && bytes[i + 1] == '/') {
                state = 3;
                break;
            }
            // A line feed does not end a key: a blank line joins the next line's key.
            u32 n = 0;
            while (n < KeyLimit && i + n < size && bytes[i + n] != ' ' && bytes[i + n] != '=')
                ++n;
            key = MatchKey(binding, bytes + i, n);
            state = key >= 0 ? 1 : 3;
            i += n;
            continue;
        }
        case 1:
            if (c == '=') {
                length = 0;
                state = 2;
            }
            break;
        case 2: {
            SettingsValue& v = binding.values[key];
            if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
                ConvertValue(v);
                state = c == '\n' ? 0 : 3;
            } else if (length < ValueLimit) {
                v.text[length++] = c;
                v.text[length] = 0;
            }
            break;
        }
        default:
            if (c == '\n') state = 0;
            break;
        }
        ++i;
    }
}

bool ReadSettingsText(SettingsFile& binding) {
    return ReadSettingsText(binding, Ov::IO::FileManager::GetInstance());
}

bool ReadSettingsText(SettingsFile& binding, Ov::IO::FileManager* files, bool* existed) {
    if (existed != nullptr) *existed = false;
    const Ov::String path{std::string_view(binding.path)};
    if (files == nullptr || !files->exists(path)) return false;
    if (existed != nullptr) *existed = true;
    std::vector<unsigned char> text;
    if (!files->ReadAll(path, text, false) || text.empty()) return false;
    ScanSettingsText(binding, reinterpret_cast<const char*>(text.data()), text.size());
    return true;
}

i32 ParseScreenModeText(const char* text) {
    if (text == nullptr) return ScreenModeWindow;
    if (EqualNoCase(text, "Window")) return ScreenModeWindow;
    if (EqualNoCase(text, "FullScreen")) return ScreenModeFullScreen;
    if (EqualNoCase(text, "FullScreenVirtual")) return ScreenModeFullScreenVirtual;
    return ScreenModeWindow;
}

const char* ScreenModeName(i32 mode) {
    switch (mode) {
    case ScreenModeFullScreen: return "FullScreen";
    case ScreenModeFullScreenVirtual: return "FullScreenVirtual";
    default: return "Window";
    }
}

void SetSettingsText(SettingsValue& value, const char* text) {
    std::strncpy(value.text, text != nullptr ? text : "", ValueLimit);
    value.text[ValueLimit] = 0;
}

std::string BuildSettingsText(const SettingsFile& binding) {
    std::string text;
    if (binding.keys == nullptr || binding.values == nullptr) return text;
    const u32 n = binding.keyCount < binding.valueCount ? binding.keyCount : binding.valueCount;
    for (u32 i = 0; i < n; ++i) {
        const SettingsKey& key = binding.keys[i];
        const SettingsValue& v = binding.values[i];
        text.append(key.name, strnlen(key.name, sizeof key.name));
        text += '=';
        switch (key.type) {
        case SettingsValueText: text.append(v.text, strnlen(v.text, sizeof v.text)); break;
        case SettingsValueInteger: text += std::to_string(v.integer); break;
        case SettingsValueReal: text += std::to_string(v.real); break;
        default: break;
        }
        text += '\n';
    }
    return text;
}

SystemInitData::SystemInitData() {
    void* memory = Ov::Memory::Allocate(sizeof(SettingsFile), 8, Ov::Memory::MS_SAVELOAD, SourceFile, 148);
    if (memory != nullptr) {
        settings = ::new (memory) SettingsFile();
        settings->keys = g_keys;
        settings->keyCount = SettingsEntryCount;
        settings->values = g_values;
        settings->valueCount = SettingsEntryCount;
    }
    ResetSettingsValues(g_values);
}

SystemInitData::~SystemInitData() {
    ReleaseRecord();
}

void SystemInitData::ReleaseRecord() {
    SettingsFile* record = settings;
    settings = nullptr;
    if (record == nullptr) return;
    record->~SettingsFile();
    Ov::Memory::Free(record);
}

void SystemInitData::CollectDisplayState() {
    if (settings == nullptr || settings->valueCount < SettingsEntryCount) return;
    SettingsValue* v = settings->values;
    // Without a graphics manager the console's answers: a window on monitor 0, no sizes.
    i32 mode = ScreenModeWindow, monitor = 0;
    i32 words[6] = {};
    if (Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance()) {
        g->RefreshDisplayState();
        mode = g->GetScreenMode();
        monitor = g->GetMonitorIndex();
        std::copy(g->displayWords, g->displayWords + 6, words);
    }
    SetSettingsText(v[0], ScreenModeName(mode));
    v[1].integer = monitor < 0 ? 1 : monitor + 1;
    for (u32 i = 0; i < 6; ++i)
        v[i + 2].integer = words[i];
}

bool SystemInitData::WriteFile(const SettingsFile& binding) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    return files != nullptr && files->WriteText(Ov::String{std::string_view(binding.path)}, BuildSettingsText(binding));
}

void SystemInitData::SaveIfNeeded(bool force) {
    if (settings == nullptr || (saved && !force)) return;
    if (const Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance())
        settings->path = files->userDataDirectory + SettingsFileName;
    CollectDisplayState();
    if (WriteFile(*settings))
        nn::diag::LogVerbose(1, "settings: %s written (screen mode %s)", settings->path.c_str(), settings->values[0].text);
    else
        nn::diag::LogVerbose(0, "settings: %s could not be written", settings->path.c_str());
    saved = true;
}

void SystemInitData::DestroyInstance() {
    if (g_systemInitData == nullptr) return;
    g_systemInitData->~SystemInitData();
    Ov::Memory::Free(g_systemInitData);
    g_systemInitData = nullptr;
}

i32 SystemInitData::ParseScreenMode() const {
    return settings != nullptr ? ParseScreenModeText(settings->values[0].text) : ScreenModeFullScreen;
}

void SystemInitData::Setup(const std::string& root, Ov::IO::FileManager* files) {
    if (settings == nullptr) return;
    settings->path = root + SettingsFileName;
    bool existed = false;
    const bool read = ReadSettingsText(*settings, files, &existed);
    extra[0] = extra[1] = nullptr;
    screenMode = ParseScreenMode();
    for (u32 i = 0; i < 7; ++i)
        display[i] = settings->values[i + 1].integer;
    loaded = read;
    if (!read)
        nn::diag::LogVerbose(1, "settings: %s, defaults (screen mode %d)",
                             existed ? "config.ini is empty" : "no config.ini", static_cast<int>(screenMode));
    else
        nn::diag::LogVerbose(1, "settings: config.ini read: screen mode %d, window %dx%d", static_cast<int>(screenMode),
                             static_cast<int>(WindowWidth()), static_cast<int>(WindowHeight()));
}

void SetupSystemInitData() {
    if (g_systemInitData == nullptr) {
        void* memory = Ov::Memory::Allocate(sizeof(SystemInitData), 8, Ov::Memory::MS_SAVELOAD, SourceFile, 133);
        if (memory == nullptr) return;
        g_systemInitData = ::new (memory) SystemInitData();
    }
    SystemInitData& s = *g_systemInitData;
    // The settings are written back where they were read.
    if (Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance()) files->userDataDirectory = GetSettingsRoot();
    s.Setup(GetSettingsRoot(), Ov::IO::FileManager::GetInstance());
    // A window run takes the settings; a headless one only logged them.
    if (s.loaded) (void)nn::vi::host::ApplyWindowSettings(s.screenMode, s.WindowWidth(), s.WindowHeight());
}


} // namespace Kivo::Application
