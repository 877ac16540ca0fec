#pragma once
// Look-ups and animation steps the common dialogs share on a window's draw objects.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuDrawObjectList;
} // namespace Kivo::Framework

namespace Kivo::Application {

// The draw object whose pane has that name hash; the shared dummy when there is none
// (the framework's look-up, under the name the dialogs use).
Framework::MenuDrawObject* FindByPaneHash(const Framework::MenuDrawObjectList* list, u32 hash);
// Plays the named animation once on the object's pane; nothing without a pane.
void PlayPaneAnim(Framework::MenuDrawObject* object, const char* name);
void StopPaneAnim(Framework::MenuDrawObject* object, const char* name);
// True while the pane (or one below it) plays it; false without a pane.
bool IsPaneAnimPlaying(Framework::MenuDrawObject* object, const char* name);
void SetShown(Framework::MenuDrawObject* object, bool visible);

} // namespace Kivo::Application
