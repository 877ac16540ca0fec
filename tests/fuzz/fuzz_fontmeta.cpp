// ".fontmeta" files through the base font loader's reading: a file of the input's bytes behind
// the whole-file stream buffer, then the parser. Damaged counts must not allocate past the
// input or read beyond it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ov/graphics/Font.h"
#include "ov/io/FileInputStreamBuffer.h"
#include "ov/io/FileManager.h"

namespace {

class MemoryFile : public Ov::IO::File {
public:
    MemoryFile(const uint8_t* data, size_t size) : File("fuzz.fontmeta"), data(data), size(size) {}
    u64 getSize() override { return size; }
    bool read(void* buffer, u64 n) override {
        if (n > size) return false;
        if (n != 0) std::memcpy(buffer, data, n);
        return true;
    }
    void write(const void*, u64) override {}
    void close() override {}

private:
    const uint8_t* data;
    size_t size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ov::IO::FileInputStreamBuffer buffer(std::make_shared<MemoryFile>(data, size));
    std::istream in(&buffer);
    Ov::Graphics::FontMeta meta;
    (void)Ov::Graphics::ReadFontMeta(in, meta);
    // Every glyph record came from the input.
    if (meta.glyphs.size() * 40 > size) __builtin_trap();
    return 0;
}
