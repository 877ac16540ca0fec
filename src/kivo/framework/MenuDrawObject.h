#pragma once
// Menu draw objects: one per layout pane of a window, or one per draw record of a window
// defined by parts data. Menu code finds a draw object and calls its operations; a pane object
// forwards them to its pane, a record object keeps the state itself and records its own
// sprites when the window draws. A look-up that finds nothing answers the shared dummy object,
// on which every operation does nothing.
#include <functional>
#include <string>

#include "common/Types.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/TextObject.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace ks::lyt {
class ButtonPane;
class PaneBase;
class ScrollPane;
class TextPane;
} // namespace ks::lyt

namespace Kivo::Application {
class MenuDynamicTexture;
}

namespace Kivo::Framework {

class MenuWindow;
class MenuWindowWrap;
class MenuDrawObjectList;
class PartsData;
struct MenuDrawState;
struct ChipTexture;

// What the menu lists draw their entries with: the list-draw callbacks, the scale pair and the
// packed colour word (red lowest, alpha highest) that the game-state reset puts back.
struct ListDrawState {
    static constexpr u32 DefaultColor = 0xFFFFFFFFu; // opaque white: entries drawn untinted

    void (*drawEntry)(void* list, int index) = nullptr;
    void (*finishList)(void* list) = nullptr;
    f32 scale[2] = {1.0f, 1.0f};
    u32 color = DefaultColor;

    void Reset() { *this = ListDrawState{}; }
};

inline ListDrawState g_listDrawState;

struct MenuVec2 {
    f32 x = 0.0f;
    f32 y = 0.0f;
};

// The positions that ancestor groups pushed while a window's objects are placed.
struct MenuPlacementStack {
    static constexpr int Capacity = 64;
    MenuVec2 entries[Capacity];
    int count = 0;
};

// Sprite rectangle in texels.
struct MenuSpriteRect {
    u16 left = 0, top = 0, right = 0, bottom = 0;
};

class MenuDrawObject {
public:
    // 0x8 is both "pattern off" of the pane data and what the menus test as the locked state.
    enum : u16 {
        FlagVisible = 0x1,
        FlagVisibleAtBuild = 0x2,
        FlagNoClip = 0x4,
        FlagInactive = 0x8,
        FlagPatternOff = 0x8
    };
    using CustomDraw = void (*)(Ov::Graphics::CommandContext& context, MenuDrawState& state, MenuDrawObject* object,
                                u64 user);

    MenuDrawObject() = default;
    virtual ~MenuDrawObject();
    MenuDrawObject(const MenuDrawObject&) = delete;
    MenuDrawObject& operator=(const MenuDrawObject&) = delete;

    virtual void SetVisible(bool visible, bool withChildren);
    virtual void ResetPosition(bool withChildren);
    virtual void ResetSize();
    virtual void Move(bool withChildren, f32 dx, f32 dy);
    virtual void SetPaneOrigin(f32 x, f32 y);
    virtual void SetPaneOffset(f32 x, f32 y);
    virtual void SetScale(f32 sx, f32 sy);
    virtual MenuVec2 GetScale() const;
    virtual MenuVec2 GetLocalPosition() const;
    virtual void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state);
    virtual void Update();
    virtual void Reserved() {}
    virtual void Attach(MenuWindowWrap* owner);
    virtual void ReleaseResources() {}
    virtual void UpdateMove();
    virtual void UpdateFade();

    // The two building steps: take the list and record (null: the shared zero record), then
    // place the object under the groups before it. `depth` is the previous object's depth.
    void Bind(MenuDrawObjectList* list, const u8* record);
    void PlaceInTree(u32& depth, MenuPlacementStack& stack);

    f32 GetFramePartSize(int index) const;
    void SetPaneAnchor(int index);
    bool IsVisible() const { return (flags & FlagVisible) != 0; }
    bool IsDummy() const;
    // The record's depth, or for a pane object the number of its pane's ancestors.
    u32 GetDepth() const;
    u8 GetRecordKind() const;

