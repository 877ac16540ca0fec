// The draw objects with content of their own: images and chip sprites, texts, numbers drawn
// as digit sprites and gauges.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/platform/FontRenderer.h"
#include "ks/font/FontProvider.h"
#include "ks/fw/LayoutModule.h"
#include "kivo/framework/MenuPaneHelpers.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Framework {

namespace {

// The chip texture of `chipId` through the parts data's chip list, when it is loaded.
ChipTexture* FindRecordChip(const MenuDrawObjectList* list, i16 chipId) {
    const PartsData* parts = list != nullptr ? list->parts : nullptr;
    u16 number = 0;
    if (chipId == 0 || parts == nullptr || !parts->HasChipList() || !parts->FindChip(chipId, number)) return nullptr;
    ChipTexture* chip = FindChipTexture(parts->ChipCode(number));
    return chip->IsLoaded() ? chip : nullptr;
}

bool RecordSprites(const MenuDrawObjectList* list, i16 chipId, int table, int row, int count, PartsSprite* out) {
    return list != nullptr && list->parts != nullptr && GetChipRecords(*list->parts, chipId, table, row, count, out);
}

} // namespace

// Numbers.

int GetDigitCount(i32 value) {
    i64 v = std::llabs(static_cast<i64>(value));
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

i32 GetMaxForDigits(int count) {
    if (count <= 0) return 0;
    if (count > 7) return 99999999;
    i32 m = 1;
    for (int i = 0; i < count; ++i)
        m *= 10;
    return m - 1;
}

void FillDigits(i8* buffer, int count, i32 value, bool zeroFill) {
    count = std::clamp(count, 0, MenuNumDrawObject::MaxDigits);
    // Digits are non-negative; the sign of a negative value is not shown.
    i64 v = std::llabs(static_cast<i64>(value));
    const int digits = GetDigitCount(value);
    for (int i = count - 1, n = 0; i >= 0; --i, ++n) {
        if (n < digits) {
            buffer[i] = static_cast<i8>(v % 10);
            v /= 10;
        } else {
            buffer[i] = zeroFill ? 0 : -1;
        }
    }
}

void MenuNumDrawObject::SetValue(i32 v) {
    value = std::clamp(v, 0, GetMaxForDigits(digitCount));
    NumericPaneSetValue(pane, value);
    LayoutDigits();
}

void MenuNumDrawObject::SetDigitCount(int n) {
    digitCount = static_cast<u8>(std::clamp(n, 0, MaxDigits));
    NumericPaneSetDigitCount(pane, digitCount);
    SetValue(value);
}

void MenuNumDrawObject::LayoutDigits() {
    const bool zeroFill = (numFlags & ZeroFill) != 0;
    FillDigits(buffer, digitCount, value, zeroFill);
    const int align = numFlags & AlignMask;
    if (zeroFill || align == 0) {
        alignOffset = 0;
        return;
    }
    if (align == 3) return;
    int shown = 0;
    for (int i = 0; i < digitCount; ++i)
        if (buffer[i] != -1) ++shown;
    const int blank = digitCount - shown;
    const int step = std::min<int>(spacing, static_cast<int>(w));
    const int offset = blank * step;
    alignOffset = static_cast<i16>(align == 2 ? offset : offset >> 1);
}

void MenuNumDrawObject::Attach(MenuWindowWrap* o) {
    owner = o;
    numFlags = RecordU8(record, 27);
    chipId = RecordS16(record, 20);
    digitPalette = 0;
    recordPalette = RecordU8(record, 24);
    chip = FindRecordChip(list, chipId);
    hasDigits = false;
    PartsSprite sprites[10];
    const u16 selector = RecordU16(record, 22);
    if (chip != nullptr && RecordSprites(list, chipId, static_cast<i8>(selector >> 8), selector & 0xFF, 10, sprites)) {
        for (int i = 0; i < 10; ++i) {
            digits[i] = SpriteRect(sprites[i]);
            digitPalettes[i] = sprites[i].Palette();
        }
        hasDigits = true;
    }
    // The buffer holds 16 digits, whatever the record asks.
    digitCount = std::min<u8>(RecordU8(record, 25), MaxDigits);
    spacing = RecordS8(record, 26);
    if ((numFlags & ZeroFill) != 0) numFlags |= DimZeros;
    std::memset(buffer, -1, sizeof buffer);
    SetValue(0);
    color = RecordU32(record, 28);
    // A numeric pane's own digits, spacing and colour stand.
    if (auto* n = dynamic_cast<ks::lyt::NumericPane*>(pane); n != nullptr && n->getParam() != nullptr) {
        digitCount = std::min<u8>(n->getParam()->getBody()[ks::lyt::kNumericDigitCount], MaxDigits);
        if (const ks::lyt::NumberUnit* unit = n->getUnit())
            spacing = static_cast<i16>(unit->unitRecord.spacing);
        color = PackColor(n->getParam()->getData().color);
    }
}

void MenuNumDrawObject::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    if (pane != nullptr) return; // numeric panes draw through their layout
    Modulate(state);
    if (chip == nullptr || !hasDigits) return;
    chip->palette = (numFlags & DigitPalette) != 0 ? digitPalette : recordPalette;
    state.color = color;
    state.color2 = ModulateColor(color, state.alpha, state.brightness);
    MenuSpriteContext sprite = SpriteContextOf(state);
    SpriteTextureBinding storage;
    const SpriteTextureBinding* binding = ChipBinding(context, chip, storage);
    SpriteColors colors = SpriteColorsOf(state.color2);
    const bool dim = (numFlags & ZeroFill) != 0 && (numFlags & DimZeros) != 0;
    const u32 a = state.alpha;
    u32 curAlpha = state.alpha, curBright = state.brightness;
    bool leading = true;
    int n = 0;
    for (int i = 0; i < digitCount; ++i) {
        const i8 d = buffer[i];
        if (d < 0) continue;
        if (d != 0) leading = false;
        if (dim) {
            const bool dimmed = leading && d == 0 && i != digitCount - 1;
            const u32 b = dimmed ? a >> 1 : a;
            const u32 al = dimmed ? a >> 2 : a;
            if (b != curBright || al != curAlpha) {
                curBright = b;
                curAlpha = al;
                state.brightness = b;
                state.alpha = al;
                state.color2 = ModulateColor(color, al, b);
                colors = SpriteColorsOf(state.color2);
            }
        }
        digitPalette = digitPalettes[d];
        const f32 dx = x + alignOffset + static_cast<f32>(n * spacing);
        DrawTexturedRect(sprite, context, binding, SpriteUvOf(digits[d]), static_cast<i32>(dx), static_cast<i32>(y),
                         static_cast<i32>(dx + w), static_cast<i32>(y + h), colors);
        ++n;
    }
}

