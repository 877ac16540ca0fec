// The story chart's own parts over the drawn chart: the cursor's name label that fades in with
// the cursor pop, a box around each shown region, the region tabs and the legend.
#include <cmath>

#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace {

constexpr int ChartLayout = 15, ChartVariant = 1;
constexpr u32 LabelTextPane = 0x83DCEFB7u, LabelFramePane = 0x1AD5BE0Du;
constexpr u32 BoxPanes[8] = {0x6DD28E9Bu, 0x325A1B21u, 0x455D2BB7u, 0x73C005D4u,
                             0x04C73542u, 0x947828D3u, 0xE37F1845u, 0xDC547A0Du};
constexpr u32 TabPanes[8] = {0xAB2DE132u, 0xDC2AD1A4u, 0xEAB7FFC7u, 0x9DB0CF51u,
                             0x0D0FD2C0u, 0x7A08E256u, 0xE301B3ECu, 0x9406837Au};
constexpr u32 ButtonPanes[8] = {0x892FED5Eu, 0x1990F0CFu, 0x69FA0440u, 0xF0F355FAu,
                                0x778CF118u, 0xEE85A0A2u, 0x9EEF542Du, 0x60ABF046u};
// Region 6's legend part has a variant per combination of regions 3, 4 and 5.
constexpr u32 VariantPanes[8] = {0x647E170Eu, 0x13792798u, 0x8D1DB23Bu, 0x6313D317u,
                                 0xFA1A82ADu, 0x84ABFE10u, 0x1414E381u, 0x647E170Eu};
constexpr u32 Region7Part = 0xFD7746B4u, Region34Part = 0x936B4763u, Region5Part = 0xF3ACCE86u,
              Region12Part = 0xE46C77F5u, ManyPart = 0x7D65264Fu;
// The chapter flags that light tabs 0-6; tab 7 never lights.
constexpr int TabFlagRows[7] = {1158, 1159, 1160, 1162, 1163, 1164, 1167};
constexpr f32 Pi = 3.14159265f;

u8 Alpha(f32 a) {
    return static_cast<u8>(std::fmax(0.0f, std::fmin(255.0f, a)));
}

} // namespace

void ChartMenu::BindPanes() {
    if (!LoadLayout(ChartLayout, ChartVariant))
        nn::diag::LogVerbose(0, "kivo: encyclopedia: no chart layout %d variant %d", ChartLayout, ChartVariant);
    labelText = Find(this, LabelTextPane);
    labelFrame = Find(this, LabelFramePane);
    // The label keeps its layout place under the node and the frame its margins around the text.
    const auto text = labelText->GetPaneRect(true), box = labelFrame->GetPaneRect(true);
    labelOffset[0] = static_cast<f32>(labelText->GetPositionX());
    labelOffset[1] = static_cast<f32>(labelText->GetPositionY());
    labelOffset[2] = static_cast<f32>(labelFrame->GetPositionX());
    labelOffset[3] = static_cast<f32>(labelFrame->GetPositionY());
    labelMargin[0] = box.w - text.w;
    labelMargin[1] = box.h - text.h;
    SetShown(labelFrame, false);
    SetShown(labelText, false);
    for (int i = 0; i < 8; ++i) {
        regionBoxes[i] = Find(this, BoxPanes[i]);
        regionTabs[i] = Find(this, TabPanes[i]);
        regionButtons[i] = Find(this, ButtonPanes[i]);
        SetShown(regionBoxes[i], false);
    }
    for (u32 hash : VariantPanes)
        SetShown(Find(this, hash), false);
    legendParts[0] = Find(this, Region7Part);
    legendParts[2] = Find(this, Region34Part);
    legendParts[3] = Find(this, Region5Part);
    legendParts[4] = Find(this, Region12Part);
    legendParts[5] = Find(this, ManyPart);
}

void ChartMenu::ComputeLegend(const ChartCommon& model, u8 flags[14]) {
    int shown = 0;
    for (int i = 0; i < 8; ++i) {
        flags[6 + i] = static_cast<u32>(i) < model.regionCount && model.regions[i].visible != 0 ? 1 : 0;
        shown += flags[6 + i];
    }
    const u8* r = flags + 6;
    flags[5] = shown > 1 ? 1 : 0;
    flags[4] = r[1] | r[2];
    flags[2] = r[3] | r[4];
    flags[3] = r[5];
    flags[1] = r[6];
    flags[0] = r[7];
}

