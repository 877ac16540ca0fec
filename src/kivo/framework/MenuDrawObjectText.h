#pragma once
// Texts and templates of menu rows: a text object's text and its laid-out width, and the copy
// of what a template object shows into a row's own object. A text object over a layout's text
// pane also writes what it shows into the pane, which is what draws it.
#include <string>

#include "common/Types.h"

namespace Kivo::Platform {
class TextObject;
}
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Framework {

class MenuDrawObject;
struct MenuDrawState;

// The draw state's text operation: draws the current page of `text` with the state colour at
// (x, y) of the state's space (the menu space once through the state's matrix). The font
// renderer builds the text command into its draw list, which is taken into `context` right
// there, so the text lands in order with the sprites recorded around it. Nothing without a
// font renderer, a text or room in the context's buffer.
void DrawMenuText(Ov::Graphics::CommandContext& context, const MenuDrawState& state, Kivo::Platform::TextObject& text,
                  f32 x, f32 y);

// A record text's line offset: its line size (or font cell) by its vertical 16.16 scale, in
// screen pixels.
i32 RecordTextLineOffset(const Kivo::Platform::TextObject& text);
// A record text drawn at (x, y) with its line offset below (0: the text's own): nothing for an
// empty text. The colour is the state's (by its alpha and brightness).
void DrawRecordText(Ov::Graphics::CommandContext& context, const MenuDrawState& state, f32 x, f32 y,
                    Kivo::Platform::TextObject& text, i32 lineOffset);
// Sets and lays out the text of a text object (kind 3, the object's font), and shows its first
// page in the object's text pane; nothing on others.
void SetDrawObjectText(MenuDrawObject* object, const char* text);
// The plain text of page `page` of a laid-out text, its first `glyphs` glyphs (negative: all):
// line codes become line feeds, every other code and marker is left out.
std::string PlainPageText(const Kivo::Platform::TextObject& text, int page, i32 glyphs);
// Shows page `page` of a text object's text, up to `glyphs` glyphs (negative: all), in the
// object's text pane; nothing for objects without one.
void ShowDrawObjectPage(MenuDrawObject* object, int page, i32 glyphs);
// Writes a plain text into the text pane of an object; nothing for objects without one.
void SetDrawObjectPaneText(MenuDrawObject* object, const char* plain);
// The laid-out width of a text object's text; 0 for other objects or before a text is set.
f32 GetDrawObjectTextWidth(MenuDrawObject* object);
// The width the text's pane draws it at (its own glyph size, which the text object's font size
// need not be); the text object's width when the pane has laid nothing out.
f32 GetDrawObjectDrawnTextWidth(MenuDrawObject* object);
// Copies visibility, alpha, the X position and (when given) the text from a template into a
// row's object, and an image's texture; nothing when either is missing or they are one.
void CopyDrawObjectFromTemplate(MenuDrawObject* from, MenuDrawObject* to, const char* text);

} // namespace Kivo::Framework
