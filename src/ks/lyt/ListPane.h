#pragma once
// The list pane: a grid of items built from its own children (the item template), scrolled by
// the scroll panes of up to two scroll groups, each a small layout of its own (group 0 the
// rows, group 1 the columns). Items keep their cells while the list scrolls; only their offset
// moves, and items outside the list's rectangle are neither updated nor drawn.
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

class ScrollPane;

enum SCROLL_TYPE : u8 { SCROLL_TYPE_ROW = 0, SCROLL_TYPE_COLUMN = 1 };

// The list record's fields after the common record, as offsets into the kind's bytes.
namespace ListRecord {
inline constexpr u32 CellWidth = 0;
inline constexpr u32 CellHeight = 4;
inline constexpr u32 Rows = 16;
inline constexpr u32 Columns = 18;
inline constexpr u32 DrawByLayer = 20;
inline constexpr u32 GroupLabel[2] = {22, 214};
inline constexpr u32 GroupLabelSize = 128;
inline constexpr u32 LayoutName[2] = {150, 342};
inline constexpr u32 LayoutNameSize = 64;
inline constexpr u32 ScrollBarOffset[2] = {408, 416};
inline constexpr u32 VerticalScrollOrigin = 424;
inline constexpr u32 VerticalScrollEndMargin = 428;
inline constexpr u32 HorizontalScrollOrigin = 432;
inline constexpr u32 HorizontalScrollEndMargin = 436;
inline constexpr u32 ScrollBarExtent[2] = {440, 444};
inline constexpr u32 Reserved = 448; // 32 bytes nothing reads
} // namespace ListRecord

struct ListItem {
    PaneBase* pane = nullptr;
    PaneParamBase* param = nullptr;
};

class ListPane final : public PaneBase {
public:
    // Responder switches of the pane's flag word that the game sets.
    static constexpr u32 FlagKeepItemsOutside = 0x10000;
    static constexpr u32 FlagInputInViewOnly = 0x20000;
    static constexpr u32 FlagDragScrolls = 0x40000;
    static constexpr u32 FlagVisibleRangeOnly = 0x80000;

    struct ScrollGroup {
        RootPane* rootPane = nullptr;
        ScrollPane* scrollPane = nullptr;
        Resource* resource = nullptr;
    };

    explicit ListPane(ks::memory::MemoryPool* pool);
    ~ListPane() override;

    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void setState(u8 state) override;
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    void responderShapesHook(const DrawContext& context, f32 alpha) override;
    void enumResponders(ResponderContext& context) override;
    void postConstructionHook() override;
    void updateChildren(UpdateContext& context) override;
    void drawChildren(const DrawContext& context) override;
    void afterDrawChildrenHook(const DrawContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;
    void setSize(const f32 wh[2]) override;
    bool traverse(PaneTraverser& traverser) override;
    bool traverse(const std::function<bool(PaneBase&)>& visit) override;
    // The walks visit the scroll groups' panes too; so does the count.
    u32 countDescendants() const override;
    void assignHashIds(const PaneIdPath* path, PaneHashList& ids) override;
    void restoreHashIds(PaneIdCursor& cursor) override;
    void setButtonEnable(bool enable) override;
    // The children by record serial, then each item's own serial and its descendants.
    virtual PaneBase* findChildBySerialWithItems(u32 serial, bool* found = nullptr);
    // Reads each scroll pane's position into the scroll offset.
    virtual void callScrollValueUpdate();

    // Copies a template pane into the matching pane of item `index` and places the item again.
    void copyIntoItem(u32 index, const PaneBase& templatePane, u32 flags);
    void setColRow(u16 columns, u16 rows);
    // Destroys the items from `first` on; the grid is left as it is until it is laid out again.
    void removeItemsFrom(u32 first);
    void setDispRow(u16 count);
    void setDispCol(u16 count);
    void clearScroll();
    void setScrollDuration(u8 group, f32 duration);
    void scrollDataUpdate(SCROLL_TYPE group);
    void setItemSize(const f32 wh[2]);
    void updateChildTransform(u32 index);
    void sendAreaOutEvent();

    ListParam* getListParam() const { return listParam; }
    u32 getItemCount() const { return itemCount; }
    PaneBase* getItem(u32 index) const { return index < itemCount ? items[index].pane : nullptr; }
    u16 getRows() const { return rows; }
    u16 getColumns() const { return columns; }
    f32 getCellWidth() const { return cellWidth; }
    f32 getCellHeight() const { return cellHeight; }
    ScrollPane* getScrollPane(u32 group) const { return group < 2 ? scrollGroups[group].scrollPane : nullptr; }
    RootPane* getScrollRoot(u32 group) const { return group < 2 ? scrollGroups[group].rootPane : nullptr; }
    const f32* getScrollOffset() const { return scrollOffset; }
    const PaneHashList& getHashes() const { return templateIds; }
    // Whether both present scroll panes are idle.
    bool scrollIdle() const;
    // The list's rectangle (left, top, width, height) as the update and the input see it.
    void screenRect(f32 out[4]) const;

    f32 positionOverride[2] = {0.0f, 0.0f};
    u8 positionOverrideActive = 0;
    u8 pointerInside = 0;
    u8 pointerModeSeen = 0;

private:
    void buildGroup(u32 group);
    void releaseGroup(u32 group);
    void destroyItems();
    void reserveCellMap();
    void relayoutItems();
    // False when the item found no room; the grid is built no further.
    bool createItem(u16 x, u16 y);
    // Reserves the cell map of the whole grid; false (named on stderr) when it does not fit.
    bool roomForCells();
    void fillDisplayList();
    template <class F> void forEachScrollPane(u32 group, F&& visit);
    template <class F> void forEachScrollPaneBoth(F&& visit);
    void updateItem(PaneBase& item, UpdateContext& context, const f32 listRect[4]);
    void visibleRange(i64& first, i64& last) const;
    bool appendItem(const ListItem& item);

    ListParam* listParam = nullptr;
    f32 cellWidth = 0.0f;
    f32 cellHeight = 0.0f;
    u16 rows = 0;
    u16 columns = 0;
    f32 scrollOffset[2] = {0.0f, 0.0f};
    ListItem* items = nullptr;
    u32 itemCount = 0;
    u32 itemCapacity = 0;
    PaneHashList templateIds;
    f32 (*cellMap)[2] = nullptr;
    u32 cellCapacity = 0;
    ScrollGroup scrollGroups[2];
    ks::memory::MemoryPool* listPool = nullptr;
};

} // namespace ks::lyt
