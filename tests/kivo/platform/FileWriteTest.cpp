#include "kivo/platform/FileWrite.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ov/io/FileManager.h"

namespace {

// A file manager over memory: paths starting with "locked/" cannot be opened for writing.
class MemoryFiles : public Ov::IO::FileManager {
public:
    class MemoryFile : public Ov::IO::File {
    public:
        MemoryFile(MemoryFiles& owner, const Ov::String& path) : File(path), owner(owner) {}
        u64 getSize() override { return 0; }
        bool read(void*, u64) override { return false; }
        void write(const void* data, u64 size) override {
            owner.contents[path.c_str()].assign(static_cast<const char*>(data), size);
        }
        void close() override { ++owner.closed; }
        MemoryFiles& owner;
    };

    MemoryFiles() { s_instance = this; }
    bool exists(const Ov::String&) override { return false; }
    bool directoryExists(const Ov::String&) override { return false; }
    void createDirectory(const Ov::String&) override {}
    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32 mode) override {
        lastMode = mode;
        if (std::string(path.c_str()).rfind("locked/", 0) == 0) return nullptr;
        return std::make_shared<MemoryFile>(*this, path);
    }

    std::map<std::string, std::string> contents;
    u32 lastMode = 0;
    int closed = 0;
};

TEST(FileWriteTest, WritesWholeFilesAndSaysWhenOneCannotBeOpened) {
    EXPECT_FALSE(Kivo::Platform::WriteTextFile("notes.txt", "no manager")) << "no file manager yet";
    MemoryFiles files;
    EXPECT_TRUE(Kivo::Platform::WriteTextFile("notes.txt", "line one\nline two\n"));
    EXPECT_EQ(files.lastMode, 2u);
    EXPECT_EQ(files.contents["notes.txt"], "line one\nline two\n");
    const unsigned char bytes[4] = {0, 1, 0xFE, 0xFF};
    EXPECT_TRUE(Kivo::Platform::WriteFile("data.bin", bytes, sizeof bytes));
    EXPECT_EQ(files.contents["data.bin"], std::string("\x00\x01\xFE\xFF", 4));
    EXPECT_EQ(files.closed, 2);

    EXPECT_FALSE(Kivo::Platform::WriteTextFile("locked/notes.txt", "never"));
    EXPECT_EQ(files.contents.count("locked/notes.txt"), 0u);
    EXPECT_FALSE(Kivo::Platform::WriteFile("data.bin", nullptr, 4)) << "no bytes to write";
    EXPECT_EQ(files.contents["data.bin"], std::string("\x00\x01\xFE\xFF", 4));
}

} // namespace
