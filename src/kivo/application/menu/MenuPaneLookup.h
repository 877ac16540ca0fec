#pragma once
// Look-ups and animation steps the common dialogs share on a window's draw objects.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuDrawObjectList;
} // namespace Kivo::Framework

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Application {

// The draw object whose pane has that name hash; the shared dummy when there is none
// (the framework's look-up, under the name the dialogs use).
Framework::MenuDrawObject* FindByPaneHash(const Framework::MenuDrawObjectList* list, u32 hash);
// The draw object made for that pane (a list item's child, say); the shared dummy when none.
Framework::MenuDrawObject* FindByPane(const Framework::MenuDrawObjectList* list, const ks::lyt::PaneBase* pane);
// Plays the named animation once on the object's pane; nothing without a pane.
void PlayPaneAnim(Framework::MenuDrawObject* object, const char* name);
void StopPaneAnim(Framework::MenuDrawObject* object, const char* name);
// True while the pane (or one below it) plays it; false without a pane.
bool IsPaneAnimPlaying(Framework::MenuDrawObject* object, const char* name);
void SetShown(Framework::MenuDrawObject* object, bool visible);

// Panes by name, for layouts whose slots repeat their pane names: the first pane of that name
// below `under` (depth first), null when none or without `under`.
ks::lyt::PaneBase* FindPaneByName(ks::lyt::PaneBase* under, const char* name);
void SetPaneHidden(ks::lyt::PaneBase* pane, bool hidden);
// A text pane's string (a single space for an empty or missing text); other panes are left alone.
void SetPaneString(ks::lyt::PaneBase* pane, const char* text);

} // namespace Kivo::Application
