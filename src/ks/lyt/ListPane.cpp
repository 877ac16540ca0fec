#include "ks/lyt/ListPane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace L = ListRecord;

namespace {

f32 bodyF32(const u8* body, u32 at) {
    return ks::util::loadLEF32(body + at);
}

u16 bodyU16(const u8* body, u32 at) {
    return ks::util::loadLE16(body + at);
}

f32 originShift(u32 origin, f32 extent) {
    return origin == 1 ? extent * 0.5f : origin == 2 ? extent : 0.0f;
}

bool nearZero(f32 v) {
    return v > -1e-5f && v < 1e-5f;
}

// The input of the instance the pane is drawn in (its outermost root, through any parts panes);
// each instance gets its own, so a list must not read the manager's.
const PointerInput& frameInput(const PaneBase& pane) {
    const RootPane* root = pane.getOwner();
    while (root != nullptr && root->getParent() != nullptr && root->getParent()->getOwner() != nullptr)
        root = root->getParent()->getOwner();
    if (root != nullptr) return root->input;
    static const PointerInput none{};
    const InstanceManager* m = InstanceManager::getInstance();
    return m != nullptr ? m->input : none;
}

bool stringsDiffer(const u8* a, const u8* b, u32 capacity) {
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), capacity) != 0;
}

// The list fields that comparisons look at: all but the two carried words.
bool listBodiesDiffer(const u8* a, const u8* b) {
    for (u32 at : {L::CellWidth, L::CellHeight})
        if (!sameStoredF32(a + at, b + at)) return true;
    if (bodyU16(a, L::Rows) != bodyU16(b, L::Rows) || bodyU16(a, L::Columns) != bodyU16(b, L::Columns)) return true;
    if (a[L::DrawByLayer] != b[L::DrawByLayer]) return true;
    for (u32 g = 0; g < 2; ++g) {
        if (stringsDiffer(a + L::GroupLabel[g], b + L::GroupLabel[g], L::GroupLabelSize)) return true;
        if (stringsDiffer(a + L::LayoutName[g], b + L::LayoutName[g], L::LayoutNameSize)) return true;
    }
    for (u32 at = L::ScrollBarOffset[0]; at < L::Reserved; at += 4)
        if (!sameStoredF32(a + at, b + at)) return true;
    return false;
}

} // namespace

bool ListParam::bodyDiffers(const u8* otherBody) const {
    return listBodiesDiffer(recordBody, otherBody);
}

bool ListParam::differsFromDefault() const {
    static const u8* defaults = [] {
        static u8 body[BodySize] = {};
        ListParam probe(nullptr, nullptr, nullptr);
        std::memcpy(body, probe.getBody(), BodySize);
        return body;
    }();
    return listBodiesDiffer(recordBody, defaults);
}

ListPane::ListPane(ks::memory::MemoryPool* pool) : templateIds(pool), listPool(pool) {}

ListPane::~ListPane() {
    releaseGroup(0);
    releaseGroup(1);
    destroyItems();
    if (items != nullptr && listPool != nullptr) listPool->free(items);
    items = nullptr;
    if (cellMap != nullptr && listPool != nullptr) listPool->free(cellMap);
    cellMap = nullptr;
}

template <class F> void ListPane::forEachScrollPane(u32 group, F&& visit) {
    RootPane* root = group < 2 ? scrollGroups[group].rootPane : nullptr;
    if (root == nullptr) return;
    root->traverse([&](PaneBase& p) {
        if (p.getType() == static_cast<u32>(PaneType::Scroll))
            if (auto* s = dynamic_cast<ScrollPane*>(&p)) visit(*s);
        return false;
    });
}

template <class F> void ListPane::forEachScrollPaneBoth(F&& visit) {
    forEachScrollPane(0, visit);
    forEachScrollPane(1, visit);
}

void ListPane::releaseGroup(u32 g) {
    ScrollGroup& group = scrollGroups[g];
    if (group.rootPane != nullptr) {
        group.rootPane->finalize();
        RootPane::destroy(group.rootPane);
    }
    group.rootPane = nullptr;
    group.scrollPane = nullptr;
    if (group.resource != nullptr) group.resource->releaseReference();
    group.resource = nullptr;
}

