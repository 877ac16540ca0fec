// A window's own layout: loaded from the menu layout table into a registered layout instance,
// stepped with the window, queued for drawing while the window is drawn, released with it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuLayoutInstance.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/NameHash.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/WindowPane.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

// The frame's menus: recorded while the game's frame draws, run once the screen's layouts are
// queued.
constexpr u64 MenuDrawListBytes = 1024 * 1024;
struct MenuDrawList {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext commands;
    bool recorded = false;
} g_menuDrawList;

ks::lyt::InstanceHandle HandleOf(const MenuWindow* w) {
    return {w->layoutSlot, w->layoutSerial};
}

bool PaneHasTag(const ks::lyt::PaneBase* pane, u32 tag);

} // namespace

bool MenuWindow::LoadLayout(int layoutId, int arg) {
    bool loaded = false;
    {
        // The text panes built get their texts in one pass as this scope ends, found or not.
        const text_pane_extension::TextPaneCollect collect;
        loaded = LoadLayoutPanes(layoutId, arg);
    }
    if (loaded) DecorateWindowButtons(this);
    return loaded;
}

bool MenuWindow::LoadLayoutPanes(int layoutId, int arg) {
    ReleaseLayout();
    const MenuResourceManager::LayoutEntry* entry =
        g_menuResourceManager != nullptr ? g_menuResourceManager->GetLayout(layoutId) : nullptr;
    if (entry == nullptr || entry->data == nullptr || entry->size == 0) return false;
    if (ks::lyt::InstanceManager::getInstance() == nullptr) return false;
    LayoutInstanceDesc desc;
    desc.layoutId = layoutId;
    desc.data = entry->data;
    desc.size = entry->size;
    // A layout archive registered with the layout resources shares its texture handle.
    if (ks::lyt::ResourceManager* resources = ks::lyt::ResourceManager::getInstance())
        if (const ks::lyt::TextureSource* shared = resources->findArchiveTextures(entry->data)) {
            desc.textures[0] = *shared;
            desc.textureCount = 1;
        }
    // The argument picks the variant: of a root with several children only that one is built.
    desc.variant = arg;
    ks::lyt::Instance* instance = nullptr;
    const ks::lyt::InstanceHandle handle = CreateLayoutInstance(desc, &instance);
    if (handle.slot < 0 || instance == nullptr) {
        nn::diag::LogVerbose(1, "menu: layout %d has no room in the layout instance table or did not load", layoutId);
        return false;
    }
    ks::lyt::RootPane* root = instance->getRootPane();
    layoutSlot = handle.slot;
    layoutSerial = handle.serial;
    auto* wrap = dynamic_cast<MenuWindowWrap*>(this);
    if (wrap != nullptr) (void)MenuObject::BuildDrawObjects(instance, layoutId, wrap);
    // Marked even when memory ran out part way, so the objects made go with the layout.
    if (drawObjects != nullptr && drawObjects->root == root) {
        drawObjects->layoutId = layoutId;
        drawObjects->second = arg;
    }
    const ks::lyt::PaneParamData& d = root->getParam()->getData();
    x = d.position[0];
    y = d.position[1];
    width = d.size[0];
    height = d.size[1];
    ApplyDeviceVisibility();
    return true;
}

namespace {

// The window kinds: the packs of layout ids 0-18, ended by a negative id.
struct WindowKind {
    const char* name;
    i32 id;
};
constexpr WindowKind WindowKinds[] = {
    {"mn_common", 0},      {"mn_commonwin", 1},     {"mn_itemicon", 2}, {"mn_event", 3},         {"mn_bt_main", 4},
    {"mn_status", 5},      {"mn_organize", 6},      {"mn_at_organize", 7}, {"mn_shop2", 8},       {"mn_hadrelreport", 9},
    {"mn_datainstall", 10}, {"mn_title", 11},       {"mn_option", 12},  {"mn_input", 13},        {"mn_world", 14},
    {"mn_bt_result", 15},  {"mn_network", 16},      {"mn_birthday", 17}, {"mn_key_layout", 18},  {nullptr, -1},
};

MenuDrawObject* ObjectOfPane(const MenuDrawObjectList& list, const ks::lyt::PaneBase* pane) {
    for (u32 i = 0; list.objects != nullptr && i < list.count; ++i)
        if (list.objects[i] != nullptr && list.objects[i]->pane == pane) return list.objects[i];
    return nullptr;
}

void SetDecorationText(MenuWindow* window, MenuDrawObject* o, u16 textId, int& texts) {
    auto* text = dynamic_cast<MenuTextDrawObject*>(o);
    if (text == nullptr || textId == 0) return;
    SetDrawObjectText(text, Kivo::Application::GetMenuText(textId));
    Kivo::Platform::TextState* state = text->text.state;
    if (state != nullptr && state->drawListener != nullptr && state->drawListener->IsSpecial()) {
        text->RefreshPaneText();
        const int kind = 0;
        window->RegisterDrawObject(o, &kind);
    }
    ++texts;
}

} // namespace