    // The pane's name hash; 0 without a pane.
    u32 GetPaneHash() const;
    // The draw object of this pane's first child named `name`, searched after this object: the
    // dummy when the child has none, null when no child has that name (or no pane or list).
    MenuDrawObject* FindChild(const char* name);
    // An image pane's texture by name: the layout resources, then the pane's own texture list;
    // false (and nothing changes) when neither has it or the pane is no image.
    bool SetTexture(const char* name);
    // An item icon part ("back_grp" with "icon_back_img", "icon", "gray_out_filter") filled for
    // an item: the icon over its rarity's background, marked by the item's two flags.
    void SetItemIcon(u16 itemId, bool showBack, bool skipOwnDrawing, bool grayOut);

    // Geometry, written through to the pane.
    void SetPositionXRaw(f32 px);
    void SetPositionYRaw(f32 py);
    void SetPosition(f32 px, f32 py);
    void SetWidth(f32 width);
    void SetHeight(f32 height);
    i32 GetPositionX() const;
    i32 GetPositionY() const;
    // The object's rectangle {x, y, w, h}: the pane's global position shifted by its alignment
    // (centre half, right/bottom the whole size), or the stored one without a pane.
    struct Rect {
        f32 x = 0, y = 0, w = 0, h = 0;
    };
    Rect GetPaneRect(bool forceUpdate) const;
    // The pane's height, or without a pane the stored height below the stored offset.
    int GetHeight() const;
    // The pointer is on the object while its window is active and the input is the pointer.
    bool IsTouchInside() const;

    // The decide (press) and select (hover) callbacks of the object's button pane, called with
    // the owner and the value as their two words; the pane's responses go on. Nothing without a
    // pane.
    using ButtonCallback = std::function<void(unsigned long, unsigned long)>;
    void SetDecideCallback(const ButtonCallback& callback, const void* owner, u64 value);
    void SetSelectCallback(const ButtonCallback& callback, const void* owner, u64 value);

    // Colour and visibility.
    // A text's colours from a colour code: four 8-bit indices into the menu colour table (the
    // fill colour's in the low byte), written to the text's four colour slots (fill, outline,
    // shadow, the fourth) and its glyph runs; a fourth index of 255 leaves the fourth slot off.
    // The object keeps the code. Nothing for an object without a text.
    void SetTextColor(u32 code);
    static constexpr u8 ColorSlotOff = 255;
    void SetColor(u32 rgba);
    // The equal-corners flag only when all four are equal.
    void SetColors(const u32 rgba[4]);
    void SetAlpha(u8 a);
    void SetBrightness(u8 b);
    void SetPattern(u16 p);
    void SetPatternOff(bool off);
    void SetUserId(u16 id);
    // The integer value and the value word the layout keeps with the pane: stored in the object
    // and in its pane's parameter block (the object alone without a pane).
    void SetValue64(i64 v);
    void SetValueWord(u16 word);
    // A draw callback called with the object's drawn rectangle in the state, after the object
    // has drawn itself: on image and group objects, nothing on others.
    void SetUserData(CustomDraw callback, u64 user);
    // Fades the alpha from `from` to `to` (0-1) over `frames` after `delay` frames; with
    // `hideAtEnd` a fade to 0 hides the object.
    void StartFade(f32 from, f32 to, f32 delay, f32 frames, u32 curve, bool hideAtEnd);
    // The pane's alpha fades to `to` over `frames` frames, from `from` (setFrom) or from where it
    // stands; 0 or fewer frames set it at once. Nothing without a pane.
    void StartFade(int frames, bool setFrom, u32 easeType, bool hideAtEnd, f32 from, f32 to);

    ks::lyt::PaneBase* pane = nullptr;
    MenuWindowWrap* owner = nullptr;
    MenuDrawObjectList* list = nullptr;
    const u8* record = nullptr;
    f32 x = 0, y = 0, w = 0, h = 0;
    f32 offsetX = 0, offsetY = 0;
    u16 userId = 0xFFFF;
    u16 pattern = 0;
    i64 value64 = 0;
    u16 valueWord = 0;
    i16 recordId = 0;
    u8 index = 0;
    i8 z = 0;
    u8 alpha = 255;
    u8 brightness = 255;
    u32 colorCode = 0; // the last SetTextColor's code
    u16 flags = 0;
    i32 paneX = 0, paneY = 0, paneW = 0, paneH = 0;
    f32 paneScaleX = 1, paneScaleY = 1;
    u32 listIndex = 0;
    u8 insideList = 0;
    const char* packageName = "none";
    struct Move {
        u32 duration = 0;
        u32 startFrame = 0;
        i32 delay = 0;
        i32 startX = 0, startY = 0, deltaX = 0, deltaY = 0;
        u8 ease = 0;
        u8 active = 0;
    } move;
    struct Fade {
        f32 from = 0, to = 0, delay = 0, elapsed = 0, duration = 0;
        u32 ease = 0;
        u8 hideAtEnd = 0;
    } fade;

protected:
    // Writes the object's position into its pane.
    void WritePanePosition();
    // The draw state's factors multiplied by the object's own (x * y * 129 / 32768).
    void Modulate(MenuDrawState& state) const;
};

