#include "kivo/application/encyclopedia/TextWindowCommon.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/FileCache.h"
#include "kivo/platform/FontRenderer.h"

namespace Kivo::Application::HadrelReport {

namespace {

constexpr u32 BitLineUp = 1u << 2;
constexpr u32 BitLineDown = 1u << 3;
constexpr u32 BitPrevious = 1u << 6;
constexpr u32 BitNext = 1u << 7;
constexpr u32 BitCancel = 1u << 1;
constexpr u32 BitPageMode = 1u << 11;
constexpr u32 CommandPrevious = 24;
constexpr u32 CommandNext = 25;
constexpr u16 LocalizedFile = 750;
constexpr u16 SharedFile = 700;

// The drawer hands the pen as 16-bit words; a line above the pane's top has a negative y, which
// the view's signed rectangle compares as such.
i16 PenX(const Platform::TextEventContext* c) {
    return c != nullptr && c->penX != nullptr ? static_cast<i16>(*c->penX) : 0;
}
i16 PenY(const Platform::TextEventContext* c) {
    return c != nullptr && c->lineY != nullptr ? static_cast<i16>(*c->lineY) : 0;
}

u32 CurrentFontColor() { return Platform::g_fontRenderer != nullptr ? Platform::g_fontRenderer->textColor : 0xFFFFFFFFu; }
void SetFontTextColor(u32 color) {
    if (Platform::g_fontRenderer != nullptr) Platform::SetFontColor(&color);
}

// A loaded cache block into a holder; false while the block is not there.
bool LoadBlock(Platform::CacheSlot& slot, u16 file, u16 index, MenuDynamicTexture& holder) {
    void* block = slot.Request(file, index, 1);
    if (block == nullptr) return false;
    holder.Release();
    (void)holder.SetData(block, slot.CapacityOf(block), nullptr, -1);
    return true;
}

} // namespace

// ---- the listener ---------------------------------------------------------------------------

void Listner::Begin(LinkSpan* spans, i16 lineHeightValue, i16 left, i16 top, i16 right, i16 bottom) {
    lineCount = 0;
    activeLink = -1;
    lineHeight = lineHeightValue;
    base = cursor = spans;
    capacity = Capacity;
    visible[0] = left;
    visible[1] = top;
    visible[2] = right;
    visible[3] = bottom;
}

u32 Listner::Verdict(const Platform::TextEventContext* context) const {
    const i32 y = PenY(context);
    return y > visible[3] || y + lineHeight < visible[1] ? 2u : 0u;
}

void Listner::OpenSpan(const Platform::TextEventContext* context) {
    // Past the last record the link keeps its colour but records nothing more.
    if (base == nullptr || cursor >= base + capacity) return;
    LinkSpan* previous = cursor > base ? cursor - 1 : nullptr;
    *cursor = LinkSpan{};
    cursor->state = static_cast<i32>(0xFFFF0000u | 1u);
    cursor->linkId = activeLink;
    cursor->startX = PenX(context);
    cursor->topY = PenY(context);
    cursor->bottomY = static_cast<f32>(PenY(context) + lineHeight);
    cursor->line = lineCount;
    cursor->previous = previous;
}

void Listner::CloseSpan(const Platform::TextEventContext* context) {
    if (base == nullptr || cursor >= base + capacity) return;
    cursor->endX = PenX(context);
    ++cursor;
}

u32 Listner::OnTextEvent(int type, Platform::TextEventContext* context) {
    switch (type) {
    case 0:
        if (activeLink >= 0) CloseSpan(context);
        ++lineCount;
        return 0;
    case 1:
    case 3: {
        const u32 verdict = Verdict(context);
        if (activeLink >= 0) OpenSpan(context);
        return verdict;
    }
    case 5:
        return Verdict(context);
    default:
        return 0;
    }
}

bool Listner::OnControlCode(u8 code, Platform::TextEventContext* context) {
    switch (code) {
    case 0x80:
    case 0x81:
        (void)OnTextEvent(0, context);
        return false;
    case 0x90: {
        // The drawer points at the code's arguments; a code cut short by the text's end stops
        // at its terminator, so nothing past a zero byte is read.
        const char* at = context != nullptr ? context->position : nullptr;
        const u8 hi = at != nullptr ? static_cast<u8>(at[0]) : 0;
        const u8 lo = hi != 0 ? static_cast<u8>(at[1]) : 0;
        activeLink = static_cast<i16>(hi * 255 + lo - 256);
        OpenSpan(context);
        savedColor = CurrentFontColor();
        SetFontTextColor(LinkColor);
        return true;
    }
    case 0x91:
        if (activeLink >= 0) CloseSpan(context);
        activeLink = -1;
        SetFontTextColor(savedColor);
        return true;
    default:
        return false;
    }
}

// ---- picture slots --------------------------------------------------------------------------

void TextWindowPicture::Clear() {
    id = 0;
    localizedRequested = sharedRequested = 0;
    localized.Release();
    shared.Release();
    localizedX = sharedX = 0.0f;
    localizedColor = sharedColor = 0;
    alpha = 0.0f;
    spare = 0;
}

void TextWindowPicture::Set(u16 pictureId) {
    Clear();
    id = pictureId;
    HRCommon* common = HRCommon::Get();
    if (pictureId == 0 || common == nullptr) return;
    const HRCommon::PictureIndices p = common->FindPicture(pictureId);
    const u16 language = static_cast<u16>(std::clamp(GetLanguage(), 0, 7));
    if (p.localized != 0) (void)common->cacheSlots[0].Request(LocalizedFile + language, p.localized, 1);
    if (p.shared != 0) (void)common->cacheSlots[1].Request(SharedFile, p.shared, 1);
}

void TextWindowPicture::CopyFrom(const TextWindowPicture& other) {
    if (&other == this) return;
    id = other.id;
    localizedRequested = other.localizedRequested;
    sharedRequested = other.sharedRequested;
    localized = other.localized;
    shared = other.shared;
    localizedX = other.localizedX;
    sharedX = other.sharedX;
    localizedColor = other.localizedColor;
    sharedColor = other.sharedColor;
    alpha = other.alpha;
    spare = other.spare;
}

// ---- the engine ---------------------------------------------------------------------------

void TextWindowCommon::ResetNavigation() {
    related = nullptr;
    relatedIndex = -1;
    pictures[0].Clear();
    pictures[1].Clear();
    singleLayer = 0;
}

void TextWindowCommon::RestartText() {
    listener.ClearSpans();
    listener.lineCount = 0;
    listener.activeLink = -1;
    targetScroll = shownScroll = 0.0f;
}

void TextWindowCommon::SetContent(i32 contentHeightValue, f32 lineStepValue) {
    contentHeight = contentHeightValue;
    lineStep = lineStepValue;
}

f32 TextWindowCommon::ScrollEnd() const { return std::max(0.0f, static_cast<f32>(contentHeight - viewHeight)); }

void TextWindowCommon::RequestPictures(TextWindowPicture& slot) const {
    HRCommon* common = HRCommon::Get();
    if (slot.id == 0 || common == nullptr) return;
    const HRCommon::PictureIndices p = common->FindPicture(slot.id);
    const u16 language = static_cast<u16>(std::clamp(GetLanguage(), 0, 7));
    if (p.localized != 0 && slot.localized.texture == nullptr && slot.localizedRequested == 0 &&
        LoadBlock(common->cacheSlots[0], LocalizedFile + language, p.localized, slot.localized))
        slot.localizedRequested = 1;
    if (p.shared != 0 && slot.shared.texture == nullptr && slot.sharedRequested == 0 &&
        LoadBlock(common->cacheSlots[1], SharedFile, p.shared, slot.shared))
        slot.sharedRequested = 1;
}

void TextWindowCommon::Update() {
    shownScroll += (targetScroll - shownScroll) * 0.3f;
    if (std::abs(targetScroll - shownScroll) < 0.1f) shownScroll = targetScroll;
    shownScroll = std::clamp(shownScroll, 0.0f, ScrollEnd());

    for (TextWindowPicture& slot : pictures) RequestPictures(slot);
    for (TextWindowPicture& slot : pictures) {
        // The localized layer starts from the saved colour with most of its green and all its red gone.
        slot.localizedColor = LerpColor(savedColor & 0x0019ffffu, savedColor, slot.alpha);
        slot.sharedColor = LerpColor(0x00ffffffu, 0xffffffffu, slot.alpha);
    }
    pictures[0].alpha = std::min(1.0f, pictures[0].alpha + 0.03f);
    if (pictures[1].alpha > 0.0f) {
        pictures[1].alpha = std::max(0.0f, pictures[1].alpha - 0.03f);
        if (pictures[1].alpha <= 0.0f) {
            pictures[1].id = 0;
            pictures[1].spare = 0;
        }
    }
}

bool TextWindowCommon::OnInput(const TextPad& pad, const Callback& callback) {
    if (scrollInput != 0) {
        const f32 end = ScrollEnd();
        if ((pad.held & BitPageMode) == 0) {
            if ((pad.repeat & BitLineUp) != 0) targetScroll = std::max(0.0f, targetScroll - lineStep);
            if ((pad.repeat & BitLineDown) != 0 && targetScroll < end) targetScroll += lineStep;
        } else {
            if ((pad.repeat & BitLineUp) != 0 && targetScroll > 0.0f) {
                (void)Framework::PlaySe(PageSound, 0, true, 1.0f);
                targetScroll = std::max(0.0f, targetScroll - static_cast<f32>(viewHeight));
            }
            if ((pad.repeat & BitLineDown) != 0 && targetScroll < end) {
                (void)Framework::PlaySe(PageSound, 0, true, 1.0f);
                targetScroll = std::min(end, targetScroll + static_cast<f32>(viewHeight));
            }
        }
        if (pad.wheel > 0) targetScroll = std::max(0.0f, targetScroll - lineStep);
        if (pad.wheel < 0 && targetScroll < end) targetScroll += lineStep;
    }
    const bool both = (pad.held & (BitPrevious | BitNext)) == (BitPrevious | BitNext);
    const bool hasList = characterMode != 0 ? characterList != nullptr : related != nullptr;
    if (hasList && navigationEnabled != 0 && !both) {
        if ((pad.repeat & BitPrevious) != 0 || navigationRequest < 0) {
            ShowPrevious(callback, (pad.pressed & BitPrevious) != 0 || navigationRequest < 0);
            navigationRequest = 0;
            if ((pad.repeat & BitNext) != 0) ShowNext(callback, (pad.pressed & BitNext) != 0);
        } else if (navigationRequest > 0 || (pad.repeat & BitNext) != 0) {
            ShowNext(callback, navigationRequest > 0 || (pad.pressed & BitNext) != 0);
            navigationRequest = 0;
        }
    }
    if ((pad.pressed & BitCancel) != 0) {
        resultMessage = 17;
        return true;
    }
    return false;
}

void TextWindowCommon::AfterStep(const Callback& callback, u32 command) {
    if (callback) callback(command, 0);
    (void)Framework::PlaySe(StepSound, 0, true, 1.0f);
    ShowEntry(characterMode != 0 ? characterList->ids[relatedIndex] : related->ids[relatedIndex], true);
    RestartText();
}

namespace {

// Character mode: the characters passing the list's filter, by their filtered positions.
struct Filtered {
    const HRCommon* common;
    int filter;
    int Count() const { return common->CountCharacters(filter); }
    int PositionOf(int listPosition) const { return common->FilteredPosition(listPosition, filter); }
    int ListPosition(int filtered) const { return common->ListPosition(filtered, filter); }
};

Filtered FilterOf(const HRCommon::CharacterList* list) {
    const HRCommon* common = HRCommon::Get();
    return {common, common != nullptr && list != nullptr ? list->filter : 0};
}

} // namespace

void TextWindowCommon::ShowPrevious(const Callback& callback, bool wrap) {
    if (characterMode != 0) {
        const Filtered f = FilterOf(characterList);
        if (characterList == nullptr || f.common == nullptr || f.Count() <= 0) return;
        int p = f.PositionOf(relatedIndex);
        if (p < 1) {
            if (!wrap) {
                if (p == 0) relatedIndex = f.ListPosition(0);
                return;
            }
            p = f.Count();
        } else {
            direction = 1;
        }
        relatedIndex = f.ListPosition(p - 1);
        if (relatedIndex < 0) return;
        AfterStep(callback, CommandPrevious);
        return;
    }
    if (related == nullptr || related->count <= 0) return;
    if (relatedIndex >= 1) {
        --relatedIndex;
        direction = 1;
    } else if (relatedIndex == 0 && wrap) {
        relatedIndex = related->count - 1;
    } else {
        return;
    }
    AfterStep(callback, CommandPrevious);
}

void TextWindowCommon::ShowNext(const Callback& callback, bool wrap) {
    if (characterMode != 0) {
        const Filtered f = FilterOf(characterList);
        if (characterList == nullptr || f.common == nullptr || f.Count() <= 0) return;
        int p = f.PositionOf(relatedIndex);
        if (p < f.Count() - 1) {
            direction = 0;
            ++p;
        } else if (wrap) {
            p = 0;
        } else {
            return;
        }
        relatedIndex = f.ListPosition(p);
        if (relatedIndex < 0) return;
        AfterStep(callback, CommandNext);
        return;
    }
    if (related == nullptr || related->count <= 0) return;
    if (relatedIndex < related->count - 1) {
        ++relatedIndex;
        direction = 0;
    } else if (wrap) {
        relatedIndex = 0;
    } else {
        return;
    }
    AfterStep(callback, CommandNext);
}

void TextWindowCommon::OnShow() {
    listener.ClearSpans();
    scrollInput = 0;
}

} // namespace Kivo::Application::HadrelReport