void ListPane::buildGroup(u32 g) {
    releaseGroup(g);
    ScrollGroup& group = scrollGroups[g];
    const u8* body = listParam->getBody();
    char name[L::LayoutNameSize + 1] = {};
    std::memcpy(name, body + L::LayoutName[g], L::LayoutNameSize);
    RootParam* rootParam = nullptr;
    ResourceManager* manager = ResourceManager::getInstance();
    u32 registered = manager != nullptr && name[0] != 0 ? manager->getPartsDataCount() : 0;
    if (registered != 0 && layoutChainRefuses("list", name)) registered = 0;
    for (u32 i = 0; i < registered; ++i) {
        const ResourceManager::PartsDataRecord* r = manager->getPartsData(i);
        if (std::strcmp(r->name, name) != 0) continue;
        ResourceLoadDesc d;
        d.archive = r->archive.data;
        d.archiveSize = r->archive.size;
        d.allocator = allocator;
        d.rootTag = 1;
        d.registerTextures = 1;
        d.archiveName = r->name;
        void* p = allocator->allocate(sizeof(Resource), 16);
        if (p == nullptr) break;
        auto* resource = ::new (p) Resource(manager, d);
        resource->addReference();
        if (resource->getRootParam() != nullptr) {
            LayoutChainEntry onChain(r->name);
            group.rootPane = RootPane::create({resource->getRootParam(), allocator, owner->getInitialStateIndex()});
        }
        if (group.rootPane != nullptr) {
            group.resource = resource;
            rootParam = resource->getRootParam();
        } else {
            resource->releaseReference();
        }
        break;
    }
    if (group.rootPane == nullptr) {
        RootParam* embedded = listParam->getItemRoot(g);
        if (embedded != nullptr && embedded->getType() == PaneType::Root) {
            group.rootPane = RootPane::create({embedded, allocator, owner->getInitialStateIndex()});
            if (group.rootPane != nullptr) rootParam = embedded;
        }
    }
    if (group.rootPane == nullptr) return;
    const f32 vOrigin = bodyF32(body, L::VerticalScrollOrigin), vMargin = bodyF32(body, L::VerticalScrollEndMargin);
    const f32 hOrigin = bodyF32(body, L::HorizontalScrollOrigin), hMargin = bodyF32(body, L::HorizontalScrollEndMargin);
    forEachScrollPane(g, [&](ScrollPane& s) {
        const bool horizontal = s.isHorizontal();
        const f32 origin = horizontal ? hOrigin : vOrigin;
        s.axis.origin = origin;
        s.axis.endMargin = horizontal ? hMargin : vMargin;
        s.axis.targetOffset = -origin;
        if (s.axis.targetPosition != origin) s.axis.jumpTo(origin);
        s.boundToList = 1;
        group.scrollPane = &s;
    });
    group.rootPane->parent = this;
    rootParam->setParent(listParam);
    invalidateDescendantCount();
    if (group.rootPane->largestDrawPass > owner->largestDrawPass) owner->largestDrawPass = group.rootPane->largestDrawPass;
    scrollDataUpdate(static_cast<SCROLL_TYPE>(g));
}

void ListPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    listParam = block->getType() == PaneType::List ? static_cast<ListParam*>(block) : nullptr;
    if (listParam == nullptr) {
        createChildren(block);
        return;
    }
    const u8* body = listParam->getBody();
    rows = bodyU16(body, L::Rows);
    columns = bodyU16(body, L::Columns);
    // The cell size first: the scroll groups take their steps from it.
    cellWidth = bodyF32(body, L::CellWidth);
    cellHeight = bodyF32(body, L::CellHeight);
    buildGroup(0);
    buildGroup(1);
    if (block->getFirstChild() != nullptr && block->getData().excluded == 0) createChildren(block);
    // The templates are never pointed at.
    for (PaneBase* c = firstChild; c != nullptr; c = c->next)
        c->setButtonEnable(false);
    setResponseEnable(true);
    if ((flags & FlagButtonEnabled) == 0) {
        flags |= FlagButtonEnabled;
        if (responder != nullptr) responder->active = 1;
    }
}

void ListPane::destroyItems() {
    for (u32 k = 0; k < itemCount; ++k) {
        if (items[k].pane != nullptr) {
            items[k].pane->finalize();
            RootPane::destroy(items[k].pane);
        }
        if (items[k].param != nullptr) RootParam::destroy(items[k].param);
    }
    itemCount = 0;
    drawCount = 0;
}

void ListPane::removeItemsFrom(u32 first) {
    for (u32 k = first; k < itemCount; ++k) {
        if (items[k].pane != nullptr) {
            items[k].pane->finalize();
            RootPane::destroy(items[k].pane);
        }
        if (items[k].param != nullptr) RootParam::destroy(items[k].param);
        items[k] = ListItem{};
    }
    if (first < itemCount) itemCount = first;
    invalidateDescendantCount();
    fillDisplayList();
}