// Images.

MenuImageDrawObject::~MenuImageDrawObject() {
    ReleaseResources();
}

void MenuImageDrawObject::ReleaseResources() {
    chip = nullptr;
    heldResource.reset();
    textureSlot = nullptr;
}

void MenuImageDrawObject::SetMirror(bool horizontal, bool vertical) {
    imageFlags = static_cast<u16>((imageFlags & ~(MirrorH | MirrorV)) | (horizontal ? MirrorH : 0) |
                                  (vertical ? MirrorV : 0));
    auto* image = dynamic_cast<ks::lyt::ImagePane*>(pane);
    const ks::lyt::TextureUnit* unit = image != nullptr ? image->getUnit() : nullptr;
    if (unit == nullptr || unit->block == nullptr) return;
    const ks::lyt::TextureUnitBlock record = ks::lyt::readTextureUnitBlock(unit->block);
    f32 r[4] = {record.uvRect[0], record.uvRect[1], record.uvRect[2], record.uvRect[3]};
    if (horizontal) std::swap(r[0], r[2]);
    if (vertical) std::swap(r[1], r[3]);
    const f32 leftTop[2] = {r[0], r[1]};
    const f32 rightBottom[2] = {r[2], r[3]};
    image->setUvRect(leftTop, rightBottom);
}

void MenuImageDrawObject::SetTextureSlot(ks::lyt::PaneBase* imagePane, i32 id, int slot) {
    if (auto* image = dynamic_cast<ks::lyt::ImagePane*>(imagePane)) (void)image->setTextureSlot(id, u32(slot));
}

void MenuImageDrawObject::SetTextureId(i32 id) {
    if (IsDummy()) return;
    textureId = id;
    if (pane != nullptr) SetTextureSlot(pane, id, 0);
}

