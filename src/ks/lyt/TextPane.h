#pragma once
// The text pane: the string of its text style record (or a number) laid out by its text font
// in the pane's box and drawn with the pane's transform and colours. Text panes are announced
// to the layout system's text-pane hook (when one is installed) as they are created and
// withdrawn as they are destroyed.
#include "ks/lyt/Pane.h"

namespace ks::lyt {

class TextFont;
class TextParam;
class TextPresetHolder;

class TextPane final : public PaneBase {
public:
    TextPane();
    ~TextPane() override;

    // Binds the text font to the record's style and lays the style's text out, then builds the
    // children.
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    // Re-applies changed spacing, then takes the pane's colour correction into the text font.
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    // The base state change; with a preset, that state's preset style is applied and the text
    // laid out again.
    void setState(u8 state) override;
    // The area test takes the laid-out text's bounds in place of the pane's box.
    void setInArea(const UpdateContext& context) override;
    void setInArea(const f32 rect[4]) override;
    // From a text pane: its style record (so its string, font and preset) and spacing, laid out
    // again; then the base values.
    void copyFrom(const PaneBase& source, u32 flags) override;

    u8 getTextNumber() const { return textNumber; }
    TextFont* getTextFont() const { return textFont; }
    TextParam* getTextParam() const;

    // Replaces the laid-out string.
    void setText(const char* text);
    void setNumber(i32 value);
    // The text font's number text; with automatic width or height the record's size follows
    // the laid-out text.
    void setNumberString(const char* number);
    // Spacing animations change; the text is laid out again on the next update.
    void setSpacing(f32 letter, f32 line);
    const f32* getSpacing() const { return spacing; }
    // Spacing that differs from what the text font applied is laid out on the next update.
    void takeSpacingIfChanged();

    // The state's tag entry (if any) into the preset's style, then every field group the
    // record's lock masks leave free into the pane's own style.
    void applyPreset(u8 state);
    const TextPresetHolder* getPresetHolder() const { return preset; }

private:
    void releaseTextFont();
    void releasePreset();
    // The style's preset from the layout resources' preset archives (by the pane's state).
    void findPreset();

    u8 textNumber;
    TextFont* textFont = nullptr; // one reference
    TextPresetHolder* preset = nullptr;
    f32 spacing[2] = {0, 0};
    u8 relayout = 0;
};

} // namespace ks::lyt