void ListPane::finalize() {
    releaseGroup(0);
    releaseGroup(1);
    destroyItems();
    if (cellMap != nullptr) listPool->free(cellMap);
    cellMap = nullptr;
    cellCapacity = 0;
    PaneBase::finalize();
}

void ListPane::setState(u8 newState) {
    PaneBase::setState(newState);
    for (u32 k = 0; k < itemCount; ++k)
        if (items[k].pane != nullptr) items[k].pane->setState(newState);
    for (ScrollGroup& g : scrollGroups)
        if (g.rootPane != nullptr) g.rootPane->setState(newState);
}

bool ListPane::appendItem(const ListItem& item) {
    if (itemCount == itemCapacity) {
        const u32 grown = itemCapacity == 0 ? 8 : itemCapacity * 2;
        auto* bigger = static_cast<ListItem*>(listPool->allocate(sizeof(ListItem) * u64(grown), 8));
        if (bigger == nullptr) return false;
        if (items != nullptr) {
            std::memcpy(static_cast<void*>(bigger), items, sizeof(ListItem) * itemCount);
            listPool->free(items);
        }
        items = bigger;
        itemCapacity = grown;
    }
    items[itemCount++] = item;
    return true;
}

void ListPane::reserveCellMap() {
    const u32 n = u32(rows) * columns;
    if (cellCapacity < n) {
        if (cellMap != nullptr) listPool->free(cellMap);
        cellMap = static_cast<f32(*)[2]>(listPool->allocate(sizeof(f32) * 2 * u64(n), 16));
        cellCapacity = cellMap != nullptr ? n : 0;
    }
    for (u32 k = 0; k < itemCount; ++k) {
        if (items[k].pane == nullptr) continue;
        SetPaneInputEnable(*items[k].pane, k < n);
        if (k >= n) items[k].pane->needsCalc = 0;
    }
}

void ListPane::fillDisplayList() {
    const u32 n = std::min<u32>(u32(rows) * columns, itemCount);
    if (n > drawCapacity) {
        auto* grown = static_cast<PaneBase**>(allocator->allocate(sizeof(PaneBase*) * u64(n), 8));
        if (grown == nullptr) {
            drawCount = 0;
            return;
        }
        if (drawList != nullptr) allocator->free(drawList);
        drawList = grown;
        drawCapacity = n;
    }
    drawCount = 0;
    for (u32 k = 0; k < n; ++k)
        if (items[k].pane != nullptr) drawList[drawCount++] = items[k].pane;
}

bool ListPane::createItem(u16 x, u16 y) {
    RootParam* root = listParam->getRoot();
    const u32 k = itemCount;
    PaneParamBase* group = createParamBlock(static_cast<u32>(PaneType::Group), root, nullptr);
    if (group == nullptr) return false;
    PaneParamData& d = group->getData();
    d.serial = 0;
    d.size[0] = cellWidth;
    d.size[1] = cellHeight;
    d.position[0] = cellWidth * x;
    d.position[1] = cellHeight * y;
    group->setParent(listParam);
    for (PaneParamBase* t = listParam->getFirstChild(); t != nullptr; t = t->getNext()) {
        PaneParamBase* copy = group->addChild(static_cast<u32>(t->getType()));
        if (copy == nullptr) continue; // the item goes without that child
        copy->copyFrom(*t, 0x9D, ~0ull);
        copy->selectTexturePattern(static_cast<int>(k));
    }
    PaneBase* pane = nullptr;
    if (d.excluded == 0) {
        pane = createPane(static_cast<u32>(PaneType::Group), allocator);
        if (pane != nullptr) {
            pane->initialize(owner, group, this);
            std::snprintf(d.name, sizeof d.name, "dummy_group_%d", static_cast<int>(k));
            pane->flags |= FlagPositionOnly | 0x100;
        }
    }
    if (!appendItem({pane, group})) {
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
        }
        RootParam::destroy(group);
        return false;
    }
    if (pane != nullptr && templateIds.getCount() > 1) {
        PaneIdCursor cursor{templateIds.data(), templateIds.getCount(), 0};
        pane->restoreHashIds(cursor);
    }
    return true;
}

bool ListPane::roomForCells() {
    reserveCellMap();
    if (cellCapacity >= u32(rows) * columns) return true;
    // A grid larger than the pool holds (a damaged record's, say) would take the frame with it.
    nn::diag::LogVerbose(0, "kivo: lyt: list \"%s\" of %u x %u cells has no room; its items are not built",
                         listParam->getData().name, static_cast<unsigned>(columns), static_cast<unsigned>(rows));
    return false;
}