class MenuGroupDrawObject : public MenuDrawObject {
public:
    enum : u8 { GroupPropagate = 0x1, GroupSelectedPalette = 0x2, GroupHasFrame = 0x80 };

    void SetVisible(bool visible, bool withChildren) override;
    void ResetPosition(bool withChildren) override;
    void Move(bool withChildren, f32 dx, f32 dy) override;
    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) override;
    void Attach(MenuWindowWrap* owner) override;

    CustomDraw customDraw = nullptr;
    u64 customUser = 0;
    ChipTexture* frame = nullptr;
    MenuSpriteRect slices[9];
    u8 selectedPalette = 0;
    u8 normalPalette = 0;
    u8 count = 0;
    u8 groupFlags = 0;
    i8 insetX = 0, insetY = 0;
    u32 frameColor = 0;

private:
    template <class F> void ForSubtree(F&& f);
};

class MenuImageDrawObject : public MenuDrawObject {
public:
    enum : u16 {
        MirrorH = 0x1,
        MirrorV = 0x2,
        SpritePalette = 0x4,
        RenderStates = 0x8,
        NoSprite = 0x2000,
        PalettePasses = 0x4000,
        OneColor = 0x8000,
    };
    ~MenuImageDrawObject() override;
    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) override;
    void Attach(MenuWindowWrap* owner) override;
    void ReleaseResources() override;

    // Texture instance `textureId` in material slot `slot` of an image pane (0 the main
    // texture), the sprite fitted to the pane; nothing for another kind of pane.
    static void SetTextureSlot(ks::lyt::PaneBase* imagePane, i32 textureId, int slot);
    // Attaches a texture-pack slot of the menu resources and shows its first texture.
    void SetTextureSlot(MenuResourceManager::Slot* slot);
    // The attached slot takes the texture `resource` (alive through `keep`); an image pane
    // keeps it while it shows it.
    void SetTextureResource(const Kivo::Application::MenuDynamicTexture* resource, std::shared_ptr<void> keep);
    // An image pane without a draw object of its own (a list row's) shows the resource's texture.
    static void SetTextureResource(ks::lyt::PaneBase* imagePane, const Kivo::Application::MenuDynamicTexture* resource);
    // The texture the image shows (-1 the empty chip); a pane image hands it to its pane.
    void SetTextureId(i32 id);
    // A texture of the layout resources by name onto the image pane; false for another pane or
    // an unknown name.
    bool LoadTexture(const char* name);
    // The mirror flags; an image pane's texture coordinates are rebuilt from its record with
    // the two u swapped when mirrored across, the two v when mirrored up and down.
    void SetMirror(bool horizontal, bool vertical);

    ChipTexture* chip = nullptr;
    MenuSpriteRect rect;
    i16 chipId = 0;
    u8 table = 0, row = 0;
    u8 spritePalette = 0, recordPalette = 0;
    u16 imageFlags = 0;
    u32 colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 color5 = 0xFF000000u;
    CustomDraw customDraw = nullptr;
    u64 customUser = 0;
    // The texture the image shows instead of its chip: a loaded one, or the id of a named one
    // among the layout resources (-1 the empty chip).
    const void* texture = nullptr;
    i32 textureId = -1;
    MenuResourceManager::Slot* textureSlot = nullptr;
    std::shared_ptr<void> heldResource;
};

