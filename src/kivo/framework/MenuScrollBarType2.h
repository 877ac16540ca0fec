#pragma once
// A vertical scroll bar drawn as its own small window beside a scrolling list or text: a track of
// three parts and a thumb of three parts. The thumb follows the view, content and position; the
// bar fades in while the content is longer than the view and out otherwise.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

class MenuDrawObject;

class MenuScrollBarType2 : public MenuWindowWrap {
public:
    // The part panes of the bar's layout, by name.
    static constexpr const char* PartNames[6] = {"scroll_bar_frame",     "scroll_bar_track", "scroll_bar_track_end",
                                                 "scroll_bar_thumb_top", "scroll_bar_thumb", "scroll_bar_thumb_end"};

    MenuScrollBarType2();
    u64 Procedure(const WindowMsg& msg) override;

    // Loads the bar's layout and finds its six parts; false when the layout or a part is missing
    // (the bar then has the shared empty object in that place and shows nothing there).
    bool AttachLayout(int layoutId, int variant);
    // The track's usable length becomes at least `length`: its middle grows, its end moves down.
    void SetTrackLength(int length);
    // Stores the position (in content units) and lays the thumb out.
    void SetScrollPosition(int pos);
    // The next fade starts from nothing.
    void ResetFade() {
        forceHidden = 0;
        alpha = 0;
    }
    // 255 / fadeFrames, 0 for no frames.
    i32 FadeStep() const { return fadeFrames != 0 ? 255 / fadeFrames : 0; }

    MenuDrawObject* trackTop;
    MenuDrawObject* trackMiddle;
    MenuDrawObject* trackBottom;
    MenuDrawObject* thumbTop;
    MenuDrawObject* thumbMiddle;
    MenuDrawObject* thumbBottom;
    i32 trackLength = -1;
    i32 viewSize = -1;
    i32 contentSize = -1;
    i32 position = 0;
    i32 alpha = 255;
    u8 forceHidden = 0;
    i32 fadeFrames = 8;

private:
    void StepFade();
};

// Made in the menu area and opened for `owner` with the create argument, marked factory-made;
// null without memory.
MenuScrollBarType2* CreateScrollBar(const MenuWindowArg* createArg, u64 owner);

} // namespace Kivo::Framework