const char* WindowKindName(int layoutId) {
    const char* name = g_menuResourceManager != nullptr ? g_menuResourceManager->GetLayoutName(layoutId) : "none";
    const char* best = nullptr;
    size_t bestLength = 0;
    for (const WindowKind* k = WindowKinds; k->name != nullptr && k->id >= 0; ++k) {
        if (k->id == layoutId) return k->name;
        // Our layouts from id 19 on belong to the pack their name begins with.
        const size_t n = std::strlen(k->name);
        if (n > bestLength && std::strncmp(name, k->name, n) == 0 && (name[n] == 0 || name[n] == '_')) {
            best = k->name;
            bestLength = n;
        }
    }
    // A layout no pack claims is a window kind of its own name (the save/load window's
    // "mn_save_load").
    if (best == nullptr && std::strcmp(name, "none") != 0 && layoutId >= MenuResourceManager::FixedLayoutCount) return name;
    return best != nullptr ? best : "none";
}

void DecorateWindowButtons(MenuWindow* window) {
    if (window == nullptr || window->GetLayoutInstance() == nullptr || window->drawObjects == nullptr) return;
    MenuDrawObjectList& list = *window->drawObjects;
    const char* kind = WindowKindName(list.layoutId);
    int texts = 0, tagged = 0, buttons = 0, labels = 0, icons = 0;
    for (u32 i = 0; i < list.count; ++i) {
        MenuDrawObject* o = list.objects != nullptr ? list.objects[i] : nullptr;
        const ks::lyt::PaneParamBase* param = o != nullptr && o->pane != nullptr ? o->pane->getParam() : nullptr;
        if (param == nullptr || param->getData().hidden != 0) continue;
        // A text that follows what it shows each frame is laid out now and kept up to date.
        if (auto* text = dynamic_cast<MenuTextDrawObject*>(o)) {
            Kivo::Platform::TextState* state = text->text.state;
            if (state != nullptr && state->drawListener != nullptr && state->drawListener->IsSpecial()) {
                text->RefreshPaneText();
                const int kind0 = 0;
                window->RegisterDrawObject(o, &kind0);
                ++texts;
                continue;
            }
        }
        if (dynamic_cast<ks::lyt::ButtonPane*>(o->pane) != nullptr) {
            // The button's name after its three-character prefix names its decoration row.
            const char* name = param->getData().name;
            const i32 rowIndex = std::strlen(name) > 3 ? Kivo::Application::MenuDataManager::FindNamedEntry(kind, name + 3) : -1;
            Kivo::Application::MenuCommandRow row;
            if (rowIndex >= 0 && Kivo::Application::GetMenuCommandRow(rowIndex, row)) {
                ++buttons;
                MenuTextDrawObject* labelText = nullptr;
                MenuDrawObject* iconObject = nullptr;
                o->pane->traverse([&](ks::lyt::PaneBase& child) {
                    MenuDrawObject* c = ObjectOfPane(list, &child);
                    if (c == nullptr) return false;
                    if (PaneHasTag(&child, 2002)) {
                        SetDecorationText(window, c, row.nameTextId, labels);
                        if (auto* t = dynamic_cast<MenuTextDrawObject*>(c)) labelText = t;
                    } else if (PaneHasTag(&child, 2001)) {
                        if (auto* image = dynamic_cast<MenuImageDrawObject*>(c)) {
                            c->SetVisible(true, false);
                            if (image->LoadTexture(Kivo::Application::GetIconPartsName(row.iconRow))) ++icons;
                            iconObject = c;
                        }
                    } else if (PaneHasTag(&child, 2003)) {
                        SetDecorationText(window, c, row.padSubLabel, labels);
                    }
                    return false;
                });
                if (labelText != nullptr && iconObject != nullptr) labelText->linkedIcon = iconObject;
            }
            if (PaneHasTag(o->pane, 2010)) {
                const int kind1 = 1;
                window->RegisterDrawObject(o, &kind1);
                ++tagged;
            }
            continue;
        }
        if (PaneHasTag(o->pane, 2010)) {
            const int kind1 = 1;
            window->RegisterDrawObject(o, &kind1);
            ++tagged;
        }
    }
    if (texts + tagged != 0)
        nn::diag::LogVerbose(1, "menu: layout %d keeps %d self-updating text%s and %d tagged pane%s up to date",
                             list.layoutId, texts, texts == 1 ? "" : "s", tagged, tagged == 1 ? "" : "s");
    if (buttons != 0)
        nn::diag::LogVerbose(1, "menu: layout %d (%s) decorates %d button%s: %d text%s, %d icon%s", list.layoutId, kind,
                             buttons, buttons == 1 ? "" : "s", labels, labels == 1 ? "" : "s", icons,
                             icons == 1 ? "" : "s");
}

