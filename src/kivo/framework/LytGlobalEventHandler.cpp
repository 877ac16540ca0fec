#include "kivo/framework/LytGlobalEventHandler.h"

#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace {
LytGlobalEventHandler g_lytGlobalEventHandler;
bool g_registered = false;
} // namespace

bool PaneHasTag(const ks::lyt::PaneBase& pane, u32 tag) {
    const ks::lyt::PaneParamBase* param = pane.getParam();
    if (param == nullptr) return false;
    for (u32 t : param->getData().userTags)
        if (t == tag) return true;
    return false;
}

namespace {
void Play(i32 id, const ks::lyt::PaneBase& pane) {
    (void)PlaySe(id, 0, true, 1.0f);
    const ks::lyt::PaneParamBase* param = pane.getParam();
    nn::diag::LogVerbose(1, "menu: interface sound %d for pane %s", id, param != nullptr ? param->getData().name : "?");
}
} // namespace

void LytGlobalEventHandler::onHoverIn(ks::lyt::PaneBase& pane) {
    if (PaneHasTag(pane, PadPaneTag)) Play(SeHover, pane);
}

void LytGlobalEventHandler::onDecide(ks::lyt::PaneBase& pane) {
    Play(SeDecide, pane);
}

void LytGlobalEventHandler::onDecideRejected(ks::lyt::PaneBase& pane) {
    Play(SeRejected, pane);
}

void RegisterLytGlobalEventHandler() {
    if (g_registered) return;
    // The layouts' transactor enters the global list when it is first asked for; the handler
    // joins the first transactor there that belongs to no group.
    (void)ks::lyt::GlobalResponseEventTransactor::getInstance();
    g_registered = ks::lyt::GlobalResponseEventTransactor::addListenerToGroup(0, &g_lytGlobalEventHandler) ||
                   ks::lyt::GlobalResponseEventTransactor::getInstance().hasListener(&g_lytGlobalEventHandler);
    nn::diag::LogVerbose(1, "menu: the interface sounds listen to the layouts' responses%s",
                         g_registered ? "" : " (not registered)");
}

} // namespace Kivo::Framework