class MenuTextDrawObject : public MenuDrawObject {
public:
    ~MenuTextDrawObject() override;
    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) override;
    void Attach(MenuWindowWrap* owner) override;
    // With a pane and a listener that asks for it each frame, the text is shown again.
    void Update() override;
    // The advance of one text line: the font size scaled by the text's 16.16 vertical scale,
    // times one plus the line spacing.
    int GetLineHeight(int line) const;

    Kivo::Platform::TextObject text;
    // The copy of a text given by SetDrawObjectText that is not a text-table row.
    std::string ownedText;
    u8 fontByte = 0;
    u8 fontIndex = 0;
    u8 marker = 0;
    u8 textFlags = 0;
    f32 scaleX = 1, scaleY = 1;
    i32 lineSpacing = 0; // extra spacing of the record (100 and more count as 0)
    i32 linePitch = 0;
    u32 color = 0xFFFFFFFFu;
    u32 color2 = 0xFFFFFFFFu;
    u32 cornerColors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u16 drawFlags = 0x8000; // 0x8000 all four corners equal
    void* scrollPartner = nullptr;
    u8 deviceGlyphs = 0;
    // A decorated button's icon beside this label.
    MenuDrawObject* linkedIcon = nullptr;

    // The text laid out on its pane again (its button glyphs follow the input device).
    void RefreshPaneText();

private:
    // The pane's settings, colour, font and text (its label's, else its own) into the object.
    void AttachTextPane(ks::lyt::TextPane& pane);
};

class MenuNumDrawObject : public MenuDrawObject {
public:
    static constexpr int MaxDigits = 16;
    enum : u8 { AlignMask = 0x3, ZeroFill = 0x4, DigitPalette = 0x8, DimZeros = 0x80 };

    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) override;
    void Attach(MenuWindowWrap* owner) override;

    // Value clamped to what the digits can show; re-lays the digits.
    void SetValue(i32 v);
    void SetDigitCount(int count);
    void LayoutDigits();

    ChipTexture* chip = nullptr;
    MenuSpriteRect digits[10];
    bool hasDigits = false;
    i16 chipId = 0;
    u8 digitPalette = 0;
    u8 digitCount = 0;
    i16 spacing = 0;
    u8 numFlags = 0;
    i16 alignOffset = 0;
    u32 color = 0xFFFFFFFFu;
    i32 value = 0;
    i8 buffer[MaxDigits] = {};
    u8 recordPalette = 0;
    u8 digitPalettes[10] = {};
};

class MenuGaugeDrawObject : public MenuDrawObject {
public:
    enum : u8 { BarSprite = 0x1, ColorFill = 0x4, NoFrame = 0x20, OneFillColor = 0x40, OneBarColor = 0x80 };

    void Update() override;
    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) override;
    void Attach(MenuWindowWrap* owner) override;

    ChipTexture* frameChip = nullptr;
    ChipTexture* barChip = nullptr;
    MenuSpriteRect frameRects[4]; // left cap, middle, right cap, fill
    MenuSpriteRect bar;
    i16 extra = 0;
    u8 framePalette = 0;
    u8 percent = 0;
    u8 phase = 0;
    u8 gaugeFlags = 0;
    u32 fillColors[4] = {};
    u32 barColors[4] = {};
};

inline constexpr u16 DrawFlagEqualCorners = 0x8000;

class MenuListTable;

// A list pane or a list record; Attach makes its list table and windows (MenuListDrawObject.cpp).
class MenuListDrawObject : public MenuDrawObject {
public:
    struct ItemFade {
        f32 from = 0, to = 0, delay = 0, elapsed = 0, duration = 0; // duration 0: finished
        u32 ease = 0;
        u8 hideAtEnd = 0;
        u32 childHash = 0;
        u32 item = 0;
    };
    struct ItemMove {
        decltype(MenuDrawObject::move) move;
        u32 childHash = 0;
        u32 item = 0;
    };
    struct ItemAnim {
        u32 childHash = 0;
        u32 item = 0;
        f32 elapsed = 0;
        f32 delay = 0;
        const char* name = nullptr;
    };

