#include "ks/lyt/NumericPane.h"

#include <atomic>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "ks/util/StringUtil.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace {
std::atomic<u8> numericTagCounter{1};
} // namespace

u8 nextNumericPaneTag() {
    u8 current = numericTagCounter.load(std::memory_order_relaxed);
    u8 next;
    do {
        if (current == 0 || current == 255) current = 1;
        next = current >= 254 ? 1 : static_cast<u8>(current + 1);
    } while (!numericTagCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return current;
}

namespace {

NumberFormatLookup gFormatLookup = nullptr;

// 0 the start, 1 the middle, 2 the far edge.
f32 originShare(u32 origin, f32 extent) {
    return origin == 1 ? extent * 0.5f : origin == 2 ? extent : 0.0f;
}

ks::gfx::TextureDb* textureDatabase() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    return gfx != nullptr ? gfx->getTextureDb() : nullptr;
}

void setIfChanged(f32& field, f32 v, u8& dirty) {
    if (field != v) {
        field = v;
        dirty = 1;
    }
}

void setFlag(LytDrawable& d, u32 bit, bool on) {
    const u32 f = on ? (d.flags | bit) : (d.flags & ~bit);
    if (f != d.flags) {
        d.flags = f;
        d.dirty = 1;
    }
}

bool formatOf(u8 state, u8 out[4]) {
    return gFormatLookup != nullptr && gFormatLookup(state, out);
}

} // namespace

void initNumberUnitRecord(u8* r) {
    std::memset(r, 0, kNumberUnitRecordSize);
    util::storeLE32(r + 4, 0xFFFFFFFFu);
    util::storeLE32(r + 8, 1);
    for (u32 i = 0; i < 16; ++i)
        util::storeLEF32(r + 12 + 4 * i, 1.0f);
    for (u32 i = 0; i < 4; ++i)
        util::storeLEF32(r + 76 + 16 * i + 12, 1.0f);
    for (u32 i = 0; i < LytNumberTexture::CellCount; ++i) {
        util::storeLEF32(r + 140 + 16 * i + 8, 1.0f);
        util::storeLEF32(r + 140 + 16 * i + 12, 1.0f);
    }
    util::storeLEF32(r + 476, 64.0f);
    util::storeLEF32(r + 480, 64.0f);
    util::storeLEF32(r + 484, 4.0f);
    util::storeLEF32(r + 488, 4.0f);
    util::storeLEF32(r + 492, 32.0f);
    util::storeLEF32(r + 496, 64.0f);
    for (u32 i = 0; i < 4; ++i)
        util::storeLE32(r + 500 + 4 * i, 1);
    util::storeLE32(r + 524, 0xFFFFFFFFu);
}

NumberUnitRecord readNumberUnitRecord(const u8* r) {
    NumberUnitRecord u;
    u.texture.kind = static_cast<i32>(util::loadLE32(r));
    u.texture.index = static_cast<i32>(util::loadLE32(r + 4));
    u.unitWord = util::loadLE32(r + 8);
    for (u32 i = 0; i < 16; ++i) {
        u.cornerColors[i / 4][i % 4] = util::loadLEF32(r + 12 + 4 * i);
        u.alternateCornerColors[i / 4][i % 4] = util::loadLEF32(r + 76 + 4 * i);
    }
    for (u32 i = 0; i < LytNumberTexture::CellCount * 4; ++i)
        u.cellRects[i / 4][i % 4] = util::loadLEF32(r + 140 + 4 * i);
    u.cellSize[0] = util::loadLEF32(r + 476);
    u.cellSize[1] = util::loadLEF32(r + 480);
    u.spacing = util::loadLEF32(r + 484);
    u.lineSpacing = util::loadLEF32(r + 488);
    u.narrowWidth = util::loadLEF32(r + 492);
    u.narrowHeight = util::loadLEF32(r + 496);
    for (u32 i = 0; i < 2; ++i) {
        u.samplerWordA[i] = static_cast<i32>(util::loadLE32(r + 500 + 4 * i));
        u.samplerWordB[i] = static_cast<i32>(util::loadLE32(r + 508 + 4 * i));
    }
    u.mirrorU = static_cast<i32>(util::loadLE32(r + 516));
    u.mirrorV = static_cast<i32>(util::loadLE32(r + 520));
    return u;
}