void ListPane::postConstructionHook() {
    if (listParam == nullptr || listParam->getFirstChild() == nullptr) return;
    destroyItems();
    if (!roomForCells()) {
        fillDisplayList();
        return;
    }
    bool room = true;
    for (u16 y = 0; y < rows && room; ++y) {
        for (u16 x = 0; x < columns && room; ++x) {
            const u32 k = u32(y) * columns + x;
            cellMap[k][0] = x;
            cellMap[k][1] = y;
            room = createItem(x, y);
        }
    }
    fillDisplayList();
}

void ListPane::relayoutItems() {
    if (listParam == nullptr || listParam->getFirstChild() == nullptr) return;
    if (!roomForCells()) {
        fillDisplayList();
        return;
    }
    bool room = true;
    for (u16 y = 0; y < rows && room; ++y) {
        for (u16 x = 0; x < columns && room; ++x) {
            const u32 k = u32(y) * columns + x;
            cellMap[k][0] = x;
            cellMap[k][1] = y;
            if (k < itemCount) {
                PaneParamData& d = items[k].param->getData();
                d.position[0] = cellWidth * x;
                d.position[1] = cellHeight * y;
                if (items[k].pane != nullptr) items[k].pane->invalidateTransform();
            } else {
                room = createItem(x, y);
            }
        }
    }
    fillDisplayList();
}

void ListPane::setColRow(u16 newColumns, u16 newRows) {
    columns = newColumns;
    rows = newRows;
    relayoutItems();
    forEachScrollPaneBoth([&](ScrollPane& s) {
        s.axis.contentExtent = s.axis.step * (s.isHorizontal() ? columns : rows);
    });
    scrollDataUpdate(SCROLL_TYPE_ROW);
    scrollDataUpdate(SCROLL_TYPE_COLUMN);
}

void ListPane::setDispRow(u16 count) {
    forEachScrollPaneBoth([&](ScrollPane& s) {
        if (s.isHorizontal()) return;
        s.axis.viewExtent = s.axis.step * count;
        s.axis.windowStart = 0.0f;
        s.axis.windowEnd = s.axis.step * (static_cast<f32>(count) - 1.0f);
    });
}

void ListPane::setDispCol(u16 count) {
    forEachScrollPaneBoth([&](ScrollPane& s) {
        if (!s.isHorizontal()) return;
        s.axis.viewExtent = s.axis.step * count;
        s.axis.windowStart = 0.0f;
        s.axis.windowEnd = s.axis.step * (static_cast<f32>(count) - 1.0f);
    });
}

void ListPane::clearScroll() {
    forEachScrollPaneBoth([](ScrollPane& s) {
        s.axis.targetOffset = -s.axis.origin;
        if (s.axis.targetPosition != s.axis.origin) s.axis.jumpTo(s.axis.origin);
    });
}

void ListPane::setScrollDuration(u8 group, f32 duration) {
    forEachScrollPane(group, [&](ScrollPane& s) {
        s.axis.scrollDuration = duration;
        s.axis.curve &= 0xFFu;
        s.axis.windowStart = 0.0f;
        s.axis.windowEnd = s.axis.viewExtent - s.axis.step;
    });
}

void ListPane::scrollDataUpdate(SCROLL_TYPE t) {
    if (listParam == nullptr) return;
    const u8* body = listParam->getBody();
    const f32 w = listParam->currentSize[0], h = listParam->currentSize[1];
    forEachScrollPane(t, [&](ScrollPane& s) {
        ScrollParam* sp = s.getScrollParam();
        if (sp == nullptr) return;
        sp->getData().size[0] = w;
        sp->getData().size[1] = h;
        const f32 wh[2] = {w, h};
        s.setSize(wh);
        ScrollAxis& a = s.axis;
        const bool horizontal = s.isHorizontal();
        const f32 cell = horizontal ? cellWidth : cellHeight;
        const f32 extent = horizontal ? w : h;
        a.step = cell;
        a.windowStart = 0.0f;
        a.contentExtent = cell * (horizontal ? columns : rows);
        if (cell > 0.0f) {
            // Whole cells in view; a size that is no number, negative or past any count holds none
            // or the most a count can.
            const f32 q = extent / cell;
            const f32 n = q >= 1.0f ? std::floor(std::min(q, 4294967040.0f)) : 0.0f;
            a.viewExtent = a.step * n;
            // Fewer than one whole cell: the window ends one step before the start.
            a.windowEnd = a.step * (n - 1.0f);
        } else {
            a.viewExtent = extent;
            a.windowEnd = extent - a.step;
        }
        sp->setF32(ScrollRecord::BarSize + (horizontal ? 0 : 4), extent);
        a.origin = bodyF32(body, horizontal ? L::HorizontalScrollOrigin : L::VerticalScrollOrigin);
        a.endMargin = bodyF32(body, horizontal ? L::HorizontalScrollEndMargin : L::VerticalScrollEndMargin);
        a.curve &= 0xFFu;
        const f32 offset[2] = {bodyF32(body, L::ScrollBarOffset[t]), bodyF32(body, L::ScrollBarOffset[t] + 4)};
        const f32 barExtent = bodyF32(body, L::ScrollBarExtent[t]);
        if (offset[0] != s.barOffset[0] || offset[1] != s.barOffset[1] || barExtent != s.barExtent) {
            s.barOffset[0] = offset[0];
            s.barOffset[1] = offset[1];
            s.barExtent = barExtent;
            s.layoutDirty = 1;
        }
    });
}

