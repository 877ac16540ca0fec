#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivo/application/core/DisplayModeRequest.h"
#include "kivo/application/core/SystemInitData.h"
#include "ov/io/FileManager.h"

using namespace Kivo::Application;

namespace {

// Files held in memory under their paths.
class MemoryFiles : public Ov::IO::FileManager {
public:
    struct MemoryFile : Ov::IO::File {
        MemoryFile(const Ov::String& p, const std::string* bytes) : File(p), text(bytes) {}
        u64 getSize() override { return text != nullptr ? text->size() : 0; }
        bool read(void* buffer, u64 size) override {
            if (text == nullptr || size > text->size()) return false;
            // An empty file has no buffer to copy into.
            if (size != 0) std::memcpy(buffer, text->data(), size);
            return true;
        }
        void write(const void* data, u64 size) override {
            if (owner != nullptr) {
                ++owner->writes;
                if (!owner->refuseWrites) owner->files[std::string(path.view())].assign(static_cast<const char*>(data), size);
            }
        }
        void close() override {}
        const std::string* text;
        MemoryFiles* owner = nullptr;
    };

    bool exists(const Ov::String& path) override { return files.count(std::string(path.view())) != 0; }
    bool directoryExists(const Ov::String&) override { return false; }
    void createDirectory(const Ov::String&) override {}
    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32) override {
        auto it = files.find(std::string(path.view()));
        auto file = std::make_shared<MemoryFile>(path, it != files.end() ? &it->second : nullptr);
        file->owner = this;
        return file;
    }

    std::map<std::string, std::string> files;
    int writes = 0;
    bool refuseWrites = false;
};

// The program's file manager for the shutdown's write, the previous one back afterwards.
class PublishedFiles : public MemoryFiles {
public:
    PublishedFiles() : previous(s_instance) { s_instance = this; }
    ~PublishedFiles() override { s_instance = previous; }

private:
    FileManager* previous;
};

struct Scanned {
    SystemInitData data;
    MemoryFiles files;
    const SettingsValue& value(int i) const { return data.settings->values[i]; }
};

void ReadText(Scanned& s, const std::string& text) {
    s.files.files["root/config.ini"] = text;
    s.data.Setup("root/", &s.files);
}

} // namespace

TEST(SystemInitDataTest, SettingsFileEdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        int entry;             // the entry checked
        const char* valueText; // its text
        i32 integer;           // its integer value
        f32 real;              // its real value
        i32 screenMode;
    };
    const std::string forty(40, '7');
    const Case cases[] = {
        {"keys and the mode text compare without case", "SCREENMODE=window\n", 0, "window", 0, 0.0f, 0},
        {"the first key that begins with a short key", "Screen=1\n", 0, "1", 1, 0.0f, 0},
        {"values are cut at 31 characters", "WindowPosX=" + forty + "\n", 4, "7777777777777777777777777777777",
         2147483647, 0.0f, 1},
        {"a real leaves the integer alone", "ScreenWidth=1280.0\n", 2, "1280.0", 0, 1280.0f, 1},
        {"a comment line changes nothing", "//Monitor=3\n", 1, "", 1, 0.0f, 1},
        {"a blank line joins the next key", "\nMonitor=3\n", 1, "", 1, 0.0f, 1},
        {"a last line without a line feed keeps its text only", "Monitor=2", 1, "2", 1, 0.0f, 1},
        {"an empty key matches the first entry", "=5\n", 0, "5", 5, 0.0f, 0},
        {"text after the value is ignored", "Monitor=4 // second\nScreenMode=FullScreenVirtual\r\n", 1, "4", 4, 0.0f,
         2},
        {"an unknown key is skipped", "Colour=3\nWindowHeight=720\n", 7, "720", 720, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned s;
        ReadText(s, c.text);
        EXPECT_TRUE(s.data.loaded);
        EXPECT_STREQ(s.value(c.entry).text, c.valueText);
        EXPECT_EQ(s.value(c.entry).integer, c.integer);
        EXPECT_EQ(s.value(c.entry).real, c.real);
        EXPECT_EQ(s.data.screenMode, c.screenMode);
        if (c.entry == 0) continue;
        EXPECT_EQ(s.data.display[c.entry - 1], c.integer);
    }
}

TEST(SystemInitDataTest, NoFileOrAnEmptyFileKeepsTheDefaults) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "empty file" : "no file");
        Scanned s;
        if (present) s.files.files["root/config.ini"] = "";
        s.data.Setup("root/", &s.files);
        EXPECT_FALSE(s.data.loaded);
        EXPECT_EQ(s.data.screenMode, ScreenModeFullScreen);
        EXPECT_STREQ(s.value(0).text, "FullScreen");
        EXPECT_EQ(s.data.Monitor(), 1);
        EXPECT_EQ(s.data.settings->path, "root/config.ini");
    }
}

TEST(SystemInitDataTest, WindowSettingsOfAWholeFile) {
    Scanned s;
    ReadText(s, "// display\nScreenMode=Window\nWindowWidth=1280\nWindowHeight=720\n");
    EXPECT_EQ(s.data.screenMode, ScreenModeWindow);
    EXPECT_EQ(s.data.WindowWidth(), 1280);
    EXPECT_EQ(s.data.WindowHeight(), 720);
    EXPECT_EQ(ParseScreenModeText("fullscreen"), ScreenModeFullScreen);
    EXPECT_EQ(ParseScreenModeText("FULLSCREENVIRTUAL"), ScreenModeFullScreenVirtual);
    EXPECT_EQ(ParseScreenModeText("Borderless"), ScreenModeWindow);
}

