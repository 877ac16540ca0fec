// The story chart's own parts over the drawn chart: the cursor's name label that fades in with
// the cursor pop, a box around each shown region, the region tabs, buttons and title picture,
// the legend, the scrolling background pattern, the scroll bars and the page's two buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/platform/FileCache.h"
#include "ks/lyt/ImagePane.h"
#include "ov/graphics/Texture.h"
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
constexpr u32 PatternLayerPane = 0x0701BDBAu, TitlePicturePane = 0x84B12BAEu, HiddenPane = 0xF3B61B38u,
              ScrollVPane = 0x79B0C107u, ScrollHPane = 0xF77929CEu, BackPane = 0xBCE44981u, BackLabelPane = 0xCBE37917u,
              ZoomPane = 0xB67A648Bu, ZoomLabelPane = 0xC17D541Du, ZoomIconPane = 0x281EF128u,
              TitleTextPane = 0x5F19C1BEu;
constexpr f32 HalfKept = 144.0f;
// The region titles' file and the menu rows of the page's title and its two zoom icons.
constexpr u16 TitleFile = 700;
constexpr int TitleRow = 418, ZoomedRow = 484;

// The slot holds the file or is reading it (a failed read leaves no entry behind).
bool HoldsFile(const Platform::CacheSlot& slot, u16 file, u16 index) {
    const u32 code = static_cast<u32>(file) << 16 | index;
    for (u32 i = 0; i < slot.entryCount; ++i)
        if ((slot.entries[i].flags & Platform::CacheSlot::EntryValid) != 0 && slot.entries[i].fileCode == code)
            return true;
    return false;
}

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
    patternLayer = Find(this, PatternLayerPane);
    titlePicture = Find(this, TitlePicturePane);
    SetShown(titlePicture, false);
    SetShown(Find(this, HiddenPane), false);
    scrollBars[0] = Find(this, ScrollHPane);
    scrollBars[1] = Find(this, ScrollVPane);
    for (MenuDrawObject* bar : scrollBars)
        if (auto* s = dynamic_cast<Framework::MenuScrollDrawObject*>(bar)) {
            s->SetScrollFlag(0);
            s->SetScrollLineStep(0.0f);
        }
}

void ChartMenu::BindButtons() {
    backButton = Find(this, BackPane);
    backLabel = Find(this, BackLabelPane);
    zoomButton = Find(this, ZoomPane);
    zoomLabel = Find(this, ZoomLabelPane);
    zoomIcon = Find(this, ZoomIconPane);
    pageTitle = Find(this, TitleTextPane);
    // Hovering a button lights its label; leaving it fades the label back.
    const auto hover = [](MenuDrawObject* button, MenuDrawObject* label) {
        button->SetSelectCallback(
            [](unsigned long o, unsigned long) {
                PlaySound(101);
                PlayPaneAnim(reinterpret_cast<MenuDrawObject*>(o), "TextFadeIn");
            },
            label, 0);
        if (button->pane != nullptr)
            button->pane->onLeaveCallback = {[](unsigned long o, unsigned long) {
                                                 PlayPaneAnim(reinterpret_cast<MenuDrawObject*>(o), "TextFadeOut");
                                             },
                                             {reinterpret_cast<unsigned long>(label), 0}};
    };
    hover(backButton, backLabel);
    hover(zoomButton, zoomLabel);
    backButton->SetDecideCallback(
        [](unsigned long o, unsigned long) { reinterpret_cast<ChartMenu*>(o)->DecideBackButton(); }, this, 0);
    zoomButton->SetDecideCallback(
        [](unsigned long o, unsigned long) { reinterpret_cast<ChartMenu*>(o)->DecideZoomButton(); }, this, 0);
    MenuCommandRow row;
    if (GetMenuCommandRow(TitleRow, row)) {
        const char* title = GetMenuTextEntry(row.nameTextId);
        Framework::SetDrawObjectText(pageTitle, title != nullptr ? title : "");
    }
}

void ChartMenu::DecideBackButton() {
    PlaySound(2);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart's back button is decided");
    Back(false);
}

void ChartMenu::DecideZoomButton() {
    PlaySound(2);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart's zoom button zooms %s", targetZoom == 0.5f ? "in" : "out");
    if (targetZoom == 0.5f)
        ZoomIn();
    else
        ZoomOut();
}