    ~MenuListDrawObject() override;
    // Only a table that draws its own cells draws: each item's callback gets the item's cell
    // (layout units, as GetPaneRect gives them) in the state's rectangle.
    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) override;
    void Attach(MenuWindowWrap* owner) override;
    void Update() override;
    void UpdateMove() override;
    void UpdateFade() override;

    // The child with that name hash inside item `item` of the list pane; null when either is
    // missing.
    ks::lyt::PaneBase* FindItemChild(u32 item, u32 hash) const;
    // The object among `objects` made for that child; null when the child or its object is missing.
    MenuDrawObject* FindItemChildObject(const MenuDrawObjectList* objects, u32 item, u32 hash) const;
    // Shows the first cols x rows item panes of a list pane and hides the rest.
    void SetVisibleItemCount(u32 cols, u32 rows);
    // The list window at the list pane's place and size; nothing for a record list.
    void SyncListWindow();
    // The first item whose child button with that hash is hovered (state 1) or latched; -1
    // when none answers or the object is not a list pane.
    i32 FindActiveItem(u32 hash) const;
    // The hover of the child button with that hash cancelled in every item.
    void CancelItemHover(u32 hash);
    // The child with that hash shown or hidden in every item.
    void SetItemChildVisible(u32 hash, bool visible);
    // Every direct child of item `index` takes over, with the layout engine's pane copy under
    // `mode`, the first pane of the layout with its name hash outside the list (its template);
    // nothing for a missing item or a child without a template.
    void CopyItemChildFromTemplate(int index, u32 mode);
    // The selected look of the child with that hash in item `index` refreshed.
    void UpdateItemSelectedState(u32 hash, int index);
    // Every item's button (its child with that hash, or the item itself for 0) calls `callback`
    // with (owner, item index) once the pointer has rested on it `delay` frames; nothing for
    // other objects.
    void SetEachItemSelectCallback(const ButtonCallback& callback, u32 buttonHash, const void* owner, f32 delay);
    // The number of items of a list pane (its children); 0 for any other object.
    int GetItemCount() const;
    // The row pitch of a list pane's items: the step from the first item to the second, the
    // first item's height when there is one item; 0 without items.
    f32 GetItemPitch() const;

    MenuListTable* table = nullptr;
    ItemFade* fades = nullptr;
    u32 fadeCount = 0, fadeCapacity = 0;
    ItemMove* moves = nullptr;
    u32 moveCount = 0, moveCapacity = 0;
    ItemAnim* anims = nullptr;
    u32 animCount = 0, animCapacity = 0;
};

// Queues for a list's items; false without memory.
bool QueueItemFade(MenuListDrawObject* list, const MenuListDrawObject::ItemFade& fade);
bool QueueItemMove(MenuListDrawObject* list, const MenuListDrawObject::ItemMove& move);
bool QueueItemAnim(MenuListDrawObject* list, const MenuListDrawObject::ItemAnim& anim);
// The marked list-item animation `name` of the child `childHash` of item `item`, after `delay`
// frames; false without a list, an item or memory.
bool PlayListItemAnimMarked(MenuListDrawObject* list, u32 childHash, i32 item, const char* name, f32 delay);
class MenuButtonDrawObject : public MenuDrawObject {
public:
    void Draw(Ov::Graphics::CommandContext&, MenuDrawState&) override {}
    void Attach(MenuWindowWrap* o) override { owner = o; }
    // Selected: the button shows its selected state (a disabled one stays disabled); not
    // selected: a selected or pressed button is released.
    static void SetSelected(ks::lyt::ButtonPane& button, bool selected);
};
class MenuScrollDrawObject : public MenuDrawObject {
public:
    void Draw(Ov::Graphics::CommandContext&, MenuDrawState&) override {}
    void Attach(MenuWindowWrap* o) override { owner = o; }

    // The bar's axis through its scroll pane; nothing on an object without one.
    void SetScrollFlag(u8 mode) { scrollMode = mode; }
    void SetScrollContentExtent(f32 extent);
    void SetScrollViewExtent(f32 extent);
    void SetScrollLineStep(f32 step);
    // Jumps to a scroll distance (0 the start), held to what the content allows.
    void ScrollTo(f32 distance);
    f32 GetScrollDistance() const;
    // The axis is moving or the bar is held by the pointer.
    bool IsScrolling() const;
    // The pointer drags the bar's thumb.
    bool IsDragged() const;
    void SetButtonEnable(bool enable);
    // The scroll pane of the object; null for another pane or none.
    ks::lyt::ScrollPane* GetScrollPane() const;