ks::lyt::Instance* MenuWindow::GetLayoutInstance() const {
    ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance();
    return manager != nullptr && layoutSlot >= 0 ? manager->find(HandleOf(this)) : nullptr;
}

const void* MenuWindow::FindLayoutArchiveFile(const char* name, u32* size) const {
    if (size != nullptr) *size = 0;
    if (name == nullptr || layoutSlot < 0 || drawObjects == nullptr || drawObjects->layoutId < 0 ||
        g_menuResourceManager == nullptr)
        return nullptr;
    const MenuResourceManager::LayoutEntry* entry = g_menuResourceManager->GetLayout(drawObjects->layoutId);
    if (entry == nullptr || entry->data == nullptr || !ks::archive::isValidArchive(entry->data, entry->size))
        return nullptr;
    ks::archive::FoundEntry found;
    ks::archive::Traverser_filename byName(name, ks::archive::calcNameHash(name), 0, true);
    const void* file = ks::archive::ArchiveAccessor::find(entry->data, found, byName, entry->size);
    if (file != nullptr && size != nullptr) *size = found.size;
    return file;
}

void MenuWindow::ReleaseLayout() {
    // The registered objects are the layout's draw objects.
    registeredDrawObjects.clear();
    if (layoutSlot < 0) return;
    // The draw objects point into the pane tree: they go first.
    if (drawObjects != nullptr && drawObjects->layoutId >= 0) {
        drawObjects->Release();
        drawObjects->root = nullptr;
        drawObjects->layoutId = -1;
    }
    if (ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance())
        manager->releaseInstance(HandleOf(this));
    layoutSlot = -1;
    layoutSerial = 0;
}

namespace {

bool PaneHasTag(const ks::lyt::PaneBase* pane, u32 tag) {
    const ks::lyt::PaneParamBase* param = pane != nullptr ? pane->getParam() : nullptr;
    if (param == nullptr) return false;
    for (u32 t : param->getData().userTags)
        if (t == tag) return true;
    return false;
}

} // namespace

