#include "kivo/application/encyclopedia/PicturePanel.h"

#include <algorithm>

#include "kivo/application/draw/DrawHelpers.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/worldmap/WorldmapObject.h"
#include "kivo/platform/FileCache.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application::HadrelReport {

namespace {

u16 U16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
i16 I16(const u8* p) { return static_cast<i16>(U16(p)); }

u32 Language() { return static_cast<u32>(std::clamp(GetLanguage(), 0, 7)); }

// Pictures made for the full screen (resource kind 2) are sampled at four times the layout size.
void DrawPicture(Ov::Graphics::CommandContext& c, const MenuDynamicTexture& holder, f32 x, f32 y, u32 colour, f32 scale) {
    BindWorldmapTexture(c, &holder, 0);
    c.SetColor(colour);
    const bool full = GetSlotKind(&holder) == 2;
    c.AddQuad(0, x, y, 0.0f, 480.0f * scale, 270.0f * scale, 0.0f, 0.0f, full ? 1920.0f : 480.0f, full ? 1080.0f : 270.0f);
}

} // namespace

PicturePanel::~PicturePanel() {
    Reset();
}

void PicturePanel::Reset() {
    pictureHolder.Release();
    fadingHolder.Release();
    sheetHolder.Release();
    group = 0;
    picture = nextPicture = fadingPicture = 0;
    ready = 0;
    spriteData = nullptr;
    spriteSize = 0;
}

void PicturePanel::Setup(const HRTable& groups, const u8* data, u64 dataSize, u8* sheet, u64 sheetSize) {
    table = groups;
    spriteData = data;
    spriteSize = data != nullptr ? dataSize : 0;
    sheetHolder.Release();
    if (sheet != nullptr && !sheetHolder.SetData(sheet, sheetSize, "hr_panel_sprites", -1))
        nn::diag::LogVerbose(1, "kivo: encyclopedia: the picture panels' sprite sheet holds no picture");
    std::fill(std::begin(groupFirst), std::end(groupFirst), 0u);
    std::fill(std::begin(groupSizes), std::end(groupSizes), u16{0});
    const u32 n = table.RowCount();
    for (u32 r = 1; r < n; ++r) {
        const u8* row = table.Row(r, RowBytes);
        if (row == nullptr) break;
        const u16 id = U16(row);
        if (id == 0 || id >= MaxGroups) continue;
        // A group is its first row and the rows right after it.
        if (groupSizes[id] == 0) groupFirst[id] = r;
        if (groupFirst[id] + groupSizes[id] == r) ++groupSizes[id];
    }
}

const u8* PicturePanel::GroupRow(u32 i) const {
    if (!HasGroup() || i >= groupSizes[group]) return nullptr;
    return table.Row(groupFirst[group] + i, RowBytes);
}

void PicturePanel::Select(u32 g, bool crossFade) {
    group = g;
    frame = -1;
    remaining = 0;
    if (crossFade && pictureHolder.texture) {
        fadingPicture = picture;
        fadingHolder = pictureHolder;
    } else {
        fadingPicture = 0;
    }
    picture = nextPicture = 0;
    pictureHolder.Release();
    ready = 0;
    if (HasGroup())
        for (SpriteSlot& s : sprites) s.active = 0;
}

void PicturePanel::StartRow() {
    const u32 size = groupSizes[group];
    frame = frame + 1 >= static_cast<i32>(size) ? 0 : frame + 1;
    const u8* row = GroupRow(static_cast<u32>(frame));
    if (row == nullptr) return;
    remaining = I16(row + 22);
    const u32 language = Language();
    if (U16(row + 2) != 0) {
        picture = U16(row + 2) + language;
        nextPicture = 0;
        pictureHolder.Release();
    }
    // The next different picture of the sequence is read ahead.
    nextPicture = 0;
    if (size >= 2)
        for (u32 k = 1; k < size; ++k) {
            const u8* other = GroupRow((static_cast<u32>(frame) + k) % size);
            if (other == nullptr || U16(other + 2) == 0) continue;
            const u32 p = U16(other + 2) + language;
            if (p == picture) continue;
            nextPicture = p;
            break;
        }
    for (int i = 0; i < 3; ++i) {
        const u8* at = row + 4 + 6 * i;
        const i16 motion = I16(at + 4);
        if (motion < 1) continue;
        SpriteSlot& s = sprites[i];
        s.x = I16(at);
        s.y = I16(at + 2);
        s.motion = static_cast<u16>(motion);
        s.active = motion >= 2 ? 1 : 0;
        s.anim = UnitSpriteAnim{};
        s.anim.SetData(spriteData, spriteSize);
        (void)s.anim.SetMotion(static_cast<u8>(motion - 1), 0, true);
        s.colour[0] = s.colour[1] = 255;
        s.anim.flags = static_cast<u16>((s.anim.flags | UnitSpriteAnim::FlagCellChanged) & ~UnitSpriteAnim::FlagPaused);
    }
}

void PicturePanel::Update(Platform::CacheSlot& slot) {
    if (!HasGroup()) return;
    if (remaining <= 0) StartRow();
    if (picture != 0) {
        ready = slot.Request(PictureFile, static_cast<u16>(picture), 1) != nullptr ? 1 : 0;
        // The row waits for its picture.
        if (ready == 0) return;
    } else {
        ready = 1;
    }
    if (nextPicture != 0) (void)slot.Request(PictureFile, static_cast<u16>(nextPicture), 1);
    for (SpriteSlot& s : sprites)
        if (s.active != 0) s.anim.Restart();
    --remaining;
}

void PicturePanel::Draw(Ov::Graphics::CommandContext& c, Platform::CacheSlot& slot, f32 x, f32 y, u32 colour, f32 scale) {
    if (!HasGroup()) return;
    if (fadingPicture != 0) {
        if ((colour >> 24) == 0xFF || !fadingHolder.texture) {
            fadingPicture = 0;
            fadingHolder.Release();
        } else {
            DrawPicture(c, fadingHolder, x, y, colour ^ 0xFF000000u, scale);
        }
    }
    if (ready == 0) return;
    if (picture != 0) {
        void* buffer = slot.Request(PictureFile, static_cast<u16>(picture), 1);
        if (buffer != nullptr && !pictureHolder.texture &&
            !pictureHolder.SetData(buffer, slot.CapacityOf(buffer), "hr_panel_picture", static_cast<i32>(picture)))
            nn::diag::LogVerbose(1, "kivo: encyclopedia: picture 700/%u holds no picture", picture);
        if (pictureHolder.texture) DrawPicture(c, pictureHolder, x, y, colour, scale);
    }
    if (!sheetHolder.texture) return;
    BindWorldmapTexture(c, &sheetHolder, 0);
    c.SetColor(colour);
    for (const SpriteSlot& s : sprites) {
        if (s.active == 0) continue;
        Sprite sprite;
        sprite.frameData = spriteData;
        sprite.frameDataSize = static_cast<u32>(std::min<u64>(spriteSize, 0xFFFFFFFFu));
        sprite.flags = Sprite::Visible;
        sprite.currentFrame = s.anim.cell;
        (void)DrawSpriteFrame(sprite, c, 0.0f, 0.0f, x + static_cast<f32>(s.x) * scale, y + static_cast<f32>(s.y) * scale,
                              scale, 1.0f);
    }
}

} // namespace Kivo::Application::HadrelReport