void setNumberFormatLookup(NumberFormatLookup lookup) {
    gFormatLookup = lookup;
}

// Number unit.

NumberUnit* NumberUnit::create() {
    Factory* f = Factory::getInstance();
    ks::memory::MemoryPool* p = f != nullptr ? f->getPool() : nullptr;
    void* m = p != nullptr ? p->allocate(sizeof(NumberUnit), 16) : nullptr;
    return m != nullptr ? ::new (m) NumberUnit() : nullptr;
}

void NumberUnit::destroy(NumberUnit* u) {
    if (u == nullptr) return;
    u->release();
    u->~NumberUnit();
    ks::memory::free(u);
}

void NumberUnit::release() {
    if (texture != nullptr) texture->releaseReference();
    texture = nullptr;
    if (textureId != -1)
        if (ks::gfx::TextureDb* db = textureDatabase()) ks::gfx::releaseTextureInstanceIn(*db, textureId, 1);
    textureId = -1;
}

bool NumberUnit::setup(const u8* rec, PaneParamBase* ownerParam, RootParam* root) {
    record = rec;
    owner = ownerParam;
    resources = root;
    unitRecord = readNumberUnitRecord(rec);
    unitWord = unitRecord.unitWord;
    cellSize[0] = unitRecord.cellSize[0];
    cellSize[1] = unitRecord.cellSize[1];
    const PaneParamData& d = owner->getData();
    ownerScale[0] = d.scale[0];
    ownerScale[1] = d.scale[1];
    const i32 id = resolveTextureRef(root, unitRecord.texture);

    auto* t = new (std::nothrow) LytNumberTexture();
    if (t == nullptr) return false;
    LytNumberTexture::InitParam init;
    init.textureId = id;
    init.cellRects = unitRecord.cellRects;
    init.cellSize[0] = cellSize[0];
    init.cellSize[1] = cellSize[1];
    t->initialize(init);
    t->addReference();
    if (id != -1) {
        ks::gfx::TextureDb* db = textureDatabase();
        if (textureId != -1 && db != nullptr) ks::gfx::releaseTextureInstanceIn(*db, textureId, 1);
        textureId = -1;
        if (db != nullptr && db->addInstanceReference(static_cast<u32>(id))) textureId = id;
    }
    setIfChanged(t->pivot[0], originShare(d.originX, t->size[0]), t->dirty);
    setIfChanged(t->pivot[1], originShare(d.originY, t->size[1]), t->dirty);
    unitRecord.narrowHeight = t->size[1];
    t->narrowWidth = unitRecord.narrowWidth;
    t->narrowHeight = unitRecord.narrowHeight;
    if (texture != nullptr) texture->releaseReference();
    texture = t;
    return true;
}