void MenuImageDrawObject::Attach(MenuWindowWrap* o) {
    owner = o;
    chipId = RecordS16(record, 20);
    row = RecordU8(record, 22);
    table = RecordU8(record, 23);
    recordPalette = RecordU8(record, 24);
    imageFlags = RecordU16(record, 26);
    for (int i = 0; i < 4; ++i)
        colors[i] = RecordU32(record, 28 + 4 * i);
    color5 = 0xFF000000u;
    customDraw = nullptr;
    customUser = 0;
    if (pane != nullptr) {
        // Pane images take their texture and their corner colours from the layout.
        f32 corners[4][4];
        if (auto* image = dynamic_cast<ks::lyt::ImagePane*>(pane); image != nullptr && image->getVertexColors(corners))
            for (int i = 0; i < 4; ++i)
                colors[i] = ks::lyt::packLytColor(corners[i]);
        if (colors[0] == colors[1] && colors[0] == colors[2] && colors[0] == colors[3]) imageFlags |= OneColor;
        return;
    }
    if (colors[0] == colors[1] && colors[0] == colors[2] && colors[0] == colors[3]) imageFlags |= OneColor;
    chip = FindRecordChip(list, chipId);
    PartsSprite sprite;
    if (chip != nullptr && RecordSprites(list, chipId, static_cast<i8>(table), row, 1, &sprite)) {
        rect = SpriteRect(sprite);
        spritePalette = sprite.Palette();
        if ((imageFlags & MirrorH) != 0) std::swap(rect.left, rect.right);
        if ((imageFlags & MirrorV) != 0) std::swap(rect.top, rect.bottom);
    }
}

void MenuImageDrawObject::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if ((imageFlags & PalettePasses) != 0) {
        context.PushMatrixB(Identity);
        context.SetMatrix(state.matrix != nullptr ? state.matrix : Identity);
    }
    Modulate(state);
    if (chip != nullptr) chip->palette = (imageFlags & SpritePalette) != 0 ? spritePalette : recordPalette;
    f32 qx = x, qy = y, qw = w, qh = h;
    if (pane != nullptr) {
        qx = std::trunc(qx * 0.25f);
        qy = std::trunc(qy * 0.25f);
        qw = std::trunc(qw * 0.25f);
        qh = std::trunc(qh * 0.25f);
    }
    f32 px[4] = {qx, qx + qw, qx, qx + qw};
    f32 py[4] = {qy, qy, qy + qh, qy + qh};
    if (pane == nullptr && (imageFlags & NoSprite) == 0) {
        if ((imageFlags & RenderStates) != 0) context.SetState13(1, 1);
        const u32 first = ModulateColor(colors[0], state.alpha, state.brightness);
        MenuSpriteContext sprite = SpriteContextOf(state);
        SpriteTextureBinding storage{chip, -1};
        const SpriteTextureBinding* binding = chip != nullptr && chip->IsLoaded() ? &storage : nullptr;
        const SpriteUv uv = SpriteUvOf(rect);
        if ((imageFlags & PalettePasses) != 0) {
            // The matrix is the draw's own here: the corners go as they are.
            const f32 corners[4][3] = {{px[0], py[0], 0}, {px[2], py[2], 0}, {px[1], py[1], 0}, {px[3], py[3], 0}};
            const SpriteColors c = SpriteColorsOf(first);
            if (u8* fixed = context.AllocateRaw(256 * 4)) {
                std::memcpy(fixed, DarkenPalette(), 256 * 4);
                context.SetUniformData(fixed, 256);
            }
            context.SetStateFlag(2, false);
            // Every pass darkens each non-zero texel a little more.
            if (DrawQuadVertices(sprite, context, binding, uv, corners, &c)) {
                for (int i = 1; i < DarkenPasses; ++i)
                    context.Draw(SpritePrimitiveQuad, 4);
                if (BindChipPalette(context, chip)) context.Draw(SpritePrimitiveQuad, 4);
                // The sprites after this one carry their transform in their corners.
                context.SetMatrix(Identity);
            }
        } else {
            if (binding == nullptr)
                context.SetStateFlag(8, false);
            else
                BindChipPalette(context, chip);
            f32 tx[4] = {px[0], px[1], px[2], px[3]}, ty[4] = {py[0], py[1], py[2], py[3]};
            TransformCorners(state.matrix, tx, ty);
            const f32 corners[4][3] = {{tx[0], ty[0], 0}, {tx[2], ty[2], 0}, {tx[1], ty[1], 0}, {tx[3], ty[3], 0}};
            SpriteColors c = SpriteColorsOf(first);
            if ((imageFlags & OneColor) == 0) {
                // The record's colours run top-left, top-right, bottom-left, bottom-right.
                static constexpr int Corner[4] = {0, 2, 1, 3};
                for (int i = 0; i < 4; ++i)
                    c.c[i] = ModulateColor(colors[Corner[i]], state.alpha, state.brightness);
            }
            DrawQuadVertices(sprite, context, binding, uv, corners, &c);
        }
    }
    if (customDraw != nullptr) {
        if (pane != nullptr) {
            // A pane's own position is its parent's business: the callback goes where the layout
            // puts the pane, and not at all while a parent hides it.
            for (const ks::lyt::PaneBase* p = pane; p != nullptr; p = p->getParent())
                if (p->getParam() != nullptr && p->getParam()->getData().hidden != 0) return;
            const Rect r = GetPaneRect(false);
            // A list draws nothing of a row outside its rectangle: a scrolled-out row's pane
            // keeps no callback picture there either.
            for (const ks::lyt::PaneBase* p = pane->getParent(); p != nullptr; p = p->getParent())
                if (const auto* list = dynamic_cast<const ks::lyt::ListPane*>(p)) {
                    f32 box[4];
                    list->screenRect(box);
                    if (r.x >= box[0] + box[2] || r.y >= box[1] + box[3] || r.x + r.w <= box[0] || r.y + r.h <= box[1])
                        return;
                    break;
                }
            const f32 gx = std::trunc(r.x * 0.25f), gy = std::trunc(r.y * 0.25f);
            const f32 gw = std::trunc(r.w * 0.25f), gh = std::trunc(r.h * 0.25f);
            px[0] = px[2] = gx;
            px[1] = px[3] = gx + gw;
            py[0] = py[1] = gy;
            py[2] = py[3] = gy + gh;
        }
        // The callback draws at the quad: its transformed corners go in the state's rectangle.
        TransformCorners(state.matrix, px, py);
        state.x = px[0];
        state.y = py[0];
        state.width = px[3] - px[0];
        state.height = py[3] - py[0];
        if (pane != nullptr && pane->getParam() != nullptr) state.color = PackColor(pane->getParam()->getData().color);
        customDraw(context, state, this, customUser);
    }
}

