// Picture data of any content: the block decompression into a bounded destination (in one or
// two segments) and a dynamic texture built from the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/texture/PictureData.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"
#include "support/PlainGraphicsManager.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Kivo::Platform::GraphicsDevice device(1280, 720);
    Kivo::Platform::g_graphicsDevice = &device;
    static kivo::test::PlainGraphicsManager graphics; // the textures come from it
    if (size < 2) return 0;
    const u8 mode = data[0];
    const u8* body = data + 1;
    const size_t length = size - 1;

    if ((mode & 1) == 0) {
        // Destination just big enough for some blocks and too small for others; a guard after it.
        const u64 capacity = (static_cast<u64>(mode) << 6) + 1;
        std::vector<u8> out(capacity + 16, 0xA5);
        const size_t split = length / 2;
        const PictureDecodeResult r =
            (mode & 2) != 0 ? DecompressPicture(out.data(), capacity, body, split, body + split, length - split)
                            : DecompressPicture(out.data(), capacity, body, length);
        if (r.written > capacity) __builtin_trap();
        for (u64 i = capacity; i < out.size(); ++i)
            if (out[i] != 0xA5) __builtin_trap();
        return 0;
    }
    // SetData may change the bytes it is given; they stay alive as long as the holder.
    std::vector<u8> copy(body, body + length);
    MenuDynamicTexture holder;
    (void)holder.SetData(copy.data(), copy.size(), "fuzz", mode);
    u8* colors = nullptr;
    u32 bytes = 0;
    // Each palette the list walk kept lies inside the picture, and its load copies exactly
    // its bytes into the frame's memory.
    static auto frame = Ov::Graphics::CreateCommandContextBuffer(0, 1 << 20);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(frame);
    frame->Rewind();
    for (u32 i = 0; i < holder.palettes.size() + 1; ++i) {
        const bool listed = holder.GetPalette(i, colors, bytes);
        if (listed) {
            const u8* end = copy.data() + copy.size();
            if (colors < copy.data() || colors + bytes > end) __builtin_trap();
        }
        const u64 used = frame->GetUsedSize();
        const bool loaded = holder.LoadClut(context, i);
        if (!listed && loaded) __builtin_trap();
        if (loaded && (frame->GetUsedSize() - used < bytes || std::memcmp(frame->begin + used, colors, bytes) != 0))
            __builtin_trap();
    }
    holder.Release();
    return 0;
}