namespace {

// The frame images of a focused window and of the others, pairwise.
constexpr const char* FocusedFrames[2] = {"bt_parts06", "bt_parts05"};
constexpr const char* UnfocusedFrames[2] = {"bt_parts02", "bt_parts_03"};

bool OnModalStack(const MenuWindow* w) {
    const MenuModalStack& m = g_menuSystem.modal;
    for (i32 i = 0; i < m.count; ++i)
        if (m.entries[i] == w) return true;
    return false;
}

void SwapFrameImage(ks::lyt::WindowPane& pane, bool focused) {
    const char* const* from = focused ? UnfocusedFrames : FocusedFrames;
    const char* const* to = focused ? FocusedFrames : UnfocusedFrames;
    for (u32 i = 0; i < 2; ++i) {
        if (std::strcmp(pane.getImageName(), from[i]) != 0) continue;
        if (pane.replaceImage(to[i])) return;
        // Not in the layout's own texture list: the menus' named textures.
        ks::lyt::ResourceManager* resources = ks::lyt::ResourceManager::getInstance();
        const i32 id = FindResourceIdByName(resources, to[i]);
        if (id != -1) pane.setImage(to[i], id);
        return;
    }
}

void UpdateTreeActiveState(MenuWindow* w, MenuWindow* focus) {
    for (; w != nullptr; w = w->nextSibling) {
        MenuUtil::UpdateActiveState(*w, focus);
        UpdateTreeActiveState(w->firstChild, focus);
    }
}

} // namespace

void MenuUtil::UpdateActiveState(MenuWindow& window, MenuWindow* focus) {
    ks::lyt::Instance* instance = window.GetLayoutInstance();
    ks::lyt::RootPane* root = instance != nullptr ? instance->getRootPane() : nullptr;
    if (root == nullptr) return;
    const bool focused = &window == focus;
    const u8 highlight = focus == nullptr || focused || !OnModalStack(focus) ? 1 : 0;
    // The tagged window panes and pad buttons of the layout; a list's items look after
    // themselves, so the walk does not enter lists.
    struct Collect final : ks::lyt::PaneBase::PaneTraverser {
        std::vector<ks::lyt::WindowPane*> frames;
        std::vector<ks::lyt::ButtonPane*> buttons;
        bool visit(ks::lyt::PaneBase& pane) override {
            const u32 type = pane.getType();
            if (type == static_cast<u32>(ks::lyt::PaneType::Window) && PaneHasTag(&pane, 4000)) {
                if (auto* w = dynamic_cast<ks::lyt::WindowPane*>(&pane)) frames.push_back(w);
            } else if (type == static_cast<u32>(ks::lyt::PaneType::Button) && PaneHasTag(&pane, 1001)) {
                if (auto* b = dynamic_cast<ks::lyt::ButtonPane*>(&pane)) buttons.push_back(b);
            }
            return false;
        }
        bool canEnter(ks::lyt::PaneBase& pane) override {
            return pane.getType() != static_cast<u32>(ks::lyt::PaneType::List);
        }
    } collect;
    root->traverse(collect);
    for (ks::lyt::WindowPane* w : collect.frames)
        SwapFrameImage(*w, focused);
    for (ks::lyt::ButtonPane* b : collect.buttons)
        b->padHighlight = highlight;
}

void RefreshActiveState() {
    const MenuSystem& s = g_menuSystem;
    MenuWindow* focus = s.modal.count != 0 ? s.modal.top : CurrentFocusStack().focus;
    for (const MenuLayerRoot& r : s.roots)
        if (r.root != nullptr) UpdateTreeActiveState(r.root, focus);
}

void MenuWindow::ApplyDeviceVisibility() {
    if (drawObjects == nullptr || drawObjects->objects == nullptr) return;
    const u16 source = g_menuInputState.source;
    for (u32 i = 0; i < drawObjects->count; ++i) {
        MenuDrawObject* o = drawObjects->objects[i];
        if (o == nullptr || o->pane == nullptr) continue;
        bool tagged = false;
        bool visible = false;
        if (PaneHasTag(o->pane, 1001)) {
            tagged = true;
            visible = source == InputSourceKeyboard || source == InputSourcePointer;
        }
        if (PaneHasTag(o->pane, 1002)) {
            tagged = true;
            visible = source == InputSourcePointer;
        } else if (PaneHasTag(o->pane, 1003)) {
            tagged = true;
            visible = source != InputSourcePointer;
        }
        if (tagged) o->SetVisible(visible, true);
    }
}

void MenuWindow::SetTaggedDrawObjectsVisible(bool visible, int tag) {
    if (drawObjects == nullptr || drawObjects->objects == nullptr) return;
    for (u32 i = 0; i < drawObjects->count; ++i) {
        MenuDrawObject* o = drawObjects->objects[i];
        if (o != nullptr && PaneHasTag(o->pane, static_cast<u32>(tag))) o->SetVisible(visible, true);
    }
}