// Texts.

MenuTextDrawObject::~MenuTextDrawObject() = default;

void MenuTextDrawObject::Attach(MenuWindowWrap* o) {
    owner = o;
    marker = 255;
    textFlags = RecordU8(record, 24);
    fontIndex = RecordU8(record, 23);
    // A pane object's record is the shared zero record: its text is not scaled to nothing.
    scaleX = pane != nullptr ? 1.0f : static_cast<f32>(RecordU8(record, 21)) / 100.0f;
    scaleY = pane != nullptr ? 1.0f : static_cast<f32>(RecordU8(record, 22)) / 100.0f;
    text.Reset();
    const i32 fixedY = static_cast<i32>(scaleY * 65536.0f);
    if (Kivo::Platform::TextState* s = text.state) {
        s->scaleX = static_cast<i32>(scaleX * 65536.0f);
        s->scaleY = fixedY;
        fontByte = RecordU8(record, 20);
        s->fontSlot = fontByte;
        if ((textFlags & 0x8) != 0)
            s->flags |= Kivo::Platform::TextFlagHeaderOption;
        else
            s->flags &= ~Kivo::Platform::TextFlagHeaderOption;
    }
    const i8 extra = RecordS8(record, 26);
    lineSpacing = extra >= 100 ? 0 : extra;
    linePitch = lineSpacing + static_cast<i32>((static_cast<i64>(fixedY) * text.LineHeight()) >> 16);
    color = RecordU32(record, 28);
    if (pane == nullptr) return;
    color2 = color;
    if (auto* textPane = dynamic_cast<ks::lyt::TextPane*>(pane)) AttachTextPane(*textPane);
    w = static_cast<f32>(paneW);
    h = static_cast<f32>(paneH);
    ResetPosition(true);
    // A pane sized by its text takes the size its text gave it.
    if (auto* p = dynamic_cast<ks::lyt::TextParam*>(pane->getParam())) {
        const u8* style = p->getStyle();
        if (style[ks::lyt::text_style::AutoWidth] != 0 || style[ks::lyt::text_style::AutoHeight] != 0) {
            w = p->getData().size[0];
            h = p->getData().size[1];
        }
    }
    // The object owns this pane's text from now on: the label pass must leave it alone.
    if (auto* init = text_pane_extension::GetTextPaneInitializer(ks::fw::LayoutModule::getInstance()))
        init->unregisterTextPane(pane);
}

