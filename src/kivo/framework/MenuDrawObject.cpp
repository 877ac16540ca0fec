#include "kivo/framework/MenuDrawObject.h"

#include <cmath>
#include <functional>
#include <new>

#include "kivo/application/menu/MenuEase.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "ks/math/Ease.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

constexpr const char* SourceFile = "Framework/Menu/MenuObject";

MenuDrawObject g_dummy;

ks::lyt::PaneParamData* PaneData(ks::lyt::PaneBase* pane) {
    return pane != nullptr && pane->getParam() != nullptr ? &pane->getParam()->getData() : nullptr;
}

template <class T> MenuDrawObject* NewObject() {
    void* block = Ov::Memory::Allocate(sizeof(T), 8, Ov::Memory::MS_MENU, SourceFile, 0);
    return block != nullptr ? new (block) T() : nullptr;
}

} // namespace

u32 ModulateColor(u32 c, u32 a, u32 b) {
    if (a == 255 && b == 255) return c;
    const u32 r = (c & 0xFF) * b / 255;
    const u32 g = ((c >> 8) & 0xFF) * b / 255;
    const u32 bl = ((c >> 16) & 0xFF) * b / 255;
    const u32 al = (c >> 24) * a / 255;
    return r | g << 8 | bl << 16 | al << 24;
}

MenuDrawObject& DummyDrawObject() {
    return g_dummy;
}

MenuDrawObject::~MenuDrawObject() {
    pane = nullptr;
}

bool MenuDrawObject::IsDummy() const {
    return this == &g_dummy;
}

u8 MenuDrawObject::GetRecordKind() const {
    return record != nullptr ? RecordU8(record, 5) : 0;
}

u32 MenuDrawObject::GetDepth() const {
    if (pane != nullptr) {
        u32 d = 0;
        for (ks::lyt::PaneBase* p = pane->getParent(); p != nullptr; p = p->getParent())
            ++d;
        return d;
    }
    return record != nullptr ? RecordU8(record, 4) : 0;
}

void MenuDrawObject::WritePanePosition() {
    if (ks::lyt::PaneParamData* d = PaneData(pane)) {
        d->position[0] = x;
        d->position[1] = y;
    }
}

void MenuDrawObject::Modulate(MenuDrawState& state) const {
    state.alpha = MenuColorProduct(state.alpha, alpha);
    state.brightness = MenuColorProduct(state.brightness, brightness);
}

namespace {

// A pane with a callback takes responses (its children keep theirs, so the press stays with
// it); its responder answers even when it was made while the pane was hidden (a hidden button
// shown later).
void EnableButtonResponses(ks::lyt::PaneBase& pane) {
    if (!pane.setResponseEnable(true)) return;
    if (ks::lyt::Responder* responder = pane.getResponder()) responder->enabled = 1;
}

} // namespace

void MenuDrawObject::SetDecideCallback(const ButtonCallback& callback, const void* owner, u64 value) {
    if (pane == nullptr) return;
    pane->onDecideCallback = {callback, {reinterpret_cast<unsigned long>(owner), static_cast<unsigned long>(value)}};
    EnableButtonResponses(*pane);
}

void MenuDrawObject::SetSelectCallback(const ButtonCallback& callback, const void* owner, u64 value) {
    if (pane == nullptr) return;
    pane->onSelectCallback = {callback, {reinterpret_cast<unsigned long>(owner), static_cast<unsigned long>(value)}};
    EnableButtonResponses(*pane);
}

void MenuDrawObject::SetVisible(bool visible, bool) {
    if (this == &g_dummy) return;
    flags = visible ? (flags | FlagVisible) : (flags & ~FlagVisible);
    if (ks::lyt::PaneParamData* d = PaneData(pane)) d->hidden = visible ? 0 : 1;
}

void MenuDrawObject::ResetPosition(bool) {
    if (this == &g_dummy) return;
    if (pane != nullptr) {
        x = static_cast<f32>(paneX);
        y = static_cast<f32>(paneY);
        WritePanePosition();
        return;
    }
    x = offsetX + (record != nullptr ? RecordS16(record, 8) : 0);
    y = offsetY + (record != nullptr ? RecordS16(record, 10) : 0);
}

