// How a list table draws: its draw window lays the visible cells out and has the owner draw
// each, and its update window shades the ends of the visible area.
#include "kivo/framework/MenuListTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kivo/framework/MenuChipTexture.h"
#include "ks/lyt/ListPane.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/InputDeviceManager.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Framework {

namespace {

constexpr f32 MenuWidth = 480.0f, MenuHeight = 270.0f;
constexpr u32 Opaque = 0xFFFFFFFFu, Clear = 0x00FFFFFFu;

void Translation(f32 m[16], f32 x, f32 y) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[12] = x;
    m[13] = y;
}

bool Overlaps(const f32 a[4], const f32 b[4]) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

i32 NextPowerOfTwo(i32 v) {
    i32 p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

SpriteUv WholeTexture(const ChipTexture& t) {
    return {0, 0, t.width, t.height};
}

// The update window's screen origin.
void WindowOrigin(const MenuWindow* w, f32& x, f32& y) {
    x = w->drawState.x;
    y = w->drawState.y;
    if (const MenuWindowDrawRecord* r = w->drawRecord; r != nullptr && r->transformed != 0) {
        // Column-major: the point (x, y, 0, 1) through the window's transform.
        const f32* m = r->matrix;
        const f32 px = m[0] * x + m[4] * y + m[12], py = m[1] * x + m[5] * y + m[13];
        x = px;
        y = py;
    }
}

// A layout list keeps its cells and windows in layout units, four to a menu unit.
f32 UnitScale(const MenuListTable& t) {
    return t.listPane != nullptr ? 0.25f : 1.0f;
}

} // namespace

bool MakeShadeTexture(ChipTexture& out, u16 width, u16 height, const std::function<u32(int x, int y)>& texel) {
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (graphics == nullptr || width == 0 || height == 0 || !texel) return false;
    std::vector<u8> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u32 c = texel(x, y);
            u8* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            for (int k = 0; k < 4; ++k)
                p[k] = static_cast<u8>(c >> (8 * k));
        }
    Ov::Graphics::TextureDescription d;
    d.name = "list_shade";
    d.width = width;
    d.height = height;
    std::shared_ptr<Ov::Graphics::Texture> t = graphics->CreateRenderTexture(d);
    if (t == nullptr) return false;
    Ov::Graphics::ImageRecord image;
    image.width = width;
    image.height = height;
    image.rowPitch = static_cast<u32>(width) * 4;
    image.external = pixels.data();
    image.externalSize = pixels.size();
    graphics->WriteTexturePixels(t, image);
    out.texture = t;
    out.flags = ChipTexture::Loaded;
    out.width = width;
    out.height = height;
    return true;
}

void SuspendClip(MenuDrawState& state, Ov::Graphics::CommandContext& context, bool resume) {
    if (!resume) {
        if (state.clipSuspend++ == 0) context.PushVec4(0, 0, MenuWidth, MenuHeight);
        return;
    }
    if (state.clipSuspend <= 0 || --state.clipSuspend != 0) return;
    if (state.clip != nullptr)
        context.PushVec4(state.clip[0], state.clip[1], state.clip[2], state.clip[3]);
    else
        context.PushVec4(0, 0, MenuWidth, MenuHeight);
}