void MenuTextDrawObject::AttachTextPane(ks::lyt::TextPane& textPane) {
    ks::lyt::TextParam* p = textPane.getTextParam();
    if (p == nullptr || text.state == nullptr) return;
    // The object keeps its units (the menus size their frames from its widths) but measures in
    // the pane's font, the one that draws its text.
    if (const ks::lyt::TextFont* drawer = textPane.getTextFont(); drawer != nullptr && drawer->getFont() != nullptr)
        fontIndex = static_cast<u8>(std::min<u32>(static_cast<u32>(drawer->getFont()->getDatabaseIndex()),
                                                  u32{Kivo::Platform::BaseFontRenderer::FontSlotCount - 1}));
    const u8* style = p->getStyle();
    f32 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = ks::util::loadLEF32(style + ks::lyt::text_style::Color + 4 * i);
    color = color2 = PackColor(c);
    if (style[ks::lyt::text_style::NoInitialText] == 0) {
        if (p->getLabel()[0] != '\0') {
            SetDrawObjectText(this, TextPaneGameText(textPane));
        } else {
            text.SetText(p->getText(), 4, fontIndex);
            text.Update(nullptr);
        }
    }
    for (const u32 tag : p->getData().userTags)
        if (tag == 2100) deviceGlyphs = 1;
    RefreshPaneText();
}

void MenuTextDrawObject::RefreshPaneText() {
    auto* textPane = dynamic_cast<ks::lyt::TextPane*>(pane);
    if (textPane != nullptr && text.state != nullptr && text.state->text != nullptr) ShowTextOnPane(*textPane, text);
}

void MenuTextDrawObject::Update() {
    MenuDrawObject::Update();
    Kivo::Platform::TextState* s = text.state;
    if (pane == nullptr || s == nullptr || s->drawListener == nullptr || !s->drawListener->IsSpecial()) return;
    RefreshPaneText();
}

void MenuTextDrawObject::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    if (pane != nullptr) {
        // Text panes draw through their layout; a text changed since is shown there first.
        if (text.state != nullptr && text.state->needsRedraw != 0) RefreshPaneText();
        return;
    }
    Modulate(state);
    state.color = color;
    state.color2 = ModulateColor(color, state.alpha, state.brightness);
    context.SetColor(state.color2);
    DrawRecordText(context, state, std::trunc(x), y, text, 0);
}

// Gauges.

void MenuGaugeDrawObject::Attach(MenuWindowWrap* o) {
    owner = o;
    extra = 0;
    percent = 0;
    phase = 0;
    gaugeFlags = RecordU8(record, 47);
    for (int i = 0; i < 4; ++i)
        fillColors[i] = RecordU32(record, 48 + 4 * i);
    barColors[0] = RecordU32(record, 64);
    barColors[1] = RecordU32(record, 68);
    barColors[2] = RecordU32(record, 72);
    barColors[3] = RecordU32(record, 76);
    if (pane != nullptr) return;
    const i16 frameId = RecordS16(record, 20);
    const i16 barId = RecordS16(record, 24);
    frameChip = FindRecordChip(list, frameId);
    barChip = FindRecordChip(list, barId);
    PartsSprite s[4];
    const u16 frameSel = RecordU16(record, 22);
    if (frameChip != nullptr && RecordSprites(list, frameId, static_cast<i8>(frameSel >> 8), frameSel & 0xFF, 4, s)) {
        for (int i = 0; i < 4; ++i)
            frameRects[i] = SpriteRect(s[i]);
        framePalette = s[0].Palette();
    } else {
        frameChip = nullptr;
    }
    const u16 barSel = RecordU16(record, 26);
    if (barChip != nullptr && RecordSprites(list, barId, static_cast<i8>(barSel >> 8), barSel & 0xFF, 1, s))
        bar = SpriteRect(s[0]);
    else
        barChip = nullptr;
}

