#pragma once
// Base points: the overview's area icons standing on the map (near and far icons crossfading
// with the zoom, a highlight for one drawn frame, an animated mark in state 3) and the area
// map's flat icons with their shadows.
#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapObject.h"

namespace Kivo::Application {

// The 12-byte point records: {i16 index, u16 icon, f32 x, f32 z (or y for minimap records)},
// read and written in place in the loaded tables.
struct PointRecordView {
    u8* bytes = nullptr;
    i16 Index() const;
    void SetIndex(i16 index) const;
    u16 Icon() const;
    f32 X() const;
    f32 Z() const;
};
inline constexpr u32 PointRecordSize = 12;
inline constexpr u16 HomePointIcon = 0x7FFF;

class BasePointObject : public WorldmapSpriteObject {
public:
    BasePointObject(MenuDynamicTexture* texture, u8* record) : WorldmapSpriteObject(texture), record{record} {}
    void Setup() override {}
    void PreDraw(Ov::Graphics::CommandContext&) override {}
    void Draw(Ov::Graphics::CommandContext&) override {}
    void PostDraw(Ov::Graphics::CommandContext&) override {}
    void Update() override {}
    // Half-open: x <= px < x + width, y <= py < y + height.
    virtual bool HitTest(i16 px, i16 py) const;
    virtual bool IsHomePoint() const { return false; }

    f32 screenX = 0, screenY = 0;
    u8 onScreen = 0;
    f32 hit[4] = {};
    PointRecordView record;
    // 0 hidden, 1 shown, 2 locked (area map), 3 shown with a mark.
    i32 state = 0;
    u8 highlight = 0;
    u8 markCounter = 0;
    u8 markFrame = 0;
    u8 markAnimated = 0;
    // Per clockwise direction (0 up, 1 right, 2 down, 3 left): the nearest neighbour by route.
    i32 neighbour[4] = {};
    f32 neighbourDistance[4] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
};

class WorldmapBasePointObject : public BasePointObject {
public:
    WorldmapBasePointObject(MenuDynamicTexture* nearTexture, MenuDynamicTexture* farTexture,
                            MenuDynamicTexture* nearVariant, MenuDynamicTexture* farVariant,
                            MenuDynamicTexture* highlightTexture, MenuDynamicTexture* firstMark,
                            MenuDynamicTexture* secondMark, u8* record);
    int GetObjectType() const override { return WorldmapObjectBasePoint; }
    void Setup() override;
    void PreDraw(Ov::Graphics::CommandContext& context) override;
    void Draw(Ov::Graphics::CommandContext& context) override;
    void Update() override;

    MenuDynamicTexture* farTexture;
    MenuDynamicTexture* nearVariant;
    MenuDynamicTexture* farVariant;
    MenuDynamicTexture* highlightTexture;
    MenuDynamicTexture* marks[2];
    i32 nearCell[2] = {};
    i32 farCell[2] = {};
    i16 farRect[4] = {};
    i16 nearRect[4] = {};
    i16 highlightRect[4] = {};
    f32 iconScale = 1;
    f32 markAnchor[2] = {};
    f32 markScale = 1;
};

class MinimapBasePointObject : public BasePointObject {
public:
    MinimapBasePointObject(MenuDynamicTexture* icon, MenuDynamicTexture* highlightTexture, u8* record,
                           MenuDynamicTexture* stateThreeMark, MenuDynamicTexture* stateTwoMark);
    void PreDraw(Ov::Graphics::CommandContext& context) override;
    void Draw(Ov::Graphics::CommandContext& context) override;
    bool HitTest(i16 px, i16 py) const override;
    bool IsHomePoint() const override { return record.bytes != nullptr && record.Icon() == HomePointIcon; }

    MenuDynamicTexture* highlightTexture;
    MenuDynamicTexture* stateThreeMark;
    MenuDynamicTexture* stateTwoMark;
};

class MinimapShadowObject : public BasePointObject {
public:
    MinimapShadowObject(MinimapBasePointObject* owner, MenuDynamicTexture* shadow);
    void PreDraw(Ov::Graphics::CommandContext& context) override;
    void Draw(Ov::Graphics::CommandContext& context) override;

    MinimapBasePointObject* owner;
};

// Two corners {f32 u, v, x, y, z} in frame memory, drawn as one rectangle (format 98); nothing
// when the frame memory is used up.
void DrawTexturedRect(Ov::Graphics::CommandContext& context, u32 colour, f32 x, f32 y, f32 w, f32 h, f32 textureWidth,
                      f32 textureHeight);

// What the objects read of the camera: its zoom ratio (0 near, 1 far), its minimap scale and
// whether it uses its world set; 0, 1 and true without a camera.
f32 WorldmapZoomRatio();
f32 WorldmapMinimapScale();
bool WorldmapCameraInWorldSet();

} // namespace Kivo::Application