void NumberUnit::update() {
    LytNumberTexture* t = texture;
    if (t == nullptr || owner == nullptr) return;
    setFlag(*t, LytDrawable::FlagMirrorU, unitRecord.mirrorU == 1);
    setFlag(*t, LytDrawable::FlagMirrorV, unitRecord.mirrorV == 1);
    std::memcpy(t->cellRects, unitRecord.cellRects, sizeof t->cellRects);
    t->spacing = unitRecord.spacing;
    t->lineSpacing = unitRecord.lineSpacing;
    const i32* pairs[2] = {unitRecord.samplerWordA, unitRecord.samplerWordB};
    for (u32 i = 0; i < 2; ++i) {
        const u16 word = static_cast<u16>((u32(pairs[i][1]) & 0xFFu) << 8 | (u32(pairs[i][0]) & 0xFFu));
        if (t->samplerWords[i] != word) t->dirty = 1;
        t->samplerWords[i] = word;
    }
    // The words belong to the texture instance: its sampler is what the renderer binds.
    if (textureId != -1)
        if (ks::gfx::Texture* instance = ks::gfx::resolveTextureInstance(static_cast<u32>(textureId)))
            if (instance->setSamplerWords(t->samplerWords[0], t->samplerWords[1]))
                nn::diag::LogVerbose(1, "lyt: number texture %d samples with words 0x%04x 0x%04x", textureId,
                                     t->samplerWords[0], t->samplerWords[1]);
    setIfChanged(t->size[0], cellSize[0], t->dirty);
    setIfChanged(t->size[1], cellSize[1], t->dirty);
    t->narrowWidth = unitRecord.narrowWidth;
    t->narrowHeight = unitRecord.narrowHeight;
    const PaneParamData& d = owner->getData();
    t->alignment[0] = static_cast<i32>(d.originX);
    t->alignment[1] = static_cast<i32>(d.originY);
    setIfChanged(t->pivot[0], originShare(d.originX, t->size[0]), t->dirty);
    setIfChanged(t->pivot[1], originShare(d.originY, t->size[1]), t->dirty);
    std::memcpy(t->cornerColors, unitRecord.cornerColors, sizeof t->cornerColors);
    std::memcpy(t->alternateCornerColors, unitRecord.alternateCornerColors, sizeof t->alternateCornerColors);
    setFlag(*t, LytDrawable::FlagHidden, !visible);
}

// Numeric pane.

NumericPane::~NumericPane() {
    dropBounds();
    dropText();
}

void NumericPane::dropText() {
    if (text != nullptr) {
        ks::memory::MemoryPool* pool = param != nullptr ? param->getAllocator() : nullptr;
        if (pool != nullptr)
            pool->free(text);
        else
            ks::memory::free(text);
    }
    text = nullptr;
}

void NumericPane::dropBounds() {
    if (bounds != nullptr) bounds->releaseReference();
    bounds = nullptr;
}

void NumericPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    const u8* body = block->getBody();
    zeroPadding = body[kNumericZeroPadding];
    groupDigits = body[kNumericGroupDigits];
    LytSprite* s = new (std::nothrow) LytSprite();
    if (s != nullptr) s->addReference();
    dropBounds();
    bounds = s;
    NumberUnit::destroy(unit);
    unit = NumberUnit::create();
    if (unit != nullptr) unit->setup(body, block, block->getRoot());
    createChildren(block);
}

void NumericPane::finalize() {
    NumberUnit::destroy(unit);
    unit = nullptr;
    dropBounds();
    value = -1;
    dropText();
    PaneBase::finalize();
}

void NumericPane::setText(const char* t) {
    dropText();
    if (t == nullptr) t = "";
    const u64 n = std::strlen(t);
    ks::memory::MemoryPool* pool = param != nullptr ? param->getAllocator() : nullptr;
    void* m = pool != nullptr ? pool->allocate(n + 1, 1) : nullptr;
    if (m != nullptr) {
        std::memcpy(m, t, n + 1);
        text = static_cast<char*>(m);
    }
    LytNumberTexture* tex = unit != nullptr ? unit->getTexture() : nullptr;
    if (tex == nullptr) return;
    tex->setCharacters(t);
    u8 format[4] = {0, 0, 0, 0};
    tex->narrowCharacter = formatOf(getState(), format) ? static_cast<char>(format[1]) : '\0';
    u32 leading = 0;
    const u32 len = tex->characterCount();
    if (zeroPadding != 0 && len != 0) {
        const char* c = tex->getCharacters();
        while (leading < len && !(c[leading] >= '1' && c[leading] <= '9'))
            ++leading;
        if (leading > len - 1) leading = len - 1;
    }
    tex->alternateColorCount = leading;
}

void NumericPane::reapplyValue() {
    const i32 shown = value;
    value = shown == INT32_MIN ? INT32_MAX : INT32_MIN;
    setValue(shown);
}

