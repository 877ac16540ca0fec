#pragma once
// The message windows besides the event dialogue: comments spoken by units in battle (they
// close by themselves), balloons without a face for the organize screens, and the shop clerk's
// lines (which hold the input mode while open). All share the four message slots.
#include "kivo/application/menu/MessageWindow.h"

namespace Kivo::Application {

class UNIT;

// A battle comment: who speaks, what, for how long (0: until the player is done), the voice and
// whether the music gives way to it.
struct BattleCommentRecord {
    const UNIT* unit = nullptr;
    const char* comment = nullptr;
    i16 duration = 0;
    i16 voiceCue = 0;
    u8 duckMusic = 0;
};

class BattleMessageWindow : public MessageWindow {
public:
    static constexpr u32 CommentBytes = 512;
    // The music volume while a comment is spoken, and the fade each way.
    static constexpr f32 DuckedVolume = 0.3f;
    static constexpr u32 DuckFrames = 30;

    BattleMessageWindow();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Shows the comment of the create record above or below the speaking unit.
    void ShowComment();
    // The face: the unit's cached picture.
    static bool DrawFace(Framework::MenuDrawObject* portrait, void* user, int frameId);

    i32 counter = 0;
    i32 duration = 0;
    const UNIT* unit = nullptr;
    i32 phase = 0; // 0 created, 1 open, 2 closing, 3 closed
    u32 commentTailSide = 0;
    char commentBuffer[CommentBytes] = {};
    const char* comment = nullptr;
    u16 voiceCue = 0;
    u8 hasDuration = 0;
    u8 duckMusic = 0;
};

// A balloon for the organize screens: its anchor (stored x 4), tail side and kind, the text
// and an optional icon beside it.
struct CommonMessageRecord {
    const char* text = nullptr;
    const void* image = nullptr;
    i16 x = 0, y = 0;
    i32 tailSide = 0;
    u32 positionKind = 0;
    i8 priorityOffset = 0;
    u16 voiceCue = 0;
};

class CommonMessageWindow : public MessageWindow {
public:
    static constexpr f32 ExtraTextWidth = 64.0f;
    // The icon panes beside the balloon by where its tail points.
    static constexpr u32 IconPaneUp = 0xE971773Fu, IconPaneDown = 0x7715E29Cu;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    static CommonMessageWindow* Create(const CommonMessageRecord* record);

    const char* text = nullptr;
    const void* image = nullptr;
    i16 recordX = 0, recordY = 0;
    i32 recordTailSide = 0;
    u32 recordKind = 0;
    u16 voiceCue = 0;
};

struct ShopMessageRecord {
    u32 layoutVariant = 0;
    u32 positionKind = 0;
    i8 priority = 0;
};

class ShopMessageWindow : public MessageWindow {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;

    u8 autoClose = 0;
    u8 closing = 0;
};

// In the first free slot; null when all four are taken.
BattleMessageWindow* CreateBattleMessageWindow(const BattleCommentRecord* record);
ShopMessageWindow* CreateShopMessageWindow(const ShopMessageRecord* record);
CommonMessageWindow* CreateCommonMessageWindow(const CommonMessageRecord* record);
// Closes at once and frees the window and its slot.
void CloseCommonMessageWindow(CommonMessageWindow* window);

// The comment copied into a buffer of `size` bytes, cut on a character boundary and ended.
void CopyCommentText(char* buffer, u32 size, const char* comment);

} // namespace Kivo::Application
