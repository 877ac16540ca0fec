#pragma once
// The engine both text pages carry: one article's body in a scrolled text pane, stepping
// through the related articles, link spans recorded while the text draws, and two picture
// slots that slide and cross-fade.
#include <functional>

#include "common/Types.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/platform/TextObject.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuWindow;
} // namespace Kivo::Framework

namespace Kivo::Application::HadrelReport {

// One link's piece on one line.
struct LinkSpan {
    f32 startX = 0.0f, topY = 0.0f, endX = 0.0f, bottomY = 0.0f;
    i32 state = 0; // 1 while open; the high half -1 on a fresh record
    i32 line = 0;
    i64 linkId = 0;
    LinkSpan* previous = nullptr;
};

// Counts lines, culls the lines outside the view and records link spans, colouring links.
class Listner final : public Platform::ITextDrawListener {
public:
    static constexpr int Capacity = 32;
    static constexpr u32 LinkColor = 0xff800080u;

    u32 OnTextEvent(int type, Platform::TextEventContext* context) override;
    bool OnControlCode(u8 code, Platform::TextEventContext* context) override;
    int GetControlCodeWidth(u8, Platform::TextEventContext*) override { return 0; }

    // Before the text draws: no lines, no link, spans from the first record.
    void Begin(LinkSpan* spans, i16 lineHeightValue, i16 left, i16 top, i16 right, i16 bottom);
    // Spans written since Begin.
    int SpanCount() const { return static_cast<int>(cursor - base); }
    void ClearSpans() { cursor = base; }

    i32 lineCount = 0;
    i16 activeLink = -1;
    i16 lineHeight = 0;
    i16 visible[4] = {};
    u32 savedColor = 0;
    LinkSpan* base = nullptr;
    LinkSpan* cursor = nullptr;
    i32 capacity = Capacity;

private:
    u32 Verdict(const Platform::TextEventContext* context) const;
    void OpenSpan(const Platform::TextEventContext* context);
    void CloseSpan(const Platform::TextEventContext* context);
};

// One picture slot: a localized layer (file 750 + language) and a shared one (file 700).
struct TextWindowPicture {
    // Empties the slot and, for a known id, starts reading its images.
    void Set(u16 id);
    void Clear();
    void CopyFrom(const TextWindowPicture& other);

    u16 id = 0;
    u16 localizedRequested = 0;
    u16 sharedRequested = 0;
    MenuDynamicTexture localized;
    MenuDynamicTexture shared;
    f32 localizedX = 0.0f, sharedX = 0.0f;
    u32 localizedColor = 0, sharedColor = 0;
    f32 alpha = 0.0f;
    u64 spare = 0;
};

// The page's pad record as the text engine reads it.
struct TextPad {
    u32 held = 0, pressed = 0, repeat = 0;
    i32 wheel = 0;
};

class TextWindowCommon {
public:
    // Encyclopedia command and argument the page sends its controller.
    using Callback = std::function<void(u32 command, u64 argument)>;
    static constexpr u32 PageSound = 24;
    static constexpr u32 StepSound = 10;

    explicit TextWindowCommon(bool paneModeFlag = true) : paneMode(paneModeFlag) {}
    virtual ~TextWindowCommon() = default;
    virtual void ShowEntry(int id, bool fromNavigation) = 0;

    void ResetNavigation();
    void RestartText();
    // The scroll extents of a laid-out body (the text pane's side of SetText).
    void SetContent(i32 contentHeightValue, f32 lineStepValue);
    void Update();
    // True on cancel (result message 17).
    bool OnInput(const TextPad& pad, const Callback& callback);
    void ShowPrevious(const Callback& callback, bool wrap);
    void ShowNext(const Callback& callback, bool wrap);
    void OnShow();
    void EnableScrollInput() { scrollInput = 1; }

    // The page's panes: the body text pane, its scroll pane and the two objects placed below it.
    void BindPanes(Framework::MenuWindow* page, u32 textHash, u32 scrollHash, u32 upperHash, u32 lowerHash,
                   bool companion);
    // The saved colour from the slot-0 localized picture object, then ResetNavigation.
    void Reset();
    // The body into the text pane; its laid-out height and line pitch become the scroll extents.
    void SetText(const char* body);
    // The text pane moved by the shown scroll; scroll input on.
    void PlaceText();
    // The listener on the text pane before it draws.
    void AttachListener();
    // The loaded pictures into their objects with their colours, alphas and offsets.
    void ShowPictures();
    // The picture objects' layout x taken as the base of the offsets.
    void TakePictureBases();
    // The end of the scroll range (0 for content shorter than the view).
    f32 ScrollEnd() const;

    Framework::MenuWindow* owner = nullptr;
    i32 singleLayer = 0;
    // Set while the slot-0 shared object draws the picture panel: the pictures leave it alone.
    u8 sharedDrawsPanel = 0;
    // Slot 0 localized, slot 0 shared, slot 1 localized, slot 1 shared.
    Framework::MenuDrawObject* pictureObjects[4] = {};
    // The picture objects' layout x, which the slot offsets are added to.
    f32 pictureBaseX[4] = {};
    Framework::MenuDrawObject* subtitleObject = nullptr;
    Framework::MenuDrawObject* titleObject = nullptr;
    Framework::MenuDrawObject* textObject = nullptr;
    Framework::MenuDrawObject* scrollObject = nullptr;
    u8 companionFlag = 0;
    // The character list the character page steps through (filtered), instead of `related`.
    const HRCommon::CharacterList* characterList = nullptr;
    f32 targetScroll = 0.0f;
    f32 shownScroll = 0.0f;
    Listner listener;
    LinkSpan spans[Listner::Capacity];
    u8 scrollInput = 0;
    i32 entryId = 0;
    i32 viewHeight = 0;
    i32 textTop = 0;
    i32 contentHeight = 0;
    f32 lineStep = 0.0f;
    const HRCommon::EntryList* related = nullptr;
    i32 relatedIndex = -1;
    u8 characterMode = 0;
    TextWindowPicture pictures[2];
    u32 savedColor = 0;
    i32 navigationRequest = 0;
    u8 navigationEnabled = 1;
    i64 resultMessage = 0;
    u8 direction = 0;
    u8 paneMode = 1;

private:
    void AfterStep(const Callback& callback, u32 command);
    void RequestPictures(TextWindowPicture& slot) const;
};

} // namespace Kivo::Application::HadrelReport