void ChartMenu::SetZoomIcon() {
    MenuCommandRow row;
    if (!GetMenuCommandRow(zoom == 1.0f ? ZoomedRow : TitleRow, row)) return;
    (void)ShowNamedTexture(zoomIcon, GetIconPartsName(row.iconRow));
}

void ChartMenu::InitRegionPanes() {
    for (u32 hash : VariantPanes)
        SetShown(Find(this, hash), false);
    for (int i = 0; i < 8; ++i) {
        regionButtons[i]->SetDecideCallback(
            [](unsigned long o, unsigned long region) {
                reinterpret_cast<ChartMenu*>(o)->JumpToRegionButton(static_cast<int>(region));
            },
            this, static_cast<u64>(i));
        regionButtons[i]->SetSelectCallback(
            [](unsigned long, unsigned long) { PlaySound(static_cast<u32>(Framework::GetCursorSeId())); }, this, 0);
    }
}

void ChartMenu::JumpToRegionButton(int region) {
    if (!model.JumpToRegion(region, false) || model.cursor < 0) return;
    PlaySound(48);
    // The glide starts where the pointer snaps a glide to: screen x 64 at the middle height.
    const ChartNodeState& to = model.states[model.cursor];
    gliding = model.SetStraightPath(-176.0f / zoom - viewX, -viewY, to.x, to.y) ? 1 : 0;
    pointX = to.x;
    pointY = to.y;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: chart region button %d moves the cursor to node %d", region,
                         model.cursor);
}

void ChartMenu::UpdatePattern() {
    // Once the page is leaving, the background is left as the other pages show it.
    if (patternHeld == 0) return;
    const f32 view[2] = {viewX, viewY};
    for (MenuDrawObject* o : {frame, patternLayer}) {
        auto* image = o != nullptr ? dynamic_cast<ks::lyt::ImagePane*>(o->pane) : nullptr;
        if (image == nullptr) continue;
        const auto r = o->GetPaneRect(false);
        const f32 size[2] = {r.w, r.h};
        f32 lt[2], rb[2];
        for (int a = 0; a < 2; ++a) {
            const f32 d = -4.0f * view[a], w = size[a] > 0.0f ? size[a] : 1.0f;
            const f32 offset = zoom * (d - w * std::trunc(d / w) - w) / w - 0.5f;
            lt[a] = offset;
            rb[a] = offset + 1.0f / zoom;
        }
        image->setUvRect(lt, rb);
    }
}

void ChartMenu::UpdateScrollBars(bool fromView) {
    auto* h = dynamic_cast<Framework::MenuScrollDrawObject*>(scrollBars[0]);
    auto* v = dynamic_cast<Framework::MenuScrollDrawObject*>(scrollBars[1]);
    if (h == nullptr || v == nullptr || model.nodeCount == 0 || model.bounds[0] > model.bounds[1]) return;
    const f32 keep = HalfKept / zoom;
    // A bar the player moved since the last frame leads the view.
    if (!fromView && (h->GetScrollDistance() != scrollStored[0] || v->GetScrollDistance() != scrollStored[1])) {
        viewX = -(h->GetScrollDistance() * 0.25f) - model.bounds[0] - keep;
        viewY = -(v->GetScrollDistance() * 0.25f) - model.bounds[2];
    } else {
        const f32 wide = 480.0f / zoom, high = 270.0f / zoom;
        h->SetScrollViewExtent(wide * 4.0f);
        h->SetScrollContentExtent((wide + std::max(0.0f, model.bounds[1] - model.bounds[0] - 2.0f * keep)) * 4.0f);
        h->ScrollTo((-viewX - model.bounds[0] - keep) * 4.0f);
        v->SetScrollViewExtent(high * 4.0f);
        v->SetScrollContentExtent((high + std::max(0.0f, model.bounds[3] - model.bounds[2])) * 4.0f);
        v->ScrollTo((-viewY - model.bounds[2]) * 4.0f);
    }
    scrollStored[0] = h->GetScrollDistance();
    scrollStored[1] = v->GetScrollDistance();
}

void ChartMenu::ForgetRegionTitle() {
    titleAlpha = 0;
    titleTexture.Release();
    titleBlock = nullptr;
    titleId = 0;
}

