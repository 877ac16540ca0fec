#pragma once
// Texts and templates of menu rows: a text object's text and its laid-out width, and the copy
// of what a template object shows into a row's own object.
#include "common/Types.h"

namespace Kivo::Framework {

class MenuDrawObject;

// Sets and lays out the text of a text object (kind 3, the object's font); nothing on others.
void SetDrawObjectText(MenuDrawObject* object, const char* text);
// The laid-out width of a text object's text; 0 for other objects or before a text is set.
f32 GetDrawObjectTextWidth(MenuDrawObject* object);
// Copies visibility, alpha, the X position and (when given) the text from a template into a
// row's object, and an image's texture; nothing when either is missing or they are one.
void CopyDrawObjectFromTemplate(MenuDrawObject* from, MenuDrawObject* to, const char* text);

} // namespace Kivo::Framework