void MenuDrawObject::ResetSize() {
    if (this == &g_dummy) return;
    ResetPosition(true);
    if (pane != nullptr) {
        w = static_cast<f32>(paneW);
        h = static_cast<f32>(paneH);
        const f32 wh[2] = {w, h};
        if (pane->getParam() != nullptr) pane->setSize(wh);
        return;
    }
    w = record != nullptr ? RecordS16(record, 12) : 0;
    h = record != nullptr ? RecordS16(record, 14) : 0;
}

void MenuDrawObject::Move(bool, f32 dx, f32 dy) {
    if (this == &g_dummy) return;
    x += dx;
    y += dy;
    if (ks::lyt::PaneParamData* d = PaneData(pane)) {
        d->position[0] += dx;
        d->position[1] += dy;
    }
}

void MenuDrawObject::SetPaneOrigin(f32 ox, f32 oy) {
    if (ks::lyt::PaneParamData* d = PaneData(pane)) {
        d->pivot[0] = ox;
        d->pivot[1] = oy;
    }
}

void MenuDrawObject::SetPaneOffset(f32 ox, f32 oy) {
    if (pane != nullptr && pane->getParam() != nullptr) {
        pane->getParam()->runtimeOrigin[0] = ox;
        pane->getParam()->runtimeOrigin[1] = oy;
    }
}

void MenuDrawObject::SetScale(f32 sx, f32 sy) {
    if (ks::lyt::PaneParamData* d = PaneData(pane)) {
        d->scale[0] = sx;
        d->scale[1] = sy;
    }
}

MenuVec2 MenuDrawObject::GetScale() const {
    if (ks::lyt::PaneParamData* d = PaneData(pane)) return {d->scale[0], d->scale[1]};
    return {1.0f, 1.0f};
}

MenuVec2 MenuDrawObject::GetLocalPosition() const {
    if (ks::lyt::PaneParamData* d = PaneData(pane)) return {d->position[0], d->position[1]};
    return {x, y};
}

void MenuDrawObject::Draw(Ov::Graphics::CommandContext&, MenuDrawState&) {}

void MenuDrawObject::Update() {
    UpdateMove();
    UpdateFade();
}

void MenuDrawObject::Attach(MenuWindowWrap* o) {
    if (this != &g_dummy) owner = o;
}

void MenuDrawObject::UpdateMove() {
    if (move.active == 0) return;
    const u32 now = g_menuSystem.frameCounters[g_menuSystem.currentLayer & 3];
    const i32 t = static_cast<i32>(now - move.startFrame);
    if (t < move.delay) return;
    const i32 elapsed = t - move.delay;
    const f32 rate = Kivo::Application::CalcEaseRate(move.ease, static_cast<i32>(move.duration), elapsed);
    if (rate < 1.0f && elapsed < static_cast<i32>(move.duration)) {
        x = static_cast<f32>(move.startX + static_cast<i32>(rate * static_cast<f32>(move.deltaX)));
        y = static_cast<f32>(move.startY + static_cast<i32>(rate * static_cast<f32>(move.deltaY)));
    } else {
        x = static_cast<f32>(move.startX + move.deltaX);
        y = static_cast<f32>(move.startY + move.deltaY);
        move.active = 0;
    }
    WritePanePosition();
}

void MenuDrawObject::UpdateFade() {
    if (fade.duration == 0.0f) return;
    fade.elapsed += 1.0f;
    if (fade.elapsed < fade.delay) return;
    const f32 t = fade.elapsed - fade.delay;
    f32 a;
    if (t >= fade.duration) {
        a = fade.to;
        fade.duration = 0.0f;
        if (fade.to == 0.0f && fade.hideAtEnd != 0) SetVisible(false, true);
    } else {
        a = fade.from + ks::math::ease(static_cast<int>(fade.ease), t / fade.duration) * (fade.to - fade.from);
    }
    // Without a pane the fade has nowhere to go: the alpha lives in the pane.
    if (ks::lyt::PaneParamData* d = PaneData(pane)) d->color[3] = a;
}