void MenuListTable::DrawCells(Ov::Graphics::CommandContext& context, const MenuDrawState& windowState,
                              const f32 clip[4]) {
    if ((flags & ListFlag::DrawsCells) == 0) return;
    const bool templated = (flags & ListFlag::TemplateDrawing) != 0;
    if (templated ? templateDraw == nullptr : itemDraw == nullptr) return;
    const i32 columns = std::max<i32>(columnCount, 1);
    const i32 count = std::max<i32>(itemCount, 0);
    const i32 rowCount = (count + columns - 1) / columns;
    const f32 cw = itemWidth, ch = itemHeight;
    f32 bounds[4] = {clip[0], clip[1], clip[2] + cellPadX, clip[3] + cellPadY};
    auto cellAt = [&](i32 index, f32& x, f32& y) {
        x = static_cast<f32>(drawOffsetX) + static_cast<f32>(index % columns) * cw;
        y = static_cast<f32>(drawOffsetY) + static_cast<f32>(index / columns) * ch;
    };
    auto shown = [&](i32 index, f32 x, f32 y) {
        if (index < 0 || index >= count) return false;
        const f32 r[4] = {windowState.x + x - frameInsets[2], windowState.y + y - frameInsets[0],
                          cw + frameInsets[2] + frameInsets[3], ch + frameInsets[0] + frameInsets[1]};
        return Overlaps(r, bounds);
    };
    MenuDrawState cell = windowState;
    cell.clip = clip;
    cell.clipSuspend = 0;
    cell.width = cw;
    cell.height = ch;
    f32 place[16];
    auto moveTo = [&](f32 x, f32 y) {
        cell.x = windowState.x + x;
        cell.y = windowState.y + y;
        Translation(place, std::trunc(cell.x), std::trunc(cell.y));
        cell.matrix = place;
        cell.alpha = windowState.alpha;
        cell.brightness = windowState.brightness;
    };

    if (!templated) {
        for (i32 row = 0; row < rowCount; ++row)
            for (i32 col = 0; col < columns; ++col) {
                const i32 index = row * columns + col;
                f32 x, y;
                cellAt(index, x, y);
                if (!shown(index, x, y)) continue;
                moveTo(x, y);
                itemDraw(&context, &cell, this, index);
            }
        return;
    }

    MenuDrawObjectList* set = listPane != nullptr ? (owner != nullptr ? owner->drawObjects : nullptr)
                                                  : (contentWindow != nullptr ? contentWindow->drawObjects : nullptr);
    const i32 cursor = CurrentIndex();
    const i32 heldCursor = drawCursorLast != 0 && cursor >= 0 ? cursor : -1;
    const i32 heldSecond = secondHighlight >= 0 && secondHighlight != heldCursor ? secondHighlight : -1;
    u16 drawn = 0;
    auto drawOne = [&](i32 index, bool held) {
        f32 x, y;
        cellAt(index, x, y);
        if (!shown(index, x, y)) return;
        bool lifted = false;
        if ((flags & ListFlag::AskBeforeDraw) != 0 && listWindow != nullptr &&
            listWindow->Send(WindowMsgId::CellClipQuery, static_cast<u64>(static_cast<i64>(index)),
                             static_cast<u64>(static_cast<i64>(cursor))) != 0) {
            SuspendClip(cell, context, false);
            lifted = true;
        }
        moveTo(x, y);
        if (set != nullptr) set->cellCounter = drawn;
        if (templateDraw(&context, &cell, this, set, index)) {
            if (held && (flags & ListFlag::NoShadow) == 0) {
                // The held-back cells stand over a dark copy of themselves.
                moveTo(x + 2, y + 2);
                cell.alpha = 50;
                cell.brightness = 0;
                if (set != nullptr) set->flags |= MenuDrawObjectList::Shadow;
                DrawDrawObjects(set, context, cell, true);
                if (set != nullptr) set->flags &= ~MenuDrawObjectList::Shadow;
                moveTo(x, y);
            }
            DrawDrawObjects(set, context, cell, true);
            ++drawn;
        }
        if (listPane != nullptr && restoreItemsFromTemplate != 0 && owner != nullptr && owner->drawObjects != nullptr) {
            const MenuDrawObjectList* objects = owner->drawObjects;
            for (u32 i = 0; i < objects->count; ++i)
                if (auto* l = dynamic_cast<MenuListDrawObject*>(objects->objects[i]);
                    l != nullptr && l->table == this) {
                    l->CopyItemChildFromTemplate(index, 157);
                    break;
                }
        }
        if (lifted || (flags & ListFlag::ClipLifted) != 0) {
            SuspendClip(cell, context, true);
            flags &= ~ListFlag::ClipLifted;
        }
    };
    for (i32 k = 0; k < count; ++k) {
        const i32 index = reverseDrawOrder != 0 ? count - 1 - k : k;
        if (index == heldCursor || index == heldSecond) continue;
        drawOne(index, false);
    }
    if (heldCursor >= 0) drawOne(heldCursor, true);
    if (heldSecond >= 0) drawOne(heldSecond, true);
}