void ChartMenu::UpdateRegionTitle() {
    const i32 r = model.currentRegion;
    HRCommon* shared = HRCommon::Get();
    if (r < 0 || r > 7) {
        // No region: the title fades out and is forgotten.
        titleAlpha = titleAlpha > 8 ? static_cast<u16>(titleAlpha - 8) : 0;
        if (titleAlpha <= 8 && titleId != 0) {
            nn::diag::LogVerbose(0, "kivo: encyclopedia: chart region title %u is gone", titleId);
            ForgetRegionTitle();
        }
        return;
    }
    const u16 id = static_cast<u16>(GetLanguage() + 896 + 8 * r);
    if (id != titleId) {
        titleTexture.Release();
        titleBlock = nullptr;
        titleAlpha = 0;
        titleId = id;
        titleMissing = titleAsked = 0;
    }
    // A region without a title picture has no file: its failed read is not started again each frame.
    Platform::CacheSlot* slot = shared != nullptr ? &shared->cacheSlots[0] : nullptr;
    if (slot != nullptr && titleAsked != 0 && titleMissing == 0 && !HoldsFile(*slot, TitleFile, id)) {
        titleMissing = 1;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: chart region %d has no title picture (%u/%u)", r, TitleFile, id);
    }
    void* block = slot != nullptr && titleMissing == 0 ? slot->Request(TitleFile, id, 1) : nullptr;
    if (slot != nullptr && titleMissing == 0) titleAsked = HoldsFile(*slot, TitleFile, id) ? 1 : 0;
    if (block != nullptr && (titleTexture.GetWidth() == 0 || block != titleBlock)) {
        titleBlock = block;
        titleTexture.Release();
        if (titleTexture.SetData(block, slot->CapacityOf(block), "hr_region_title", id))
            nn::diag::LogVerbose(0, "kivo: encyclopedia: chart region title %u is in (%u x %u)", id,
                                 titleTexture.GetWidth(), titleTexture.GetHeight());
    }
    if (titleTexture.GetWidth() != 0) titleAlpha = static_cast<u16>(std::min(255, titleAlpha + 8));
}

void ChartMenu::DrawTitlePicture() {
    const bool present = titleId != 0 && titleTexture.GetWidth() != 0;
    SetShown(titlePicture, titleId != 0 && present);
    if (!present) return;
    if (Ov::Graphics::Texture* t = titleTexture.BackEndTexture())
        Framework::MenuImageDrawObject::SetTextureSlot(titlePicture->pane, t->GetInstanceId(), 0);
    titlePicture->SetAlpha(static_cast<u8>(std::min<u32>(titleAlpha, 255)));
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
    if (labelText == nullptr || travelDone != 0) return;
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
    // Before the create step there are no tabs.
    if (regionTabs[0] == nullptr) return;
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

void ChartMenu::ResetPattern() {
    static constexpr f32 Start[2] = {0.0f, 0.0f}, End[2] = {1.0f, 1.0f};
    patternHeld = 0;
    // The background is the controller's: the other pages see it unmoved.
    if (auto* image = frame != nullptr ? dynamic_cast<ks::lyt::ImagePane*>(frame->pane) : nullptr)
        image->setUvRect(Start, End);
}

void ChartMenu::UpdatePanes() {
    // Before the create step there are no panes to move.
    if (labelText == nullptr) return;
    if (travelDone != 0) {
        // The travel is carried out: the page is white and nothing of it shows over the white.
        for (MenuDrawObject* o :
             {labelText, labelFrame, titlePicture, patternLayer, backButton, zoomButton, scrollBars[0], scrollBars[1]})
            SetShown(o, false);
        for (int i = 0; i < 8; ++i) {
            SetShown(regionBoxes[i], false);
            SetShown(regionTabs[i], false);
            SetShown(regionButtons[i], false);
        }
        for (MenuDrawObject* o : legendParts)
            SetShown(o, false);
        return;
    }
    UpdatePattern();
    if (model.cursor >= 0 && static_cast<u32>(model.cursor) < model.nodeCount && fadeValue == 0 &&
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
    UpdateScrollBars(false);
}

} // namespace Kivo::Application::HadrelReport