void MenuGaugeDrawObject::Update() {
    MenuDrawObject::Update();
    // A gauge pane draws the object's fill.
    if (auto* g = dynamic_cast<ks::lyt::GaugePane*>(pane)) g->percent = static_cast<f32>(percent);
    const i8 sx = RecordS8(record, 45);
    const i8 sy = RecordS8(record, 46);
    if (sx == 0 && sy == 0) return;
    const u8 was = phase;
    phase ^= 1;
    if (was == 1) return;
    auto scroll = [](u16& start, u16& end, i32 s) {
        if (s == 0) return;
        const i32 e = std::abs(static_cast<i32>(end) - static_cast<i32>(start));
        i32 a = start, b = end;
        if (a < s) {
            a += e;
            b += e;
        } else if (a + s > e) {
            a -= e;
            b -= e;
        }
        start = static_cast<u16>(a - s);
        end = static_cast<u16>(b - s);
    };
    scroll(bar.left, bar.right, sx);
    scroll(bar.top, bar.bottom, sy);
}

void MenuGaugeDrawObject::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    if (pane != nullptr) return; // gauge panes draw through their layout
    Modulate(state);
    const u32 modulated = ModulateColor(0xFFFFFFFFu, state.alpha, state.brightness);
    if (frameChip != nullptr && (gaugeFlags & NoFrame) == 0) {
        frameChip->palette = framePalette;
        MenuSpriteContext sprite = SpriteContextOf(state);
        SpriteTextureBinding storage;
        const SpriteTextureBinding* binding = ChipBinding(context, frameChip, storage);
        const SpriteColors c = SpriteColorsOf(modulated);
        const i32 fx = static_cast<i32>(x + RecordS16(record, 28));
        const i32 fy = static_cast<i32>(y + RecordS16(record, 30));
        const i32 length = RecordS16(record, 32);
        const i32 fh = RecordS16(record, 34);
        const i32 lw = frameRects[0].right - frameRects[0].left;
        const i32 rw = frameRects[2].right - frameRects[2].left;
        const i32 midEnd = fx + lw + (length + extra - lw - rw);
        DrawTexturedRect(sprite, context, binding, SpriteUvOf(frameRects[0]), fx, fy, fx + lw, fy + fh, c);
        DrawTexturedRect(sprite, context, binding, SpriteUvOf(frameRects[1]), fx + lw, fy, midEnd, fy + fh, c);
        DrawTexturedRect(sprite, context, binding, SpriteUvOf(frameRects[2]), midEnd, fy, midEnd + rw, fy + fh, c);
    }
    if (percent == 0) return;
    i32 length = (RecordS16(record, 40) + extra) * percent / 100;
    length = std::max(length, 1);
    const i32 bx = static_cast<i32>(x + RecordS16(record, 36));
    const i32 by = static_cast<i32>(y + RecordS16(record, 38));
    const i32 bh = RecordS16(record, 42);
    MenuSpriteContext sprite = SpriteContextOf(state);
    // The record's colours run top-left, top-right, bottom-left, bottom-right; the quad's
    // lower edge is its first y.
    auto cornerColors = [&](const u32* source, bool one) {
        static constexpr int Corner[4] = {0, 2, 1, 3};
        SpriteColors c;
        for (int i = 0; i < 4; ++i)
            c.c[i] = ModulateColor(source[one ? 0 : Corner[i]], state.alpha, state.brightness);
        return c;
    };
    if ((gaugeFlags & ColorFill) != 0 && frameChip != nullptr) {
        SpriteTextureBinding storage;
        const SpriteTextureBinding* binding = ChipBinding(context, frameChip, storage);
        DrawTexturedQuad(sprite, context, binding, SpriteUvOf(frameRects[3]), bx, by + bh, bx + length, by,
                         cornerColors(fillColors, (gaugeFlags & OneFillColor) != 0));
    }
    if ((gaugeFlags & BarSprite) != 0 && barChip != nullptr) {
        context.SetState13(1, 1);
        MenuSpriteRect cut = bar;
        f32 span = static_cast<f32>(std::abs(static_cast<i32>(bar.right) - static_cast<i32>(bar.left))) *
                   static_cast<f32>(percent) / 100.0f;
        if (extra != 0 && length != extra) span *= static_cast<f32>(length) / static_cast<f32>(length - extra);
        if (bar.left <= bar.right)
            cut.right = static_cast<u16>(bar.left + static_cast<i32>(span));
        else
            cut.left = static_cast<u16>(bar.right + static_cast<i32>(span));
        SpriteTextureBinding storage;
        const SpriteTextureBinding* binding = ChipBinding(context, barChip, storage);
        DrawTexturedQuad(sprite, context, binding, SpriteUvOf(cut), bx, by + bh, bx + length, by,
                         cornerColors(barColors, (gaugeFlags & OneBarColor) != 0));
    }
}

} // namespace Kivo::Framework