void ListPane::setItemSize(const f32 wh[2]) {
    cellWidth = wh[0];
    cellHeight = wh[1];
    for (u32 k = 0; k < itemCount && k < cellCapacity; ++k) {
        PaneParamData& d = items[k].param->getData();
        d.position[0] = cellWidth * cellMap[k][0];
        d.position[1] = cellHeight * cellMap[k][1];
        if (items[k].pane != nullptr) items[k].pane->invalidateTransform();
    }
    scrollDataUpdate(SCROLL_TYPE_ROW);
    scrollDataUpdate(SCROLL_TYPE_COLUMN);
}

void ListPane::setSize(const f32 wh[2]) {
    PaneBase::setSize(wh);
    scrollDataUpdate(SCROLL_TYPE_ROW);
    scrollDataUpdate(SCROLL_TYPE_COLUMN);
}

void ListPane::callScrollValueUpdate() {
    forEachScrollPaneBoth([&](ScrollPane& s) {
        const u32 i = s.isHorizontal() ? 0 : 1;
        scrollOffset[i] = s.axis.currentPosition * s.getParam()->globalScale[i];
    });
}

bool ListPane::scrollIdle() const {
    for (const ScrollGroup& g : scrollGroups)
        if (g.scrollPane != nullptr && !g.scrollPane->isIdle()) return false;
    return true;
}

void ListPane::screenRect(f32 out[4]) const {
    const PaneParamData& d = param->getData();
    const f32 w = param->currentSize[0] * param->globalScale[0];
    const f32 h = param->currentSize[1] * param->globalScale[1];
    out[0] = param->globalPosition[0] - originShift(d.originX, w);
    out[1] = param->globalPosition[1] - originShift(d.originY, h);
    out[2] = w;
    out[3] = h;
}

void ListPane::calcSelf(UpdateContext& context) {
    if (listParam == nullptr) return;
    if (positionOverrideActive != 0) {
        for (u32 i = 0; i < 2; ++i)
            listParam->globalPosition[i] = listParam->drawPosition[i] = positionOverride[i];
    }
    for (ScrollGroup& g : scrollGroups) {
        if (g.rootPane == nullptr) continue;
        UpdateContext c = context;
        g.rootPane->update(c);
    }
    const PointerInput* in = context.input;
    if ((flags & FlagDragScrolls) != 0 && in != nullptr && in->deviceKind == 4 && in->pressedNow != 0) {
        const bool scrollable = (scrollGroups[1].scrollPane != nullptr && scrollGroups[1].scrollPane->canScroll()) ||
                                (scrollGroups[0].scrollPane != nullptr && scrollGroups[0].scrollPane->canScroll());
        if (scrollable) {
            if (transformValid == 0) refreshTransform(context.parentOffset, contextScale);
            const PaneParamData& d = param->getData();
            const f32 w = param->currentSize[0], h = param->currentSize[1];
            const f32 left = param->globalPosition[0] - originShift(d.originX, w);
            const f32 top = param->globalPosition[1] - originShift(d.originY, h);
            if (in->x >= left && in->x <= left + w && in->y >= top && in->y <= top + h) {
                const f32 local[2] = {in->x - left, in->y - top};
                for (u32 g : {1u, 0u}) {
                    ScrollPane* s = scrollGroups[g].scrollPane;
                    if (s != nullptr && s->isIdle()) s->beginContentDrag(local);
                }
            }
        }
    }
    if (listParam->changed != 0) listParam->changed = 0;
    ++context.counter;
}