void MenuDrawObject::Bind(MenuDrawObjectList* l, const u8* r) {
    if (this == &g_dummy) return;
    list = l;
    record = r != nullptr ? r : ZeroPartsRecord();
    x = RecordS16(record, 8);
    y = RecordS16(record, 10);
    w = RecordS16(record, 12);
    h = RecordS16(record, 14);
    recordId = RecordS16(record, 0);
    index = RecordU8(record, 2);
    z = RecordS8(record, 7);
    alpha = 255;
    brightness = 255;
    if (ks::lyt::PaneParamData* d = PaneData(pane)) {
        for (f32& c : d->color)
            c = 1.0f;
    }
    if (GetRecordKind() == PartsRecordKind::Gauge && l != nullptr) l->flags |= MenuDrawObjectList::HasGauge;
    offsetX = offsetY = 0;
    flags = 0;
    userId = 0xFFFF;
    if (ks::lyt::PaneParamData* d = PaneData(pane)) {
        // The layout engine's panes carry no enable word or inactive byte yet: a pane object
        // starts active.
        paneX = static_cast<i32>(d->position[0]);
        paneY = static_cast<i32>(d->position[1]);
        paneW = static_cast<i32>(d->size[0]);
        paneH = static_cast<i32>(d->size[1]);
        paneScaleX = d->scale[0];
        paneScaleY = d->scale[1];
        const bool visible = d->hidden == 0;
        if (visible) flags |= FlagVisibleAtBuild;
        SetVisible(visible, false);
        x = static_cast<f32>(paneX);
        y = static_cast<f32>(paneY);
        w = static_cast<f32>(paneW);
        h = static_cast<f32>(paneH);
        return;
    }
    const bool visible = (RecordU8(record, 6) & 1) != 0;
    if (visible) flags |= FlagVisibleAtBuild;
    SetVisible(visible, false);
}

void MenuDrawObject::PlaceInTree(u32& depth, MenuPlacementStack& stack) {
    const u32 own = GetDepth();
    if (own <= depth) {
        u32 pops = depth - own + 1;
        while (pops-- > 0 && stack.count > 0)
            --stack.count;
    }
    offsetX = offsetY = 0;
    for (int i = 0; i < stack.count; ++i) {
        offsetX += stack.entries[i].x;
        offsetY += stack.entries[i].y;
    }
    ResetPosition(false);
    const bool canHaveChildren =
        pane != nullptr ? pane->getFirstChild() != nullptr : GetRecordKind() == PartsRecordKind::Group;
    if (canHaveChildren && stack.count < MenuPlacementStack::Capacity) {
        MenuVec2 p;
        if (pane != nullptr) {
            p = GetLocalPosition();
        } else {
            p = {static_cast<f32>(RecordS16(record, 8)), static_cast<f32>(RecordS16(record, 10))};
        }
        stack.entries[stack.count++] = p;
    }
    depth = own;
}

f32 MenuDrawObject::GetFramePartSize(int i) const {
    // Window panes report their frame parts through the layout engine, which has no window
    // pane yet; groups answer the width of their nine-slice rectangle.
    if (i < 0 || i >= 9) return 0.0f;
    if (const auto* g = dynamic_cast<const MenuGroupDrawObject*>(this))
        return static_cast<f32>(g->slices[i].right - g->slices[i].left);
    return 0.0f;
}

void MenuDrawObject::SetPaneAnchor(int i) {
    ks::lyt::PaneParamData* d = PaneData(pane);
    if (d == nullptr) return;
    const bool inRange = i >= 0 && i <= 8;
    d->parentAnchor[0] = inRange ? static_cast<f32>(i / 3) : 0.0f;
    d->parentAnchor[1] = inRange ? static_cast<f32>(i % 3) : 0.0f;
}

// Groups.

template <class F> void MenuGroupDrawObject::ForSubtree(F&& f) {
    if (list == nullptr || list->objects == nullptr) return;
    const u32 own = GetDepth();
    for (u32 i = listIndex + 1; i < list->count; ++i) {
        MenuDrawObject* o = list->objects[i];
        if (o == nullptr || o->GetDepth() <= own) break;
        f(*o);
    }
}

void MenuGroupDrawObject::SetVisible(bool visible, bool withChildren) {
    MenuDrawObject::SetVisible(visible, withChildren);
    if ((groupFlags & GroupPropagate) != 0 && withChildren)
        ForSubtree([&](MenuDrawObject& o) { o.SetVisible(visible, false); });
}

void MenuGroupDrawObject::ResetPosition(bool withChildren) {
    MenuDrawObject::ResetPosition(withChildren);
    if ((groupFlags & GroupPropagate) != 0 && withChildren)
        ForSubtree([](MenuDrawObject& o) { o.ResetPosition(false); });
}