void NumericPane::setValue(i32 v) {
    if (param == nullptr) return;
    const u8* body = param->getBody();
    const i32 lo = static_cast<i32>(util::loadLE32(body + kNumericMinValue));
    const i32 hi = static_cast<i32>(util::loadLE32(body + kNumericMaxValue));
    const u32 digits = body[kNumericDigitCount];
    if (v > hi)
        v = hi;
    else if (v < lo)
        v = lo;
    i64 limit = 9;
    if (digits >= 2) {
        limit = 1;
        for (u32 i = 0; i < digits && limit < 10000000000LL; ++i)
            limit *= 10;
        limit -= 1;
    }
    if (v > limit) v = static_cast<i32>(limit);
    if (v == value) return;
    value = v;
    char number[32];
    const i64 magnitude = v < 0 ? -i64(v) : i64(v);
    if (zeroPadding != 0 && digits > 1)
        std::snprintf(number, sizeof number, "%s%0*lld", v < 0 ? "-" : "", static_cast<int>(digits > 20 ? 20 : digits),
                      static_cast<long long>(magnitude));
    else
        std::snprintf(number, sizeof number, "%s%lld", v < 0 ? "-" : "", static_cast<long long>(magnitude));
    u8 format[4];
    if (groupDigits != 0 && formatOf(getState(), format)) {
        char grouped[64];
        ks::util::NumberStringOutput out{grouped, sizeof grouped};
        if (ks::util::formatNumberString(&out, number, static_cast<char>(format[1]), static_cast<char>(format[0]),
                                         format[2], format[3]) != 0) {
            setText(grouped);
            return;
        }
    }
    setText(number);
}

void NumericPane::calcSelf(UpdateContext& context) {
    if (bounds != nullptr) {
        const PaneParamData& d = param->getData();
        setIfChanged(bounds->size[0], param->currentSize[0], bounds->dirty);
        setIfChanged(bounds->size[1], param->currentSize[1], bounds->dirty);
        setIfChanged(bounds->pivot[0], originShare(d.originX, param->currentSize[0]), bounds->dirty);
        setIfChanged(bounds->pivot[1], originShare(d.originY, param->currentSize[1]), bounds->dirty);
    }
    if (text == nullptr || text[0] == '\0' || unit == nullptr) return;
    const f32 size[2] = {util::loadLEF32(param->getBody() + 476), util::loadLEF32(param->getBody() + 480)};
    if (unit->cellSize[0] != size[0] || unit->cellSize[1] != size[1]) {
        unit->cellSize[0] = size[0];
        unit->cellSize[1] = size[1];
        unit->unitRecord.narrowHeight = size[1];
    }
    unit->update();
    ++context.counter;
}

void NumericPane::drawSelf(const DrawContext& context) {
    LytNumberTexture* t = unit != nullptr ? unit->getTexture() : nullptr;
    // Counted even when nothing is shown.
    if (text == nullptr || text[0] == '\0' || t == nullptr) {
        ++context.batchCount;
        return;
    }
    submitLytRenderer(LytNumberTextureRenderer::create(), *t, *this, context);
}

void NumericPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    if (source.getType() == static_cast<u32>(PaneType::Numeric) && &source != this) {
        const auto& src = static_cast<const NumericPane&>(source);
        u8* body = param->getBody();
        const u8* from = src.param->getBody();
        // The unit record and the numeric fields; the digit count and padding follow below.
        std::memcpy(body, from, kNumberUnitRecordSize);
        std::memcpy(body + kNumericMinValue, from + kNumericMinValue, 8);
        if (unit != nullptr) unit->unitRecord = readNumberUnitRecord(body);
        setValue(src.value);
        // A new digit count or padding re-formats the same value.
        body[kNumericDigitCount] = from[kNumericDigitCount];
        i32 old = value;
        value = old == INT32_MIN ? old + 1 : old - 1;
        setValue(old);
        body[kNumericZeroPadding] = from[kNumericZeroPadding];
        zeroPadding = from[kNumericZeroPadding];
        old = value;
        value = old == INT32_MIN ? old + 1 : old - 1;
        setValue(old);
    }
    PaneBase::copyFrom(source, copyFlags);
}

} // namespace ks::lyt