    u8 scrollMode = 0;
};

// One window's draw objects in build order.
class MenuDrawObjectList {
public:
    // Shadow: the list drawing the set draws its shadow pass.
    enum : u32 { RootVisible = 0x1, HasGauge = 0x4, Shadow = 0x8 };

    MenuDrawObjectList() = default;
    ~MenuDrawObjectList();
    MenuDrawObjectList(const MenuDrawObjectList&) = delete;
    MenuDrawObjectList& operator=(const MenuDrawObjectList&) = delete;

    MenuDrawObject* Get(u32 i) const;
    // Update on every visible object, in order.
    void Update();
    // Draw on every visible object outside list items, in order, with the window's context and
    // draw state (DrawDrawObjects without the list items).
    void Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state);
    // Shows or hides the root pane and the layout's head pane.
    void SetEnabled(bool enabled);
    // Releases every object (ReleaseResources first) and the array.
    void Release();

    MenuDrawObject** objects = nullptr;
    u16 count = 0;
    const PartsData* parts = nullptr;
    i32 layoutId = -1;
    i32 second = 0;
    ks::lyt::PaneBase* root = nullptr;
    MenuWindowWrap* owner = nullptr;
    u32 flags = 0;
    u16 cellCounter = 0; // cells a list has drawn before this one in its pass
};

// The kind of a pane type (the factory of the window's layout load) or of a parts-data record
// kind (1-6); null for another record kind or without memory. Allocated in area MENU.
MenuDrawObject* CreateDrawObjectForPane(u32 paneType);
MenuDrawObject* CreateDrawObjectForRecord(u8 recordKind);
void DeleteDrawObject(MenuDrawObject* object);

// The shared dummy: no pane, no record; every operation does nothing.
MenuDrawObject& DummyDrawObject();

// Builds the draw objects of window `windowIndex` of the parts data into the window's list
// (made when it has none) and places the window by its record. False, with a log line naming
// the pack, when the record is damaged: the window then has no draw objects.
bool BuildDrawObjectsFromParts(MenuWindowWrap* window, const PartsData* parts, int windowIndex);

// The window's draw objects from a layout's pane tree: one per pane in pre-order, the root
// first, each of the kind of its pane type. False without memory.
bool BuildDrawObjectsFromPanes(MenuWindowWrap* window, ks::lyt::PaneBase* root, const char* packageName = "none");

// The object whose pane has that name hash; the dummy when none (or no list).
MenuDrawObject* FindDrawObjectByPaneHash(const MenuDrawObjectList* list, u32 hash);

// A window's draw loop: every visible object in order, list items (drawn by their list) only
// when asked; each object draws from the state as it was before the loop.
void DrawDrawObjects(const MenuDrawObjectList* list, Ov::Graphics::CommandContext& context, MenuDrawState& state,
                     bool includeListItems);
// The colour byte as the menus turn it into a float.
inline f32 ColorByteToFloat(u32 byte) {
    return static_cast<f32>(byte & 0xFF) / 255.0f;
}

// The object whose record id (or, for pane objects, user id) is `id`; the dummy when none.
MenuDrawObject* FindDrawObjectById(const MenuDrawObjectList* list, i32 id);

// The numbers' helpers.
int GetDigitCount(i32 value);
i32 GetMaxForDigits(int count);
// Writes the value's digits right-aligned into `count` positions; the positions before the
// first digit get 0 with zero fill, else -1. At most 16 positions are written.
void FillDigits(i8* buffer, int count, i32 value, bool zeroFill);

// x * y * 129 / 32768, the menu's product of two 0-255 factors.
inline u32 MenuColorProduct(u32 x, u32 y) {
    return x * y * 129u / 32768u;
}
// RGB scaled by brightness / 255, A by alpha / 255; unchanged when both are 255.
u32 ModulateColor(u32 color, u32 alpha, u32 brightness);
// The run-time menu colour table that the colour codes of SetTextColor index (RGBA, red in the
// low byte); the menu data installs it. Without one every index is opaque white.
using MenuColorLookup = u32 (*)(u32 index);
void SetMenuColorLookup(MenuColorLookup lookup);
u32 LookUpMenuColor(u32 index);

} // namespace Kivo::Framework