void MenuGroupDrawObject::Move(bool withChildren, f32 dx, f32 dy) {
    MenuDrawObject::Move(withChildren, dx, dy);
    if (!withChildren) return;
    const f32 tx = std::trunc(dx);
    const f32 ty = std::trunc(dy);
    ForSubtree([&](MenuDrawObject& o) { o.Move(false, tx, ty); });
}

void MenuGroupDrawObject::Attach(MenuWindowWrap* o) {
    owner = o;
    selectedPalette = 0;
    normalPalette = RecordU8(record, 24);
    count = RecordU8(record, 25);
    groupFlags = RecordU8(record, 26) & 0x7F;
    insetX = RecordS8(record, 28);
    insetY = RecordS8(record, 29);
    frameColor = RecordU32(record, 32);
    frame = nullptr;
    const i16 chipId = RecordS16(record, 20);
    const PartsData* parts = list != nullptr ? list->parts : nullptr;
    u16 number = 0;
    if (chipId != 0 && parts != nullptr && parts->HasChipList() && parts->FindChip(chipId, number)) {
        ChipTexture* chip = FindChipTexture(parts->ChipCode(number));
        PartsSprite sprites[9];
        const u16 selector = RecordU16(record, 22);
        if (chip->IsLoaded() &&
            GetChipRecords(*parts, chipId, static_cast<i8>(selector >> 8), selector & 0xFF, 9, sprites)) {
            frame = chip;
            for (int i = 0; i < 9; ++i)
                slices[i] = SpriteRect(sprites[i]);
        }
    }
    if (pane != nullptr) count = static_cast<u8>(pane->getChildCount());
    if (frame != nullptr) groupFlags |= GroupHasFrame;
    customDraw = nullptr;
    customUser = 0;
    if (pane == nullptr) SetVisible(frame != nullptr, false);
}

void MenuGroupDrawObject::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    if (frame != nullptr) frame->palette = (groupFlags & GroupSelectedPalette) != 0 ? selectedPalette : normalPalette;
    if ((groupFlags & GroupHasFrame) != 0 && frame != nullptr) {
        Modulate(state);
        state.color = frameColor;
        state.color2 = ModulateColor(frameColor, state.alpha, state.brightness);
        MenuSpriteContext sprite = SpriteContextOf(state);
        SpriteTextureBinding storage;
        const SpriteTextureBinding* binding = ChipBinding(context, frame, storage);
        const SpriteColors colors = SpriteColorsOf(state.color2);
        const i32 left = static_cast<i32>(x) + insetX;
        const i32 top = static_cast<i32>(y) + insetY;
        const i32 innerW = static_cast<i32>(w) - 2 * insetX;
        const i32 innerH = static_cast<i32>(h) - 2 * insetY;
        const i32 topH = slices[0].bottom - slices[0].top;
        const i32 bottomH = slices[6].bottom - slices[6].top;
        const i32 rowTop[3] = {top, top + topH, top + innerH - bottomH};
        const i32 rowBottom[3] = {top + topH, top + innerH - bottomH, top + innerH};
        for (int r = 0; r < 3; ++r) {
            if (r == 1 && rowBottom[1] - rowTop[1] <= 0) continue;
            const MenuSpriteRect* row = &slices[3 * r];
            const i32 leftW = row[0].right - row[0].left;
            const i32 rightW = row[2].right - row[2].left;
            const i32 midW = innerW - leftW - rightW;
            const i32 cols[4] = {left, left + leftW, left + leftW + midW, left + leftW + midW + rightW};
            for (int c = 0; c < 3; ++c)
                DrawTexturedRect(sprite, context, binding, SpriteUvOf(row[c]), cols[c], rowTop[r], cols[c + 1],
                                 rowBottom[r], colors);
        }
    }
    if (customDraw != nullptr) {
        if (ks::lyt::PaneParamData* d = PaneData(pane)) state.color = PackColor(d->color);
        customDraw(context, state, this, customUser);
    }
}

// Lists of objects.

MenuDrawObjectList::~MenuDrawObjectList() {
    Release();
}

MenuDrawObject* MenuDrawObjectList::Get(u32 i) const {
    return objects != nullptr && i < count && objects[i] != nullptr ? objects[i] : &g_dummy;
}

void MenuDrawObjectList::Update() {
    for (u32 i = 0; i < count; ++i)
        if (objects[i] != nullptr && objects[i]->IsVisible()) objects[i]->Update();
}

void MenuDrawObjectList::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    DrawDrawObjects(this, context, state, false);
}