void ListPane::updateItem(PaneBase& p, UpdateContext& context, const f32 listRect[4]) {
    const u8 before = p.needsCalc;
    p.contextScale[0] = context.scale[0];
    p.contextScale[1] = context.scale[1];
    p.refreshTransform(context.parentOffset, p.contextScale);
    p.transformFrozen = 1;
    p.computeRects();
    const f32* r = p.layoutRect;
    const bool inView = r[2] >= listRect[0] && r[0] <= listRect[0] + listRect[2] && r[3] >= listRect[1] &&
                        r[1] <= listRect[1] + listRect[3];
    p.needsCalc = inView ? 1 : 0;
    if (inView || before != 0) p.update(context);
}

void ListPane::updateChildren(UpdateContext& context) {
    if (listParam == nullptr) {
        PaneBase::updateChildren(context);
        return;
    }
    const PaneParamData& d = param->getData();
    if ((param->getStateMask() & (1u << (state % 32))) == 0 || d.excluded != 0 || d.hidden != 0 ||
        (flags & FlagActive) == 0 || listParam->getFirstChild() == nullptr)
        return;
    UpdateContext copy = context;
    // The scroll bars: their positions move the items, and a bar whose content fits is off.
    const u8* body = listParam->getBody();
    forEachScrollPaneBoth([&](ScrollPane& s) {
        const bool horizontal = s.isHorizontal();
        const u32 i = horizontal ? 0 : 1;
        const f32 amount = s.axis.currentPosition * s.getParam()->globalScale[i];
        scrollOffset[i] = amount;
        copy.parentOffset[i] += amount;
        s.axis.origin = bodyF32(body, horizontal ? L::HorizontalScrollOrigin : L::VerticalScrollOrigin);
        s.axis.endMargin = bodyF32(body, horizontal ? L::HorizontalScrollEndMargin : L::VerticalScrollEndMargin);
        SetPaneInputEnable(s, s.getThumb() != nullptr && s.axis.contentExtent > s.axis.viewExtent);
    });
    f32 rect[4];
    screenRect(rect);
    const PointerInput* in = context.input;
    const bool pointer = in != nullptr && in->deviceKind == 4;
    const bool entered = !pointer || (in->x > rect[0] && in->x < rect[0] + rect[2] && in->y > rect[1] &&
                                      in->y < rect[1] + rect[3]);
    PointerInput hidden;
    if (!(scrollIdle() && entered)) {
        if (in != nullptr) hidden = *in;
        hidden.x = hidden.y = -1000.0f;
        copy.input = &hidden;
    }
    for (u32 i = 0; i < drawCount; ++i) {
        PaneBase& p = *drawList[i];
        const PaneParamData& pd = p.param->getData();
        if ((p.param->getStateMask() & (1u << (p.state % 32))) == 0 || pd.excluded != 0 || pd.hidden != 0 ||
            (p.flags & FlagActive) == 0)
            continue;
        updateItem(p, copy, rect);
    }
    PaneBase::updateChildren(context);
}

void ListPane::updateChildTransform(u32 index) {
    if (index >= itemCount || items[index].pane == nullptr) return;
    PaneBase& p = *items[index].pane;
    f32 rect[4];
    screenRect(rect);
    p.refreshTransform(scrollOffset, p.contextScale);
    p.computeRects();
    const f32* r = p.layoutRect;
    p.needsCalc = (r[2] >= rect[0] && r[0] <= rect[0] + rect[2] && r[3] >= rect[1] && r[1] <= rect[1] + rect[3]) ? 1 : 0;
    p.transformFrozen = 1;
    struct Refresh final : PaneTraverser {
        bool visit(PaneBase& q) override {
            const f32 zero[2] = {0.0f, 0.0f};
            q.refreshTransform(zero, q.contextScale);
            q.setInArea(q.clipRect);
            return false;
        }
    } refresh;
    p.traverse(refresh);
}

void ListPane::copyIntoItem(u32 index, const PaneBase& templatePane, u32 copyFlags) {
    if (index >= itemCount || items[index].pane == nullptr || templatePane.getParam() == nullptr) return;
    const u32 id = templatePane.getParam()->hashId;
    PaneBase* target = nullptr;
    items[index].pane->traverse([&](PaneBase& p) {
        if (p.getParam()->templateHashId != id) return false;
        target = &p;
        return true;
    });
    if (target == nullptr) return;
    target->copyFrom(templatePane, copyFlags);
    updateChildTransform(index);
}

void ListPane::drawSelf(const DrawContext&) {}