TEST(SystemInitDataTest, ShutdownWritesTheDisplayStateOnceUnlessForced) {
    PublishedFiles files;
    files.userDataDirectory = "user/";
    SystemInitData data;
    // No graphics manager here: the console's window on monitor 0 with no sizes.
    data.SaveIfNeeded(false);
    EXPECT_EQ(data.settings->path, "user/config.ini");
    EXPECT_EQ(files.files["user/config.ini"], "ScreenMode=Window\nMonitor=1\nScreenWidth=0\nScreenHeight=0\n"
                                              "WindowPosX=0\nWindowPosY=0\nWindowWidth=0\nWindowHeight=0\n");
    EXPECT_TRUE(data.saved);
    data.SaveIfNeeded(false);
    EXPECT_EQ(files.writes, 1);
    data.SaveIfNeeded(true);
    EXPECT_EQ(files.writes, 2);

    // A refused write is only logged: the object counts as saved and nothing else changes.
    SystemInitData refused;
    files.refuseWrites = true;
    files.files.clear();
    refused.SaveIfNeeded(false);
    EXPECT_TRUE(refused.saved);
    EXPECT_TRUE(files.files.empty());
}

TEST(SystemInitDataTest, TextsModesAndValueTypesAsWritten) {
    for (const auto& [mode, name] : std::vector<std::pair<i32, std::string>>{
             {0, "Window"}, {1, "FullScreen"}, {2, "FullScreenVirtual"}, {3, "Window"}, {-1, "Window"}})
        EXPECT_EQ(ScreenModeName(mode), name) << mode;

    SettingsValue v{};
    SetSettingsText(v, std::string(40, 'x').c_str());
    EXPECT_EQ(std::string(v.text), std::string(31, 'x'));

    // Each type in its own form; only the entries both tables hold.
    const SettingsKey keys[3] = {{"Name", SettingsValueText}, {"Count", SettingsValueInteger}, {"Scale", SettingsValueReal}};
    SettingsValue values[3] = {};
    SetSettingsText(values[0], "abc");
    values[1].integer = -12;
    values[2].real = 1.5f;
    SettingsFile binding;
    binding.keys = keys;
    binding.keyCount = 3;
    binding.values = values;
    binding.valueCount = 3;
    EXPECT_EQ(BuildSettingsText(binding), "Name=abc\nCount=-12\nScale=1.500000\n");
    binding.valueCount = 2;
    EXPECT_EQ(BuildSettingsText(binding), "Name=abc\nCount=-12\n");

    // What is written reads back the same.
    PublishedFiles files;
    SystemInitData data;
    SetSettingsText(data.settings->values[0], "FullScreenVirtual");
    data.settings->values[6].integer = 1280;
    files.files["r/config.ini"] = BuildSettingsText(*data.settings);
    SystemInitData back;
    back.Setup("r/", &files);
    EXPECT_EQ(back.screenMode, ScreenModeFullScreenVirtual);
    EXPECT_EQ(back.WindowWidth(), 1280);
}

TEST(DisplayModeRequestTest, TheRequestIsFittedToTheMonitorsOffer) {
    using Ov::Graphics::DisplaySize;
    const std::vector<DisplaySize> list{{1280, 720}, {1920, 1080}};
    struct Case {
        const char* name;
        DisplayModeRequest q;
        DisplayOffer offer;
        int monitor, width, height;
    };
    const Case cases[] = {
        {"a small window grows to the minimum", {0, 1, 640, 360}, {1, {}, false, {}, 1920, 1080}, 0, 800, 450},
        {"no stored width takes the current one", {0, 1, 0, 500}, {1, {}, false, {}, 1024, 600}, 0, 1024, 500},
        {"a narrow current width still meets the minimum", {0, 1, 0, 0}, {1, {}, false, {}, 700, 400}, 0, 800, 450},
        {"full screen takes the listed size", {1, 2, 1280, 720}, {2, list, false, {}, 0, 0}, 1, 1280, 720},
        {"an unlisted size takes the last pair", {1, 1, 1600, 900}, {1, list, false, {}, 0, 0}, 0, 1920, 1080},
        {"an empty list keeps the size", {1, 1, 1600, 900}, {1, {}, false, {}, 0, 0}, 0, 1600, 900},
        {"virtual takes the native size", {2, 0, 1600, 900}, {1, {}, true, {2560, 1440}, 0, 0}, 0, 2560, 1440},
        {"virtual without one keeps the size", {2, 0, 1600, 900}, {1, {}, false, {}, 0, 0}, 0, 1600, 900},
        {"a monitor past the count is the first", {3, 3, 10, 20}, {2, {}, false, {}, 0, 0}, 0, 10, 20},
    };
    for (const Case& c : cases) {
        Ov::Graphics::DisplayModeRecord r;
        ASSERT_TRUE(FitDisplayMode(c.q, c.offer, &r)) << c.name;
        EXPECT_EQ(r.mode, c.q.mode) << c.name;
        EXPECT_EQ(r.monitor, c.monitor) << c.name;
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.height, c.height) << c.name;
    }
    Ov::Graphics::DisplayModeRecord untouched;
    untouched.width = 7;
    EXPECT_FALSE(FitDisplayMode({0, 1, 640, 360}, {0, {}, false, {}, 0, 0}, &untouched));
    EXPECT_EQ(untouched.width, 7);
}
