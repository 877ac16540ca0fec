#include "kivo/application/menu/CommandPanelSample.h"

#include <vector>

#include "kivo/framework/MenuCommandPanel.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int PanelX = 200, PanelY = 160;

Framework::MenuCommandPanel* g_panel = nullptr;
int g_loggedCommand = -2, g_loggedCell = -2;

Framework::ContextMenuInfo Cell(const char* label, const char* help, u16 value, bool enabled) {
    Framework::ContextMenuInfo e;
    e.label = label;
    e.helpText = help;
    e.value = value;
    e.enabled = enabled ? 1 : 0;
    e.decideSound = 1;
    e.disabledText = "It cannot be used now.";
    return e;
}

} // namespace

void OpenCommandPanelSample() {
    g_panel = Framework::NewMenuWindow<Framework::MenuCommandPanel>();
    if (g_panel == nullptr) {
        return;
    }
    g_panel->Open(0, nullptr);
    g_panel->flags |= Framework::MenuWindowFlags::FromFactory;
    g_panel->onSelect = [](const Framework::ContextMenuInfo& item, int category) {
        nn::diag::LogVerbose(0, "kivo: menu sample: the command panel chose \"%s\" (value %d) of category %d",
                             item.label != nullptr ? item.label : "", item.value, category);
    };
    g_panel->onCancel = [] { nn::diag::LogVerbose(0, "kivo: menu sample: the command panel was cancelled"); };
    g_panel->onClosed = [] { nn::diag::LogVerbose(0, "kivo: menu sample: the command panel has closed"); };
    const std::vector<std::vector<Framework::ContextMenuInfo>> lists = {
        {Cell("Magic", "Spells of the unit.", 1, true), Cell("Items", "Items the unit carries.", 2, true),
         Cell("Skills", "Skills of the unit.", 3, true)},
        {Cell("Fire", "Burns one foe.", 11, true), Cell("Ice", "Freezes one foe.", 12, true),
         Cell("Wind", "Cuts the foes in a line.", 13, true), Cell("Earth", "Shakes the ground.", 14, false),
         Cell("Light", "Heals one ally.", 15, true)},
        {Cell("Potion", "Heals 30 hit points.", 21, true), Cell("Ether", "Gives back 20 points.", 22, true)},
        {Cell("Guard", "Halves the next hit.", 31, true), Cell("Rally", "Lifts the allies' spirits.", 32, true),
         Cell("Focus", "The next spell is stronger.", 33, true)}};
    g_panel->Show(lists, PanelX, PanelY);
    nn::diag::LogVerbose(0, "kivo: menu sample: a command panel of %d commands at (%d, %d)",
                         g_panel->MainCommandCount(), PanelX, PanelY);
}

void StepCommandPanelSample(int frame) {
    if (g_panel == nullptr || g_panel->openState != Framework::MenuCommandPanel::Active) {
        return;
    }
    const int k = g_panel->CurrentCategory();
    const int cell = k >= 0 && static_cast<size_t>(k) < g_panel->categoryCursors.size()
                         ? g_panel->categoryCursors[static_cast<size_t>(k)]
                         : -1;
    if (k == g_loggedCommand && cell == g_loggedCell) {
        return;
    }
    g_loggedCommand = k;
    g_loggedCell = cell;
    nn::diag::LogVerbose(0,
                         "kivo: menu sample: frame %d the command panel is on command %d, cell %d "
                         "(remembered column %d)",
                         frame, k, cell, g_panel->columnMemory != 0 ? g_panel->rememberedColumn : -1);
}

void EndCommandPanelSample() {
    g_panel = nullptr;
    g_loggedCommand = g_loggedCell = -2;
}

} // namespace Kivo::Application
