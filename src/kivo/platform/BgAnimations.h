#pragma once
// The animations of a loaded map: animated parts, which step through the frames of a tile sheet
// (event-triggered parts play once backwards), and colour animations, which recolour a mesh's
// vertices a range at a time.
#include <memory>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Platform {

class BgResourceProxy;

class BgTexAnime {
public:
    static constexpr u32 TileWidth = 64;
    static constexpr u32 TileHeight = 32;
    static constexpr u32 QuadSize = 6 * 36;

    struct TileRect {
        f32 sheetX, sheetY, width, height, targetX, targetY;
    };
    using StepFunction = void (BgTexAnime::*)();

    BgTexAnime() = default;
    BgTexAnime(const BgTexAnime&) = delete;
    BgTexAnime& operator=(const BgTexAnime&) = delete;
    virtual ~BgTexAnime() = default;

    // `partRecord` lies in the map block with room for its tile list (checked by the proxy);
    // `sheetRecordIn` has `sheetSize` bytes up to the block's end. A second initialisation is
    // ignored.
    void Init(BgResourceProxy* owner, const u8* sheetRecordIn, u64 sheetSize, const u8* partRecordIn,
              std::shared_ptr<Ov::Graphics::Texture> partTextureIn, const f32 colourIn[4],
              std::shared_ptr<Ov::Graphics::Texture> setB, std::shared_ptr<Ov::Graphics::Texture> setC,
              std::shared_ptr<Ov::Graphics::Texture> setD, std::shared_ptr<Ov::Graphics::Texture> setD2);

    u16 Id() const;
    u16 FirstFrame() const;
    u16 LastFrame() const;
    u16 TileCount() const;

    // One frame of the running step function.
    void Step();
    // Plays from the first frame forwards after the start delay, or from the last backwards.
    void Trigger(bool reverse);
    // 4 an id-0 part stepping; else 0 stepping forwards, 1 backwards, 2 waiting, 3 stopped.
    int GetPartState() const;
    // The tile rectangles and both quad sets for the current frame, over a part texture and a
    // sheet of these widths and heights in pixels.
    void RebuildTiles(u32 partWidth, u32 partHeight, u32 sheetWidth, u32 sheetHeight);

    std::vector<TileRect> tileRects;
    std::vector<u8> sheetQuads;
    std::vector<u8> targetQuads;
    int frame = 0;
    const u8* partRecord = nullptr;
    StepFunction step = nullptr;
    int counter = 0;
    int repeats = 0;
    bool dirty = false;
    BgResourceProxy* proxy = nullptr;
    const u8* sheetRecord = nullptr;
    std::shared_ptr<Ov::Graphics::Texture> partTexture;
    std::shared_ptr<Ov::Graphics::Texture> sheet;
    std::shared_ptr<Ov::Graphics::Texture> sheetWork;
    f32 colour[4] = {};
    f32 colour2[4] = {};
    std::shared_ptr<Ov::Graphics::Texture> maskTexture;
    std::shared_ptr<Ov::Graphics::Texture> secondTexture;
    std::shared_ptr<Ov::Graphics::Texture> secondSheet;
    std::shared_ptr<Ov::Graphics::Texture> secondSheetWork;
    bool initialised = false;

private:
    void ForwardWait();
    void ForwardStep();
    void BackwardWait();
    void BackwardStep();
    u16 Delay() const;
    u16 RepeatCount() const;
    u16 FramesPerStep() const;
};

// Over the parts of `parts` with record id `id`: 3 when none; a part waiting (2) or an id-0 part
// stepping (4) answers at once; else 0 (forwards) wins over 1 (backwards), and 1 over 3.
int GetPartsState(const std::vector<std::unique_ptr<BgTexAnime>>& parts, int id);

class BgColorMimeAnime {
public:
    BgColorMimeAnime() = default;
    BgColorMimeAnime(const BgColorMimeAnime&) = delete;
    BgColorMimeAnime& operator=(const BgColorMimeAnime&) = delete;
    virtual ~BgColorMimeAnime() = default;

    // `stopsIn`: the colour stop table (stops per vertex less one at 8, stops at 12, output
    // colours at 20, offsets from the table); `vertices`: the mesh's vertex data (colour at 24
    // of each `stride`-byte vertex). Every output colour becomes the blend of stops 0 and 1 by
    // `weightIn`.
    void SetUp(u8* stopsIn, u8* vertices, u32 count, u32 stride, f32 weightIn);
    // Restarts the recolouring towards the blend of stops 0 and 1 by `weightIn`.
    void Reset(f32 weightIn);
    // One frame: the next range of output colours, or (once the duration has passed) the
    // output colours written into the vertices.
    void Update();
    // The vertex's animated output colour.
    u32 Output(u32 vertex) const;

    u8* stops = nullptr;
    u8* target = nullptr;
    u32 vertexCount = 0;
    u32 stride = 36;
    f32 weight = 0.0f;
    int stopA = 0;
    int stopB = 1;
    int frame = 0;
    int duration = 30;
    u32 cursor = 0;
    u32 perFrame = 1;
    bool active = false;

private:
    u32 Stop(u32 vertex, int k) const;
};

// RGBA8 blend from `a` to `b` by `t` (0 to 1), channel by channel.
u32 BgLerpColour(u32 a, u32 b, f32 t);

} // namespace Kivo::Platform