void MenuDrawObjectList::Release() {
    if (objects != nullptr) {
        for (u32 i = 0; i < count; ++i)
            if (objects[i] != nullptr) objects[i]->ReleaseResources();
        for (u32 i = 0; i < count; ++i)
            DeleteDrawObject(objects[i]);
        Ov::Memory::Free(objects);
    }
    objects = nullptr;
    count = 0;
}

MenuDrawObject* CreateDrawObjectForPane(u32 type) {
    switch (static_cast<ks::lyt::PaneType>(type)) {
    case ks::lyt::PaneType::Image:
        return NewObject<MenuImageDrawObject>();
    case ks::lyt::PaneType::Text:
        return NewObject<MenuTextDrawObject>();
    case ks::lyt::PaneType::Numeric:
        return NewObject<MenuNumDrawObject>();
    case ks::lyt::PaneType::List:
        return NewObject<MenuListDrawObject>();
    case ks::lyt::PaneType::Gauge:
        return NewObject<MenuGaugeDrawObject>();
    case ks::lyt::PaneType::Button:
        return NewObject<MenuButtonDrawObject>();
    case ks::lyt::PaneType::Scroll:
        return NewObject<MenuScrollDrawObject>();
    default:
        return NewObject<MenuGroupDrawObject>();
    }
}

MenuDrawObject* CreateDrawObjectForRecord(u8 kind) {
    switch (kind) {
    case PartsRecordKind::Group:
        return NewObject<MenuGroupDrawObject>();
    case PartsRecordKind::Image:
        return NewObject<MenuImageDrawObject>();
    case PartsRecordKind::Text:
        return NewObject<MenuTextDrawObject>();
    case PartsRecordKind::List:
        return NewObject<MenuListDrawObject>();
    case PartsRecordKind::Number:
        return NewObject<MenuNumDrawObject>();
    case PartsRecordKind::Gauge:
        return NewObject<MenuGaugeDrawObject>();
    default:
        return nullptr;
    }
}

void DeleteDrawObject(MenuDrawObject* o) {
    if (o == nullptr || o == &g_dummy) return;
    o->~MenuDrawObject();
    Ov::Memory::Free(o);
}

bool BuildDrawObjectsFromParts(MenuWindowWrap* window, const PartsData* parts, int windowIndex) {
    if (window == nullptr) return false;
    PartsWindow record;
    const bool valid = parts == nullptr || parts->GetWindow(windowIndex, record);
    if (window->drawObjects == nullptr) {
        void* block = Ov::Memory::Allocate(sizeof(MenuDrawObjectList), 8, Ov::Memory::MS_MENU, SourceFile, 0);
        if (block == nullptr) return false;
        window->drawObjects = new (block) MenuDrawObjectList();
    }
    MenuDrawObjectList& list = *window->drawObjects;
    list.Release();
    list.parts = parts;
    list.owner = window;
    list.flags = 0;
    if (!valid) return false;
    if (record.count != 0) {
        const bool shown = (record.Flags() & 1) != 0;
        if (shown) list.flags |= MenuDrawObjectList::RootVisible;
        if (list.root != nullptr) {
            if (ks::lyt::PaneParamData* d = PaneData(list.root)) d->hidden = shown ? 0 : 1;
            if (ks::lyt::PaneParamData* d = PaneData(list.root->getFirstChild())) d->hidden = shown ? 0 : 1;
        }
        list.objects = static_cast<MenuDrawObject**>(
            Ov::Memory::Allocate(sizeof(MenuDrawObject*) * record.count, 16, Ov::Memory::MS_MENU, SourceFile, 0));
        if (list.objects == nullptr) return false;
    }
    MenuPlacementStack stack;
    u32 depth = 2;
    const u8* r = record.records;
    for (u32 i = 0; i < record.count; ++i) {
        const u8 kind = RecordU8(r, 5);
        MenuDrawObject* o = CreateDrawObjectForRecord(kind);
        if (o == nullptr) break; // out of memory: the objects so far stay
        o->pane = nullptr;
        o->Bind(&list, r);
        o->PlaceInTree(depth, stack);
        o->listIndex = i;
        list.objects[i] = o;
        list.count = static_cast<u16>(i + 1);
        o->Attach(window);
        r += PartsRecordLength(kind);
    }
    window->x = record.X();
    window->y = record.Y();
    window->width = record.Width();
    window->height = record.Height();
    window->SetPriority(static_cast<u8>(90 + record.PriorityOffset()));
    return true;
}

