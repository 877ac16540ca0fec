#include "kivo/application/worldmap/MenuZoomSlider.h"

#include <cstring>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Application {

MenuZoomSlider* g_menuZoomSlider = nullptr;

namespace {

constexpr int CommonWindowLayout = 1, SliderVariant = 8;
constexpr u32 KnobPane = 0x6984AFE9u, TopPane = 0x1E839F7Fu, BottomPane = 0x878ACEC5u;

} // namespace

MenuZoomSlider::~MenuZoomSlider() {
    if (g_menuZoomSlider == this) g_menuZoomSlider = nullptr;
}

i16 MenuZoomSlider::KnobY() const {
    const f32 t = (value - minimum) / (maximum - minimum);
    return static_cast<i16>(bottomY - static_cast<i32>(t * static_cast<f32>(bottomY - topY)));
}

u64 MenuZoomSlider::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(CommonWindowLayout, SliderVariant);
        knob = FindDrawObject(KnobPane);
        topMark = FindDrawObject(TopPane);
        bottomMark = FindDrawObject(BottomPane);
        topY = static_cast<i16>(topMark->GetPositionY());
        bottomY = static_cast<i16>(bottomMark->GetPositionY());
        break;
    case Framework::WindowMsgId::OpenStarted:
        StartLayoutAnim("IconLoop", true);
        break;
    case Framework::WindowMsgId::Update:
        // The marks may move: their places are read every frame.
        topY = static_cast<i16>(topMark->GetPositionY());
        bottomY = static_cast<i16>(bottomMark->GetPositionY());
        knob->SetPositionYRaw(static_cast<f32>(KnobY()));
        break;
    default:
        break;
    }
    return 0;
}

MenuZoomSlider* MenuZoomSlider::Open(u8 priority) {
    if (g_menuZoomSlider == nullptr) {
        void* block = Framework::AllocateMenuWindow(sizeof(MenuZoomSlider), 8);
        if (block == nullptr) return nullptr;
        std::memset(block, 0, sizeof(MenuZoomSlider));
        auto* w = new (block) MenuZoomSlider();
        g_menuZoomSlider = w;
        w->MenuWindowWrap::Open(0, nullptr);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
        w->SetPriority(priority);
    }
    MenuZoomSlider* s = g_menuZoomSlider;
    s->stateFlags &= static_cast<u8>(~0x2u);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        (void)Framework::MenuWindow::Open(root->root, s, nullptr);
    s->minimum = 0.0f;
    s->maximum = 1.0f;
    s->value = 0.0f;
    s->userWord = 0;
    return s;
}

} // namespace Kivo::Application
