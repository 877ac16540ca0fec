#pragma once
// The program's display settings: the text file "config.ini" bound to a fixed key table, read
// once at start-up into a value table, and the screen mode and window settings taken from it.
#include <string>

#include "common/Types.h"

namespace Ov::IO {
class FileManager;
}

namespace Kivo::Application {

enum SettingsValueType : u32 {
    SettingsValueText = 0,
    SettingsValueInteger = 1,
    SettingsValueReal = 2,
};

struct SettingsKey {
    char name[32];
    u32 type;
};

struct SettingsValue {
    char text[32];
    i32 integer;
    f32 real;
};

inline constexpr u32 SettingsEntryCount = 8;
inline constexpr const char* SettingsFileName = "config.ini";

enum ScreenMode : i32 {
    ScreenModeWindow = 0,
    ScreenModeFullScreen = 1,
    ScreenModeFullScreenVirtual = 2,
};

// The fixed keys: ScreenMode, Monitor, ScreenWidth, ScreenHeight, WindowPosX, WindowPosY,
// WindowWidth, WindowHeight.
const SettingsKey* GetSettingsKeyTable();

// The binding of one settings file to the key table and the value table.
struct SettingsFile {
    std::string path;
    const SettingsKey* keys = nullptr;
    u32 keyCount = 0;
    SettingsValue* values = nullptr;
    u32 valueCount = 0;
};

// Writes the defaults into a value table of SettingsEntryCount entries: "FullScreen", Monitor
// 1, the rest 0.
void ResetSettingsValues(SettingsValue* values);

// Scans settings text into the binding's value table (the file's bytes, not terminated).
void ScanSettingsText(SettingsFile& binding, const char* bytes, u64 size);

// Reads the binding's file into its value table: false, every value left as it was, when the
// file does not exist or is empty. The file manager is the framework's unless one is given.
bool ReadSettingsText(SettingsFile& binding);
bool ReadSettingsText(SettingsFile& binding, Ov::IO::FileManager* files, bool* existed = nullptr);

// The screen mode named by a value text, compared without case; any other text is a window.
i32 ParseScreenModeText(const char* text);
// The name a screen mode is written with; any other mode is a window.
const char* ScreenModeName(i32 mode);
// Stores at most 31 characters of `text`.
void SetSettingsText(SettingsValue& value, const char* text);
// The file's text: "name=value" and a line feed for each entry both tables hold.
std::string BuildSettingsText(const SettingsFile& binding);

class SystemInitData {
public:
    SystemInitData();
    ~SystemInitData();
    SystemInitData(const SystemInitData&) = delete;
    SystemInitData& operator=(const SystemInitData&) = delete;

    // Reads `root` + "config.ini" and takes the screen mode and the display settings from it.
    void Setup(const std::string& root, Ov::IO::FileManager* files);
    // The screen mode of the text of value entry 0.
    i32 ParseScreenMode() const;
    // Shutdown: takes the display state into the value table and writes the file, once unless
    // forced. A failed write is logged and the shutdown goes on.
    void SaveIfNeeded(bool force);
    void CollectDisplayState();
    static bool WriteFile(const SettingsFile& binding);
    // Takes the record out of the object and frees it.
    void ReleaseRecord();
    // Frees the program's object and clears its pointer.
    static void DestroyInstance();

    SettingsFile* settings = nullptr;
    u64 pair[2] = {1, 1};
    void* extra[2] = {nullptr, nullptr};
    i32 screenMode = ScreenModeFullScreen;
    // Monitor, ScreenWidth, ScreenHeight, WindowPosX, WindowPosY, WindowWidth, WindowHeight.
    i32 display[7] = {};
    u16 word = 0;
    bool loaded = false;
    bool saved = false;

    i32 Monitor() const { return display[0]; }
    i32 WindowWidth() const { return display[5]; }
    i32 WindowHeight() const { return display[6]; }
};

extern SystemInitData* g_systemInitData;

// Start-up: creates the settings record once, reads config.ini from the settings root (the
// save directory), logs what it found and hands the screen mode and window size to the host's
// window.
void SetupSystemInitData();

} // namespace Kivo::Application
