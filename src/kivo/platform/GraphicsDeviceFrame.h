#pragma once
// The game device's per-frame drawing resources: the render targets of each display mode, the
// two command buffers that alternate from frame to frame, the main command list and the list
// handed to the executor, and the tables that the game's drawing code reads (texture table,
// light rows, sprite frame data).
#include <memory>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Platform {

class GraphicsDeviceFrame {
public:
    static constexpr u64 CommandBufferSize = 4u * 1024u * 1024u;
    static constexpr int CommandBufferCount = 2;
    static constexpr u32 ModeCount = 2; // 0: 1920 x 1080, 1: 1280 x 720
    static constexpr u32 TargetsPerMode = 2;

    GraphicsDeviceFrame() = default;
    GraphicsDeviceFrame(const GraphicsDeviceFrame&) = delete;
    GraphicsDeviceFrame& operator=(const GraphicsDeviceFrame&) = delete;

    // Creates the two command buffers in area 19 "GRAPHICS". False when either block is missing;
    // the frame then records nothing (every record is refused and counted).
    bool Initialize();
    // Drops buffers, render targets and the list; safe to call twice.
    void Shutdown();
    bool IsReady() const {
        return buffers[0] && buffers[0]->begin != nullptr && buffers[1] && buffers[1]->begin != nullptr;
    }

    // The back-end installs its render targets per mode and index.
    void SetRenderTarget(u32 mode, u32 index, std::shared_ptr<Ov::Graphics::Texture> target);
    // Null for a mode or index out of range, or a target not installed.
    std::shared_ptr<Ov::Graphics::Texture> GetRenderTarget(u32 mode, u32 index) const;

    // Start of a frame's recording: the other buffer, rewound, given to the main list (which
    // empties it); the list to execute is cleared.
    Ov::Graphics::CommandContext& StartCommandList();
    // End of the game's draw step: the main list's first command becomes the list to execute.
    void SubmitCommandList() { listToExecute = context.GetFirst(); }
    const u8* GetListToExecute() const { return listToExecute; }
    void ClearListToExecute() { listToExecute = nullptr; }

    u32 GetBufferIndex() const { return bufferIndex; }
    Ov::Graphics::CommandContext& GetContext() { return context; }
    Ov::Graphics::CommandContextBuffer* GetBuffer(int i) const {
        return i >= 0 && i < CommandBufferCount ? buffers[i].get() : nullptr;
    }

private:
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffers[CommandBufferCount];
    std::shared_ptr<Ov::Graphics::Texture> targets[ModeCount][TargetsPerMode];
    Ov::Graphics::CommandContext context;
    const u8* listToExecute = nullptr;
    u32 bufferIndex = 0;
};

inline GraphicsDeviceFrame g_graphicsDeviceFrame;

// The game's texture table: 234 descriptors, the map from a caller's byte index to an entry,
// and the ring of requests that the texture loader takes.
struct TextureDescriptor {
    u32 flags = 0;    // bit 0: load wanted
    u8 flagsByte = 0; // bit 1: load requested, bit 2: bind announced
    Ov::Graphics::Texture* texture = nullptr;
    i32 slot = 0;
    u8 request = 0;
};

struct TextureRequest {
    u64 zero = 0;
    u16 code = 0;
    u16 value = 0;
};

struct TextureTable {
    static constexpr u32 EntryCount = 234;
    static constexpr u32 IndexCount = 256;
    static constexpr u32 RequestCapacity = 255; // as many as the count byte can tell

    TextureDescriptor entries[EntryCount];
    u16 entryOfIndex[IndexCount] = {};
    TextureRequest requests[RequestCapacity];
    u8 requestCount = 0;
    u8 suspended = 0;
    // Requests refused since the queue was last emptied: once one is refused, the rest are too,
    // so a full queue loses its tail and never a pending request.
    u32 refusedCount = 0;
};

inline TextureTable g_textureTable;

// One light of a frame object's light table: 13 words, of which the first seven are read.
struct LightRow {
    u8 ambient[4];
    f32 intensity1;
    f32 intensity2;
    u8 diffuse[4];
    u8 specular[4];
    f32 scale;
    u32 value;
    u32 unread[6];
};
static_assert(sizeof(LightRow) == 52);

struct LightTable {
    const LightRow* rows = nullptr;
    u32 rowCount = 0;
};

} // namespace Kivo::Platform