u64 MenuListTable::DrawProcedure(const WindowMsg& msg) {
    switch (msg.id) {
    case WindowMsgId::Update:
        // The draw window stands where the list pane's content has scrolled to.
        if ((flags & ListFlag::FollowsPane) != 0 && contentWindow != nullptr) {
            if (const auto* pane = dynamic_cast<const ks::lyt::ListPane*>(listPane)) {
                contentWindow->x = std::trunc(pane->getScrollOffset()[0]);
                contentWindow->y = std::trunc(pane->getScrollOffset()[1]);
            }
        }
        if (listPane != nullptr && GetInputSource() == InputSourcePointer) {
            const i32 top = ScrollBarTopIndex();
            if (top >= 0) topIndex = top;
        }
        break;
    case WindowMsgId::Draw:
        // A layout list's cells are its list draw object's to draw, in the layout's units.
        if (msg.param3 != 0 && contentWindow != nullptr && listWindow != nullptr && listPane == nullptr) {
            auto& context = *reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3);
            // The draw window slides inside the list window: its place is an offset from the
            // list window's, whose rectangle is what shows.
            MenuDrawState state = contentWindow->drawState;
            state.x = listWindow->drawState.x + contentWindow->x;
            state.y = listWindow->drawState.y + contentWindow->y;
            f32 clip[4] = {listWindow->drawState.x, listWindow->drawState.y, listWindow->width, listWindow->height};
            if (const MenuWindowDrawRecord* r = listWindow->drawRecord) std::copy(r->clip, r->clip + 4, clip);
            if (const MenuWindowDrawRecord* r = contentWindow->drawRecord) {
                state.alpha = r->opacity[0];
                state.brightness = r->opacity[1];
            }
            DrawCells(context, state, clip);
        }
        break;
    case WindowMsgId::MoveProgress:
        if (msg.param1 == 4 && listWindow != nullptr) listWindow->Send(msg);
        if (linked != nullptr && (linked->flags & ListFlag::LinkedFollows) != 0 && linked->contentWindow != nullptr &&
            contentWindow != nullptr) {
            const f32 y = std::trunc(contentWindow->y);
            if (linked->contentWindow->y != y)
                MenuWindow::SetScreenPosition(linked->contentWindow, static_cast<int>(linked->contentWindow->x),
                                              static_cast<int>(y));
        }
        break;
    default:
        break;
    }
    return 0;
}

void MenuListTable::DrawEdgeSprites(Ov::Graphics::CommandContext& context) {
    if (listWindow == nullptr || (listWindow->flags & MenuWindowFlags::ListEdgeShading) == 0 ||
        shadeTextureA == nullptr)
        return;
    f32 ox, oy;
    WindowOrigin(listWindow, ox, oy);
    const f32 k = UnitScale(*this);
    const i32 x = static_cast<i32>(ox), y = static_cast<i32>(oy);
    const i32 w = static_cast<i32>(listWindow->width * k), h = static_cast<i32>(listWindow->height * k);
    const i32 cw = static_cast<i32>(static_cast<f32>(itemWidth) * k), ch = static_cast<i32>(halfCellHeight * k);
    MenuSpriteContext sprite;
    auto put = [&](const ChipTexture* t, i32 x0, i32 y0, i32 x1, i32 y1) {
        if (t == nullptr) return;
        const SpriteTextureBinding binding{t, -1};
        DrawTexturedRect(sprite, context, &binding, WholeTexture(*t), x0, y0, x1, y1, SpriteColorsOf(Opaque));
    };
    if ((flags & ListFlag::VerticalShading) != 0) {
        const i32 sw = NextPowerOfTwo(cw), sh = ch;
        put(shadeTextureA, x, y, x + sw, y + sh);
        put(shadeTextureB, x, y + h - sh, x + sw, y + h);
    } else {
        const i32 sw = NextPowerOfTwo(cw / 2);
        put(shadeTextureA, x, y, x + sw, y + h);
        put(shadeTextureB, x + w - sw, y, x + w, y + h);
    }
}