void ListPane::drawChildren(const DrawContext& context) {
    if (listParam == nullptr) {
        PaneBase::drawChildren(context);
        return;
    }
    if (listParam->getBody()[L::DrawByLayer] == 1) {
        const u32 layers = listParam->getChildCount();
        for (u32 c = 0; c < layers; ++c) {
            for (u32 i = 0; i < drawCount; ++i) {
                PaneBase* p = drawList[i];
                if (p->needsCalc == 0) continue;
                PaneBase* child = p->getFirstChild();
                for (u32 n = 0; child != nullptr && n < c; ++n)
                    child = child->getNext();
                if (child != nullptr) child->draw(context);
            }
        }
        return;
    }
    for (u32 i = 0; i < drawCount; ++i)
        if (drawList[i]->needsCalc != 0) drawList[i]->draw(context);
}

void ListPane::afterDrawChildrenHook(const DrawContext& context) {
    for (ScrollGroup& g : scrollGroups)
        if (g.rootPane != nullptr) g.rootPane->draw(context);
}

void ListPane::responderShapesHook(const DrawContext& context, f32) {
    for (ScrollGroup& g : scrollGroups)
        if (g.rootPane != nullptr) g.rootPane->drawResponderShapes(context);
    for (u32 k = 0; k < itemCount; ++k)
        if (items[k].pane != nullptr) items[k].pane->drawResponderShapes(context);
}

void ListPane::visibleRange(i64& first, i64& last) const {
    first = last = 0;
    if ((flags & FlagVisibleRangeOnly) == 0) return;
    i64 index[2] = {0, 0}; // column, row
    for (u32 g : {1u, 0u}) {
        const ScrollPane* s = scrollGroups[g].scrollPane;
        if (s == nullptr || nearZero(s->axis.targetPosition) || nearZero(s->axis.step)) continue;
        const f32 v = -(s->axis.targetPosition - s->axis.origin) / s->axis.step;
        index[s->isHorizontal() ? 0 : 1] = v > 0.0f ? static_cast<i64>(v) : 0;
    }
    first = index[0] + index[1] * columns;
    const i64 down = cellHeight != 0.0f ? static_cast<i64>(param->currentSize[1] / cellHeight) : 0;
    const i64 across = cellWidth != 0.0f ? static_cast<i64>(param->currentSize[0] / cellWidth) : 0;
    last = first + down * across - 1;
}

void ListPane::enumResponders(ResponderContext& context) {
    if (listParam == nullptr) {
        PaneBase::enumResponders(context);
        return;
    }
    const PointerInput& in = frameInput(*this);
    const bool pointer = in.deviceKind == 4;
    f32 rect[4];
    screenRect(rect);
    const bool inside = (flags & FlagButtonEnabled) != 0 && pointer && in.x > rect[0] && in.x < rect[0] + rect[2] &&
                        in.y > rect[1] && in.y < rect[1] + rect[3];
    const u8 wasInside = pointerInside, sawPointer = pointerModeSeen;
    pointerInside = inside ? 1 : 0;
    pointerModeSeen = pointer ? 1 : 0;
    i64 first = 0, last = 0;
    visibleRange(first, last);
    const bool keepOutside = (flags & FlagKeepItemsOutside) != 0;
    if (wasInside != 0 && !inside && !keepOutside) {
        sendAreaOutEvent();
        return;
    }
    if (!keepOutside && !pointer && sawPointer != 0) {
        sendAreaOutEvent();
        return;
    }
    if ((flags & FlagButtonEnabled) == 0 || !(inside || keepOutside) || !scrollIdle()) return;
    const bool viewOnly = (flags & FlagInputInViewOnly) != 0;
    struct Walk final : PaneTraverser {
        ResponderContext& context;
        bool viewOnly;
        u8 active = 1;
        Walk(ResponderContext& c, bool v) : context(c), viewOnly(v) {}
        static bool shown(const PaneBase& p) { return p.getParam()->getData().hidden == 0; }
        bool canEnter(PaneBase& p) override {
            return (p.getFlags() & FlagEnumerateChildren) != 0 && shown(p) && (!viewOnly || p.needsCalc != 0);
        }
        bool visit(PaneBase& q) override {
            const PaneParamData& d = q.getParam()->getData();
            if (d.excluded != 0 || d.hidden != 0) return false;
            if ((q.getFlags() & FlagButtonEnabled) != 0 && (!viewOnly || q.needsCalc != 0))
                if (Responder* r = q.getResponder()) r->active = active;
            q.enumResponders(context);
            return false;
        }
    } walk(context, viewOnly);
    const bool listShown = param->getData().hidden == 0;
    for (u32 k = 0; k < drawCount; ++k) {
        PaneBase& p = *drawList[k];
        if (viewOnly && p.needsCalc == 0) continue;
        p.enumResponders(context);
        if (listShown && (p.flags & FlagEnumerateChildren) != 0) {
            walk.active = (flags & FlagVisibleRangeOnly) == 0 || (first <= i64(k) && i64(k) <= last) ? 1 : 0;
            p.traverse(walk);
        }
    }
}

