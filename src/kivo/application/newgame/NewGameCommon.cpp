#include "kivo/application/newgame/NewGameCommon.h"

#include <cstring>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"

namespace Kivo::Application::Title {

namespace {

struct MonthTable {
    const u8* rows = nullptr;
    u32 count = 0;
    u32 stride = 0;
};
MonthTable g_monthTable;

constexpr u8 CalendarMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool HasAnimation(ks::lyt::PaneBase* p, const char* name, int& frames) {
    if (p->getParam() == nullptr) return false;
    for (ks::lyt::PaneAnimation* a = p->getParam()->getAnimations(); a != nullptr; a = a->next)
        if (std::strncmp(a->getName(), name, sizeof a->header) == 0) {
            frames = static_cast<int>(a->length);
            return true;
        }
    return false;
}

bool IsBelow(const ks::lyt::PaneBase* p, const ks::lyt::PaneBase* ancestor) {
    for (; p != nullptr; p = p->getParent())
        if (p == ancestor) return true;
    return false;
}

} // namespace

void UseMenuMonthData(const u8* file, u64 size) {
    g_monthTable = {};
    if (file == nullptr || size < 4ull * (MenuMonthTableWord + 1)) return;
    const u32 offset = ks::util::loadLE32(file + 4ull * MenuMonthTableWord);
    if (offset == 0) return;
    const DataTable table = DataTable::At(file, size, offset);
    if (!table.present() || table.Stride() <= 0 || table.Row0Offset() < 0 || table.Count() <= 0) return;
    const u64 room = static_cast<u64>(table.end() - table.base());
    const u64 first = static_cast<u64>(table.Row0Offset());
    if (first >= room) return;
    const u64 fit = (room - first) / static_cast<u64>(table.Stride());
    const u64 stored = static_cast<u64>(table.Count());
    g_monthTable = {table.base() + first, static_cast<u32>(stored < fit ? stored : fit),
                    static_cast<u32>(table.Stride())};
}

int GetMonthLength(int month) {
    if (month < 1 || month > 12) return 0;
    const u32 row = static_cast<u32>(month - 1);
    if (row < g_monthTable.count) {
        const u8 days = g_monthTable.rows[static_cast<u64>(row) * g_monthTable.stride];
        if (days != 0) return days;
    }
    return CalendarMonthDays[row];
}

void SetNewGameFadeNow(u32 argb) {
    Kivo::Graphics::SetScreenFadeAtOnce(NewGameFadeChannel, argb);
}

void StartNewGameFade(u32 argb, u32 frames) {
    Kivo::Graphics::SetScreenFade(NewGameFadeChannel, {argb, frames, Kivo::Graphics::ScreenFadeDefaultPriority});
}

void StartNewGameFadeFrom(u32 from, u32 argb, u32 frames) {
    SetNewGameFadeNow(from);
    StartNewGameFade(argb, frames);
}

bool IsNewGameFadeDone() {
    return Kivo::Graphics::GetScreenFadeState(NewGameFadeChannel) == 1;
}

void PlayNewGameSe(int id) {
    Framework::PlaySe(id, 0, true, 1.0f);
}

const Framework::MenuInputState& WindowInput(const Framework::MenuWindow* window) {
    const auto* own =
        window != nullptr ? static_cast<const Framework::MenuInputState*>(window->inputContext[1]) : nullptr;
    return own != nullptr ? *own : *Framework::GetMenuInputState();
}

void SetPaneInput(Framework::MenuDrawObject* o, bool on) {
    if (o != nullptr && o->pane != nullptr) o->pane->setResponseEnable(on);
}

void PlayPaneAnim(Framework::MenuDrawObject* o, const char* name) {
    if (o != nullptr && o->pane != nullptr && name != nullptr)
        ks::lyt::startPaneAnim(o->pane->animState, name, -1, 0, 0.0f, 1.0f);
}

void StopPaneAnim(Framework::MenuDrawObject* o, const char* name) {
    if (o != nullptr && o->pane != nullptr && name != nullptr) ks::lyt::stopPaneAnim(o->pane->animState, name);
}

bool IsPaneAnimRunning(Framework::MenuDrawObject* o, const char* name) {
    return o != nullptr && o->pane != nullptr && name != nullptr &&
           ks::lyt::isPaneAnimPlaying(o->pane->animState, name);
}

int PaneAnimFrames(Framework::MenuDrawObject* o, const char* name) {
    if (o == nullptr || o->pane == nullptr || name == nullptr) return 0;
    int frames = 0;
    if (HasAnimation(o->pane, name, frames)) return frames;
    (void)o->pane->traverse([&](ks::lyt::PaneBase& p) { return HasAnimation(&p, name, frames); });
    return frames;
}

Framework::MenuDrawObject* RootObject(const Framework::MenuWindow* window) {
    Framework::MenuDrawObject* o =
        window != nullptr && window->drawObjects != nullptr ? window->drawObjects->Get(0) : nullptr;
    return o != nullptr ? o : &Framework::DummyDrawObject();
}

Framework::MenuDrawObject* FindInGroup(const Framework::MenuWindow* window, Framework::MenuDrawObject* group,
                                       u32 hash) {
    const Framework::MenuDrawObjectList* list = window != nullptr ? window->drawObjects : nullptr;
    if (list != nullptr && group != nullptr && group->pane != nullptr)
        for (u32 i = 0; i < list->count; ++i) {
            Framework::MenuDrawObject* o = list->Get(i);
            if (o != nullptr && o->pane != nullptr && o->GetPaneHash() == hash && IsBelow(o->pane, group->pane))
                return o;
        }
    return Framework::FindDrawObjectByPaneHash(list, hash);
}

void SetImageTexture(Framework::MenuDrawObject* o, const char* name) {
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(o)) image->SetTextureId(FindIconTextureId(name));
}

namespace {

template <class F> void ForRunning(Framework::MenuDrawObject* o, const char* name, F&& f) {
    if (o == nullptr || o->pane == nullptr || name == nullptr) return;
    auto visit = [&](ks::lyt::PaneBase& p) {
        for (u32 i = 0; i < p.animState.getCount(); ++i) {
            ks::lyt::PaneAnimEntry* e = p.animState.getEntry(i);
            if (e->animation != nullptr &&
                std::strncmp(e->animation->getName(), name, sizeof e->animation->header) == 0)
                f(*e);
        }
        return false;
    };
    (void)visit(*o->pane);
    (void)o->pane->traverse(visit);
}

} // namespace

void SetPaneAnimSpeed(Framework::MenuDrawObject* o, const char* name, f32 speed) {
    ForRunning(o, name, [speed](ks::lyt::PaneAnimEntry& e) { e.speed = e.speed < 0.0f ? -speed : speed; });
}

void SetPaneAnimMode(Framework::MenuDrawObject* o, const char* name, i32 mode) {
    ForRunning(o, name, [mode](ks::lyt::PaneAnimEntry& e) { e.loopMode = mode; });
}

void RefreshPaneState(Framework::MenuDrawObject* o) {
    if (o != nullptr && o->pane != nullptr) ks::lyt::UpdateSelectedStateTree(o->pane->animState);
}

} // namespace Kivo::Application::Title
