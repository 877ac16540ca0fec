#include "kivo/framework/MenuScrollBarType2.h"

#include <algorithm>
#include <cstring>

#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace {

MenuDrawObject* FindByPaneName(const MenuDrawObjectList* list, const char* name) {
    if (list != nullptr)
        for (u32 i = 0; i < list->count; ++i) {
            MenuDrawObject* o = list->objects[i];
            if (o != nullptr && o->pane != nullptr && o->pane->getParam() != nullptr &&
                std::strcmp(o->pane->getParam()->getData().name, name) == 0)
                return o;
        }
    return &DummyDrawObject();
}

// A part's live height: what SetHeight gave it, or its layout's.
i32 Height(const MenuDrawObject* o) {
    const ks::lyt::PaneParamBase* p = o->pane != nullptr ? o->pane->getParam() : nullptr;
    return p != nullptr ? static_cast<i32>(p->currentSize[1]) : o->GetHeight();
}

} // namespace

MenuScrollBarType2::MenuScrollBarType2()
    : trackTop(&DummyDrawObject()), trackMiddle(&DummyDrawObject()), trackBottom(&DummyDrawObject()),
      thumbTop(&DummyDrawObject()), thumbMiddle(&DummyDrawObject()), thumbBottom(&DummyDrawObject()) {}

MenuScrollBarType2* CreateScrollBar(const MenuWindowArg* createArg, u64 owner) {
    auto* w = NewMenuWindow<MenuScrollBarType2>();
    if (w == nullptr) return nullptr;
    w->Open(owner, createArg);
    w->flags |= MenuWindowFlags::FromFactory;
    return w;
}

bool MenuScrollBarType2::AttachLayout(int layoutId, int variant) {
    if (!LoadLayout(layoutId, variant)) return false;
    MenuDrawObject** parts[6] = {&trackTop, &trackMiddle, &trackBottom, &thumbTop, &thumbMiddle, &thumbBottom};
    bool all = true;
    for (int i = 0; i < 6; ++i) {
        *parts[i] = FindByPaneName(drawObjects, PartNames[i]);
        all = all && !(*parts[i])->IsDummy();
    }
    return all;
}

void MenuScrollBarType2::SetTrackLength(int length) {
    trackMiddle->ResetSize();
    trackBottom->ResetSize();
    const int extra = length - (Height(trackTop) + Height(trackMiddle) + Height(trackBottom));
    if (extra > 0) {
        trackMiddle->SetHeight(static_cast<f32>(Height(trackMiddle) + extra));
        trackBottom->SetPosition(static_cast<f32>(trackBottom->GetPositionX()),
                                 static_cast<f32>(trackBottom->GetPositionY() + extra));
    }
    trackLength = Height(trackMiddle);
    SetScrollPosition(position);
}

void MenuScrollBarType2::SetScrollPosition(int pos) {
    position = pos;
    const i32 d = std::max(contentSize, trackLength);
    if (d < 1) {
        trackMiddle->SetVisible(false, false);
        return;
    }
    thumbTop->ResetSize();
    thumbMiddle->ResetSize();
    if (trackLength == -1 || contentSize == -1 || position == -1) return;
    const i32 thumb = std::min(trackLength * viewSize / d, trackLength);
    i32 offset = position * trackLength / d;
    if (offset + thumb > trackLength) offset = trackLength - thumb;
    const f32 topX = static_cast<f32>(thumbTop->GetPositionX());
    f32 topY = static_cast<f32>(thumbTop->GetPositionY());
    if (offset >= 0) {
        topY += static_cast<f32>(offset);
        thumbTop->SetPosition(topX, topY);
    }
    const f32 middleY = topY + static_cast<f32>(Height(thumbTop));
    const i32 middleHeight =
        thumb - (Height(thumbTop) + Height(thumbBottom)) + (trackLength * trackLength / d != 0 ? 1 : 0);
    thumbMiddle->SetPosition(static_cast<f32>(thumbMiddle->GetPositionX()), middleY);
    thumbMiddle->SetHeight(static_cast<f32>(middleHeight));
    thumbBottom->SetPosition(static_cast<f32>(thumbBottom->GetPositionX()), middleY + static_cast<f32>(middleHeight));
}

void MenuScrollBarType2::StepFade() {
    const i32 step = FadeStep();
    if (forceHidden != 0 || viewSize >= contentSize)
        alpha = std::max(0, alpha - step);
    else
        alpha = std::min(255, alpha + step);
    for (MenuDrawObject* part : {trackTop, trackMiddle, trackBottom, thumbTop, thumbMiddle, thumbBottom})
        part->SetAlpha(static_cast<u8>(alpha));
}

u64 MenuScrollBarType2::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case WindowMsgId::Create:
        flags &= ~MenuWindowFlags::CursorOwned;
        break;
    case WindowMsgId::Update:
        StepFade();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Framework
