#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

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
        void write(const void*, u64) override {}
        void close() override {}
        const std::string* text;
    };

    bool exists(const Ov::String& path) override { return files.count(std::string(path.view())) != 0; }
    bool directoryExists(const Ov::String&) override { return false; }
    void createDirectory(const Ov::String&) override {}
    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32) override {
        auto it = files.find(std::string(path.view()));
        return std::make_shared<MemoryFile>(path, it != files.end() ? &it->second : nullptr);
    }

    std::map<std::string, std::string> files;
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
