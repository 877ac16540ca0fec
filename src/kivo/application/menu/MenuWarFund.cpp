#include "kivo/application/menu/MenuWarFund.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int CommonWindowLayout = 1, FundsVariant = 3;
constexpr u32 CaptionPane = 0x601C514Eu, NumberPane = 0x1076A5C1u;
constexpr i32 CaptionText = 8073;
constexpr i32 PriorityOffset = 90;
constexpr u16 SlideMs = 200;
constexpr i16 SlideX = 30;

} // namespace

u64 MenuWarFund::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    funds = static_cast<i64>(g_army.money);
    (void)LoadLayout(CommonWindowLayout, FundsVariant);
    if (const auto* r = reinterpret_cast<const MenuWarFundRect*>(static_cast<uintptr_t>(msg.param2)); r != nullptr)
        SetRect(static_cast<int>(r->x * 4.0f), static_cast<int>(r->y * 4.0f), static_cast<int>(r->width * 4.0f),
                static_cast<int>(r->height * 4.0f));
    Framework::SetDrawObjectText(FindDrawObject(CaptionPane), GetMenuText(CaptionText));
    number = FindDrawObject(NumberPane);
    UpdateFunds();
    SetPriority(static_cast<u8>(static_cast<i32>(msg.param1) + PriorityOffset));
    transition.kind = Framework::MenuWindowAnim::KindSlide | Framework::MenuWindowAnim::KindFade;
    transition.durationMs = SlideMs;
    transition.slideX = SlideX;
    transition.slideY = 0;
    return 0;
}

void MenuWarFund::UpdateFunds() {
    if (funds > MaxShown) funds = MaxShown;
    std::snprintf(text, sizeof text, "%" PRId64, funds);
    Framework::SetDrawObjectText(number, text);
}

void MenuWarFund::SetMoney(u32 value) {
    funds = value;
    UpdateFunds();
}

MenuWarFund* CreateMenuWarFund(i32 priorityBase, const MenuWarFundRect* rect, Framework::MenuWindow* parent) {
    void* block = Framework::AllocateMenuWindow(sizeof(MenuWarFund), 8);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(MenuWarFund));
    auto* w = new (block) MenuWarFund();
    const Framework::MenuWindowArg arg{1, static_cast<u64>(static_cast<i64>(priorityBase)),
                                       static_cast<u64>(reinterpret_cast<uintptr_t>(rect))};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    if (parent != nullptr) (void)Framework::MenuWindow::Open(parent, w, nullptr);
    nn::diag::LogVerbose(1, "kivo: funds window: %" PRId64 " shown (priority %d)", w->funds,
                         static_cast<int>(w->priority));
    return w;
}

} // namespace Kivo::Application