void MenuWindow::ResetLayoutPointerInput() {
    if (ks::lyt::Instance* instance = GetLayoutInstance()) {
        instance->input = ks::lyt::PointerInput{};
        instance->input.x = instance->input.y = -1000.0f;
    }
}

void FeedLayoutInput(MenuWindow* w) {
    ks::lyt::Instance* instance = w != nullptr ? w->GetLayoutInstance() : nullptr;
    if (instance == nullptr) return;
    const MenuInputState& s = g_menuInputState;
    ks::lyt::PointerInput in;
    if ((w->flags & MenuWindowFlags::LayoutPointer) != 0 && s.source == InputSourcePointer) {
        // Whole layout units; the pointer space is the layout space.
        in.x = static_cast<f32>(static_cast<i32>(s.pointer.x));
        in.y = static_cast<f32>(static_cast<i32>(s.pointer.y));
        in.scroll = s.pointer.wheel;
        in.deviceKind = 4;
        in.active = 1;
        in.held = (s.pointer.hold & PointerButton::Left) != 0 ? 1 : 0;
        in.pressedNow = (s.pointer.trigger & PointerButton::Left) != 0 ? 1 : 0;
        in.released = (s.pointer.release & PointerButton::Left) != 0 ? 1 : 0;
    } else {
        in.x = in.y = -1000.0f;
        in.deviceKind = s.source == InputSourceKeyboard ? 5 : s.source == InputSourcePointer ? 4 : 0;
    }
    instance->input = in;
}

void StepWindowLayout(MenuWindow* w) {
    ks::lyt::Instance* instance = w->GetLayoutInstance();
    if (instance == nullptr || instance->getRootPane() == nullptr) return;
    // The window's fade, under its parents', reaches its panes through the root's alpha.
    instance->getRootPane()->getParam()->getData().color[3] = static_cast<f32>(WindowOpacity(w)) / 255.0f;
    instance->run();
}

void NoteWindowLayoutDrawn(const MenuWindow* w, Ov::Graphics::CommandContext& context) {
    ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance();
    const ks::lyt::InstanceHandle h = HandleOf(w);
    if (manager == nullptr || w->GetLayoutInstance() == nullptr || !manager->isValidHandle(h)) return;
    if (h.slot < 0 || static_cast<u32>(h.slot) >= manager->getCapacity()) return;
    UseLayoutLens(context);
    context.PushDunmarDraw(static_cast<u32>(h.slot), false);
    UseMenuSpaceLens(context);
}

void RecordMenuWindows(Ov::Graphics::Texture* target,
                       void (*underMenus)(void*, Ov::Graphics::CommandContext&, Ov::Graphics::Texture*), void* object,
                       MenuListHook besideMenus) {
    MenuDrawList& m = g_menuDrawList;
    if (m.buffer == nullptr) {
        m.buffer = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, MenuDrawListBytes);
        m.commands.SetAllocator(m.buffer);
    }
    m.buffer->Rewind();
    m.commands.Clear();
    m.commands.SetResource(target);
    if (underMenus != nullptr) underMenus(object, m.commands, target);
    if (besideMenus != nullptr) besideMenus(m.commands, false);
    DrawMenuWindows(m.commands);
    if (besideMenus != nullptr) besideMenus(m.commands, true);
    m.recorded = true;
}

void QueueMenuWindowLayouts(Ov::Graphics::ksGraphics::KestoGraphicsManager* graphics) {
    MenuDrawList& m = g_menuDrawList;
    if (graphics != nullptr && m.recorded) {
        Ov::Graphics::CommandListState state;
        state.Reset();
        Ov::Graphics::ExecuteCommandList(state, *graphics, m.commands.GetFirst());
        graphics->FinishCommandList();
    }
    m.recorded = false;
}

void ReleaseMenuDrawList() {
    g_menuDrawList.commands.Init();
    g_menuDrawList.buffer.reset();
    g_menuDrawList.recorded = false;
}

} // namespace Kivo::Framework