void ListPane::sendAreaOutEvent() {
    ResponderContext scratch(listPool);
    Responder* pressed[64];
    u32 count = 0;
    const auto take = [&](PaneBase& p) {
        Responder* r = p.getResponder();
        if ((p.getFlags() & FlagButtonEnabled) != 0 && r != nullptr && r->state == 1 && count < 64) pressed[count++] = r;
    };
    const bool viewOnly = (flags & FlagInputInViewOnly) != 0;
    const bool listShown = param->getData().hidden == 0;
    for (u32 k = 0; k < drawCount; ++k) {
        PaneBase& p = *drawList[k];
        if (viewOnly && p.needsCalc == 0) continue;
        p.enumResponders(scratch);
        take(p);
        if (!listShown || (p.flags & FlagEnumerateChildren) == 0) continue;
        struct Walk final : PaneTraverser {
            ResponderContext& context;
            const decltype(take)& collect;
            Walk(ResponderContext& c, const decltype(take)& t) : context(c), collect(t) {}
            bool canEnter(PaneBase& q) override { return (q.getFlags() & FlagEnumerateChildren) != 0; }
            bool visit(PaneBase& q) override {
                if (q.getParam()->getData().excluded != 0) return false;
                collect(q);
                q.enumResponders(context);
                return false;
            }
        } walk(scratch, take);
        p.traverse(walk);
    }
    scratch.clear();
    const PointerEvent none{};
    for (u32 i = 0; i < count; ++i)
        if (pressed[i]->state == 1) pressed[i]->hoverOut(none);
}

void ListPane::setButtonEnable(bool enable) {
    setResponseEnable(enable);
    if (((flags & FlagButtonEnabled) != 0) != enable) {
        if (enable)
            flags |= FlagButtonEnabled;
        else
            flags &= ~FlagButtonEnabled;
        if (responder != nullptr) responder->active = enable ? 1 : 0;
        if (!enable)
            if (ResponseManager* responses = ResponseManager::getInstance()) responses->dropButton(this);
    }
    for (u32 k = 0; k < itemCount; ++k)
        if (items[k].pane != nullptr) items[k].pane->setButtonEnable(enable);
}

void ListPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    const auto* src = dynamic_cast<const ListPane*>(&source);
    if (src != nullptr && src != this && listParam != nullptr && src->listParam != nullptr) {
        std::memcpy(listParam->getBody(), src->listParam->getBody(), ListParam::BodySize);
        const u32 serial = param->getData().serial;
        copyCommonRecord(param->getData(), src->param->getData(), static_cast<i32>(copyFlags));
        param->getData().serial = serial;
    }
    PaneBase::copyFrom(source, copyFlags);
}

bool ListPane::traverse(PaneTraverser& traverser) {
    for (ScrollGroup& g : scrollGroups)
        if (g.rootPane != nullptr) (void)g.rootPane->traverse(traverser);
    return PaneBase::traverse(traverser);
}

bool ListPane::traverse(const std::function<bool(PaneBase&)>& visit) {
    for (ScrollGroup& g : scrollGroups)
        if (g.rootPane != nullptr) (void)g.rootPane->traverse(visit);
    return PaneBase::traverse(visit);
}

u32 ListPane::countDescendants() const {
    if (descendantCountValid != 0) return descendantCount;
    u32 n = PaneBase::countDescendants();
    for (const ScrollGroup& g : scrollGroups)
        if (g.rootPane != nullptr) n += g.rootPane->countDescendants();
    descendantCount = n;
    descendantCountValid = 1;
    return n;
}

void ListPane::assignHashIds(const PaneIdPath* path, PaneHashList&) {
    PaneBase::assignHashIds(path, templateIds);
}

void ListPane::restoreHashIds(PaneIdCursor&) {
    PaneIdCursor own{templateIds.data(), templateIds.getCount(), 0};
    PaneBase::restoreHashIds(own);
}

PaneBase* ListPane::findChildBySerialWithItems(u32 serial, bool* found) {
    PaneBase* p = PaneBase::findChildBySerial(serial);
    for (u32 k = 0; p == nullptr && k < itemCount; ++k) {
        PaneBase* item = items[k].pane;
        if (item == nullptr) continue;
        if (item->getParam()->getData().serial == serial)
            p = item;
        else
            p = item->findChildBySerial(serial);
    }
    if (found != nullptr) *found = p != nullptr;
    return p;
}

} // namespace ks::lyt