bool BuildDrawObjectsFromPanes(MenuWindowWrap* window, ks::lyt::PaneBase* root, const char* packageName) {
    if (window == nullptr || root == nullptr) return false;
    if (window->drawObjects == nullptr) {
        void* block = Ov::Memory::Allocate(sizeof(MenuDrawObjectList), 8, Ov::Memory::MS_MENU, SourceFile, 0);
        if (block == nullptr) return false;
        window->drawObjects = new (block) MenuDrawObjectList();
    }
    MenuDrawObjectList& list = *window->drawObjects;
    list.Release();
    list.parts = nullptr;
    list.owner = window;
    list.root = root;
    list.flags = 0;
    if (ks::lyt::PaneParamData* d = PaneData(root); d != nullptr && d->hidden == 0)
        list.flags |= MenuDrawObjectList::RootVisible;
    // Every pane of the tree, and the items of its lists with their panes.
    u32 total = 1;
    const auto countItems = [](ks::lyt::PaneBase& pane) {
        u32 n = 0;
        if (const auto* grid = dynamic_cast<const ks::lyt::ListPane*>(&pane))
            for (u32 k = 0; k < grid->getItemCount(); ++k)
                if (ks::lyt::PaneBase* item = grid->getItem(k)) n += 1 + item->countDescendants();
        return n;
    };
    total += countItems(*root);
    root->traverse(std::function<bool(ks::lyt::PaneBase&)>([&](ks::lyt::PaneBase& p) {
        total += 1 + countItems(p);
        return false;
    }));
    list.objects = static_cast<MenuDrawObject**>(
        Ov::Memory::Allocate(sizeof(MenuDrawObject*) * total, 16, Ov::Memory::MS_MENU, SourceFile, 0));
    if (list.objects == nullptr) return false;
    MenuPlacementStack stack;
    u32 depth = 2;
    bool complete = true;
    auto add = [&](ks::lyt::PaneBase& pane) {
        MenuDrawObject* o = CreateDrawObjectForPane(pane.getType());
        if (o == nullptr) {
            complete = false;
            return true; // out of memory: the objects so far stay
        }
        o->pane = &pane;
        // Before Attach: a list finds its list parameters by the package.
        o->packageName = packageName != nullptr ? packageName : "none";
        o->Bind(&list, nullptr);
        o->PlaceInTree(depth, stack);
        for (ks::lyt::PaneBase* p = pane.getParent(); p != nullptr; p = p->getParent())
            if (p->getType() == static_cast<u32>(ks::lyt::PaneType::List)) o->insideList = 1;
        o->listIndex = list.count;
        list.objects[list.count++] = o;
        o->Attach(window);
        return list.count >= total;
    };
    // A list's items follow the list, before its own children.
    std::function<bool(ks::lyt::PaneBase&)> visit = [&](ks::lyt::PaneBase& pane) {
        if (add(pane)) return true;
        if (auto* grid = dynamic_cast<ks::lyt::ListPane*>(&pane)) {
            for (u32 k = 0; k < grid->getItemCount(); ++k) {
                ks::lyt::PaneBase* item = grid->getItem(k);
                if (item == nullptr) continue;
                if (visit(*item) || item->traverse(visit)) return true;
            }
        }
        return false;
    };
    if (!visit(*root)) root->traverse(visit);
    return complete;
}

MenuDrawObject* FindDrawObjectById(const MenuDrawObjectList* list, i32 id) {
    if (list == nullptr) return &g_dummy;
    for (u32 i = 0; i < list->count; ++i) {
        MenuDrawObject* o = list->objects[i];
        if (o == nullptr) continue;
        if (o->pane == nullptr ? o->recordId == id : o->userId == id) return o;
    }
    return &g_dummy;
}

MenuDrawObject* FindDrawObjectByPaneHash(const MenuDrawObjectList* list, u32 hash) {
    if (list == nullptr) return &g_dummy;
    for (u32 i = 0; i < list->count; ++i) {
        MenuDrawObject* o = list->objects[i];
        if (o != nullptr && o->pane != nullptr && o->pane->getParam() != nullptr && o->pane->getParam()->hashId == hash)
            return o;
    }
    return &g_dummy;
}

} // namespace Kivo::Framework