namespace {

// One quad, top-left, top-right, bottom-left, bottom-right, with its corners' colours.
void FadeQuad(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context, const ChipTexture* texture, f32 x0,
              f32 y0, f32 x1, f32 y1, u32 topLeft, u32 topRight, u32 bottomLeft, u32 bottomRight) {
    if (texture == nullptr) return;
    const SpriteTextureBinding binding{texture, -1};
    // DrawQuadVertices' corners: (uL, vT), (uL, vB), (uR, vT), (uR, vB).
    const f32 corners[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y0, 0}, {x1, y1, 0}};
    const SpriteColors colors{{topLeft, bottomLeft, topRight, bottomRight}};
    // Across, the texture runs from 0 to the quad's width (a texel to a menu unit), at most its
    // own width: a shade picture wider than the list (as wide as the edge sprites) is read only
    // as far as the list reaches.
    SpriteUv uv = WholeTexture(*texture);
    uv.uR = static_cast<u16>(std::clamp(static_cast<i32>(x1 - x0), 1, static_cast<i32>(texture->width)));
    DrawQuadVertices(sprite, context, &binding, uv, corners, &colors);
}

} // namespace

void MenuListTable::DrawEdgeFades(Ov::Graphics::CommandContext& context) {
    if (shadeTextureA == nullptr || listWindow == nullptr) return;
    MenuSpriteContext sprite;
    ResetSpriteState(sprite, context);
    f32 ox, oy;
    WindowOrigin(listWindow, ox, oy);
    const f32 k = UnitScale(*this);
    const f32 w = listWindow->width * k, h = listWindow->height * k, half = static_cast<f32>(itemWidth / 2) * k;
    FadeQuad(sprite, context, shadeTextureA, ox, oy, ox + half, oy + h, Opaque, Clear, Opaque, Clear);
    FadeQuad(sprite, context, shadeTextureB, ox + w - half, oy, ox + w, oy + h, Clear, Opaque, Clear, Opaque);
    context.SetStateFlag(32, true);
}

void MenuListTable::DrawEdgeFadesVertical(Ov::Graphics::CommandContext& context) {
    if (shadeTextureA == nullptr || listWindow == nullptr || contentWindow == nullptr) return;
    MenuSpriteContext sprite;
    ResetSpriteState(sprite, context);
    f32 ox, oy;
    WindowOrigin(listWindow, ox, oy);
    const f32 k = UnitScale(*this);
    const f32 w = listWindow->width * k, h = listWindow->height * k, strip = halfCellHeight * k, half = strip / 2;
    // Content hidden above: the top strip; hidden below: the bottom one.
    if (contentWindow->y < 0) {
        FadeQuad(sprite, context, shadeTextureA, ox, oy, ox + w, oy + half, Opaque, Opaque, Opaque, Opaque);
        FadeQuad(sprite, context, shadeTextureA, ox, oy + half, ox + w, oy + strip, Opaque, Opaque, Clear, Clear);
    }
    if (contentWindow->y + contentWindow->height > listWindow->height) {
        const f32 top = oy + h - strip;
        FadeQuad(sprite, context, shadeTextureB, ox, top, ox + w, top + half, Clear, Clear, Opaque, Opaque);
        FadeQuad(sprite, context, shadeTextureB, ox, top + half, ox + w, oy + h, Opaque, Opaque, Opaque, Opaque);
    }
    context.SetStateFlag(32, true);
}

} // namespace Kivo::Framework