u32 ChartMenu::LegendVariant(const u8 flags[14]) {
    if (flags[6 + 6] == 0) return VariantPanes[0];
    return VariantPanes[flags[6 + 3] + 2 * flags[6 + 4] + 4 * flags[6 + 5]];
}

void ChartMenu::ApplyLegend() {
    if (labelText == nullptr) return;
    const bool many = legend[5] != 0;
    legendParts[1] = Find(this, LegendVariant(legend));
    for (int k = 0; k < 6; ++k)
        SetShown(legendParts[k], many && legend[k] != 0);
    for (int i = 0; i < 8; ++i) {
        SetShown(regionTabs[i], many && legend[6 + i] != 0);
        SetShown(regionButtons[i], many && legend[6 + i] != 0);
    }
}

void ChartMenu::UpdateRegionTabs() {
    tabPhase += 0.02f;
    if (tabPhase >= 1.0f) tabPhase -= 1.0f;
    for (int i = 0; i < 8; ++i) {
        u8 a = i < 7 && FlagRow(TabFlagRows[i]) ? 255 : 64;
        if (i == model.currentRegion) a = Alpha((std::sin(tabPhase * 2.0f * Pi) + 1.0f) / 2.0f * 191.0f + 64.0f);
        regionTabs[i]->SetAlpha(a);
    }
}

void ChartMenu::UpdateRegionBox(int region, bool selected) {
    Framework::MenuDrawObject* box = regionBoxes[region];
    const ChartRect r = model.GetRegionBox(region);
    SetShown(box, true);
    box->SetPosition(r.x * 4.0f, r.y * 4.0f);
    box->SetWidth(r.w * 4.0f);
    box->SetHeight(r.h * 4.0f);
    box->SetAlpha(selected ? 255 : 128);
}

void ChartMenu::UpdateCursorLabel(u32 node) {
    const ChartNodeState& s = model.states[node];
    const HRCommon* shared = HRCommon::Get();
    const char* text = shared != nullptr ? shared->GetEntryRecordText(model.EntryRecord(model.EntryOf(node))) : "";
    // A node without a text (a region's head) gets no empty frame.
    const bool shown = s.visibility == 2 && model.SelectableNode(node) && text[0] != '\0';
    SetShown(labelText, shown);
    SetShown(labelFrame, shown);
    if (!shown || s.scale < 0.5f) {
        labelText->SetAlpha(0);
        labelFrame->SetAlpha(0);
        return;
    }
    // Laying a text out again each frame would cost more than the label is worth.
    if (text != labelShown) {
        Framework::SetDrawObjectText(labelText, text);
        labelShown = text;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: chart label: \"%s\"", text);
    }
    const u8 a = Alpha((s.scale - 0.5f) * 2.0f * 255.0f);
    labelText->SetAlpha(a);
    labelFrame->SetAlpha(a);
    const f32 x = s.screenX * 4.0f, y = s.screenY * 4.0f;
    labelText->SetPosition(x + labelOffset[0], y + labelOffset[1]);
    labelFrame->SetPosition(x + labelOffset[2], y + labelOffset[3]);
    labelFrame->SetHeight(static_cast<f32>(labelText->GetHeight()) + labelMargin[1]);
}

void ChartMenu::UpdatePanes() {
    // Before the create step there are no panes to move.
    if (labelText == nullptr) return;
    if (model.cursor >= 0 && static_cast<u32>(model.cursor) < model.nodeCount &&
        (pointerMode == 0 || IsPointerOnChart()))
        UpdateCursorLabel(static_cast<u32>(model.cursor));
    else {
        SetShown(labelText, false);
        SetShown(labelFrame, false);
    }
    for (int i = 0; i < 8; ++i)
        SetShown(regionBoxes[i], false);
    for (u32 k = 0; k < model.regionCount && k < 8; ++k)
        if (model.regions[k].label != -1)
            UpdateRegionBox(static_cast<int>(k), static_cast<i32>(k) == model.currentRegion);
    UpdateRegionTabs();
}

} // namespace Kivo::Application::HadrelReport
