#include "ks/lyt/PaneParam.h"

#include "ks/lyt/NumericPane.h"

#include <cstring>
#include <cstddef>
#include <initializer_list>
#include <new>

#include "ks/lyt/ButtonParam.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/GroupPane.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/lyt/WindowParam.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLEF32;
using ks::util::storeLE16;
using ks::util::storeLE32;

namespace {

constexpr u32 kRecordSizes[kPaneTypeCount] = {704,  1760, 1584, 1648, 608,  1056, 3520,
                                              3152, 800,  1248, 1088, 2096, 1904};
constexpr const char* kTypeNames[kPaneTypeCount] = {"root",  "image", "text", "numeric", "group",  "list",  "window",
                                                    "gauge", "parts", "mask", "button",  "scroll", "slider"};
// Deeper nesting than any layout has; it bounds the reader's recursion on damaged streams.
constexpr u32 kMaxDepth = 128;

// Record ranges [begin, end) whose content the readers ignore: they keep their defaults.
struct Range {
    u16 begin;
    u16 end;
};
struct UnreadRanges {
    const Range* ranges;
    u32 count;
};

constexpr Range kRootUnread[] = {{0x240, 0x2C0}};
constexpr Range kImageUnread[] = {{0x454, 0x680}, {0x6CB, 0x6E0}};
constexpr Range kTextUnread[] = {{0x608, 0x630}};
constexpr Range kGroupUnread[] = {{0x242, 0x260}};
constexpr Range kListUnread[] = {{0x400, 0x420}};
constexpr Range kGaugeUnread[] = {{0x4C0, 0x500}, {0x780, 0x7C0}, {0x9D4, 0x9E0}, {0xBF4, 0xC00}, {0xC09, 0xC50}};
constexpr Range kMaskUnread[] = {{0x454, 0x4E0}};
constexpr Range kScrollUnread[] = {{0x4D8, 0x518}, {0x798, 0x7D8}, {0x804, 0x808}, {0x818, 0x830}};

template <u32 N> constexpr UnreadRanges ranges(const Range (&r)[N]) {
    return {r, N};
}

UnreadRanges unreadRanges(u32 type) {
    switch (static_cast<PaneType>(type)) {
    case PaneType::Root:
        return ranges(kRootUnread);
    case PaneType::Image:
        return ranges(kImageUnread);
    case PaneType::Text:
        return ranges(kTextUnread);
    case PaneType::Group:
        return ranges(kGroupUnread);
    case PaneType::List:
        return ranges(kListUnread);
    case PaneType::Gauge:
        return ranges(kGaugeUnread);
    case PaneType::Mask:
        return ranges(kMaskUnread);
    case PaneType::Scroll:
        return ranges(kScrollUnread);
    default:
        return {nullptr, 0};
    }
}

void storeF32(u8* p, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    storeLE32(p, bits);
}

void fillF32(u8* p, u32 count, f32 v) {
    for (u32 i = 0; i < count; ++i)
        storeF32(p + 4 * i, v);
}

// Record offsets below are relative to the record; `body` starts at 0x240.
constexpr u32 at(u32 recordOffset) {
    return recordOffset - kCommonRecordSize;
}

void defaultImageBlock(u8* b) {
    initTextureUnitBlock(b);
}

void defaultSpriteBlock(u8* b) {
    initSliceUnitBlock(b);
}

void defaultTextBlock(u8* b) {
    fillF32(b + 0x000, 4, 1.0f);
    fillF32(b + 0x018, 2, 64.0f);
    storeLE32(b + 0x024, 1);
    fillF32(b + 0x02C, 4, 1.0f);
    b[0x044] = 3;
    b[0x068] = 3;
    b[0x08C] = 3;
    // The colours a new text block takes from the program-wide second default colour; it is
    // white until the text module sets it.
    fillF32(b + 0x048, 4, 1.0f);
    fillF32(b + 0x06C, 4, 1.0f);
    fillF32(b + 0x090, 32, 1.0f);
    storeF32(b + 0x114, 1.0f);
    storeF32(b + 0x118, 1.0f);
    storeLE16(b + 0x11C, 0x1100);
    storeLE32(b + 0x14C, 0x200);
    b[0x150] = 2;
    storeF32(b + 0x15C, 10.0f);
    storeF32(b + 0x160, 1.0f);
    b[0x194] = 1;
    b[0x19D] = 3;
}

void setDefaultBody(u32 type, u8* body) {
    switch (static_cast<PaneType>(type)) {
    case PaneType::Image:
        defaultImageBlock(body + at(0x240));
        defaultImageBlock(body + at(0x460));
        fillF32(body + at(0x684), 4, 1.0f);
        fillF32(body + at(0x6A4), 4, 1.0f);
        break;
    case PaneType::Text:
        defaultTextBlock(body + at(0x240));
        break;
    case PaneType::Numeric:
        initNumberUnitRecord(body);
        storeLE32(body + at(0x618), static_cast<u32>(-999999999));
        storeLE32(body + at(0x61C), 999999999u);
        body[at(0x620)] = 3;
        body[at(0x622)] = 1;
        break;
    case PaneType::Group:
        body[at(0x240)] = 1;
        break;
    case PaneType::List:
        fillF32(body + at(0x240), 2, 300.0f);
        storeLE32(body + at(0x248), 0xFFFFFFFFu);
        storeLE32(body + at(0x24C), 0xFFFFFFFFu);
        storeLE16(body + at(0x250), 1);
        storeLE16(body + at(0x252), 1);
        break;
    case PaneType::Window:
        defaultSpriteBlock(body + at(0x240));
        for (u32 o : {0x500u, 0x720u, 0x940u, 0xB60u})
            defaultImageBlock(body + at(o));
        break;
    case PaneType::Gauge:
        defaultSpriteBlock(body + at(0x240));
        defaultSpriteBlock(body + at(0x500));
        defaultImageBlock(body + at(0x7C0));
        defaultImageBlock(body + at(0x9E0));
        break;
    case PaneType::Mask:
        defaultImageBlock(body + at(0x240));
        break;
    case PaneType::Scroll:
        storeF32(body + at(584), 300.0f); // view extent
        storeF32(body + at(588), 600.0f); // content extent
        defaultSpriteBlock(body + at(0x258));
        defaultSpriteBlock(body + at(0x518));
        storeF32(body + at(2008), 50.0f); // bar size
        storeF32(body + at(2012), 300.0f);
        storeLE32(body + at(2024), 2); // bar origin: right
        break;
    case PaneType::Slider:
        defaultSpriteBlock(body + at(0x240));
        defaultImageBlock(body + at(0x500));
        fillF32(body + at(SliderRecord::KnobSize), 2, 100.0f);
        storeLE32(body + at(SliderRecord::MaxValue), 100);
        storeLE32(body + at(SliderRecord::PageStep), 10);
        break;
    case PaneType::Button:
        initButtonBody(body);
        break;
    default:
        break;
    }
}

// The process-wide unique number of blocks.
u32 gNextUniqueNumber = 1;

template <class T> T* allocateNode(ks::memory::MemoryPool* pool) {
    void* p = pool != nullptr ? pool->allocateZeroed(sizeof(T), 8) : nullptr;
    return static_cast<T*>(p);
}

template <class T> PaneParamBase* construct(RootParam* root, PaneParamBase* parent) {
    ks::memory::MemoryPool* pool = root->getAllocator();
    void* p = pool != nullptr ? pool->allocate(sizeof(T), 16) : nullptr;
    if (p == nullptr) return nullptr;
    return ::new (p) T(pool, root, parent);
}

} // namespace

u32 getRecordSize(u32 type) {
    return type < kPaneTypeCount ? kRecordSizes[type] : 0;
}

const char* getPaneTypeName(u32 type) {
    return type < kPaneTypeCount ? kTypeNames[type] : nullptr;
}

void setDefaultCommonRecord(PaneParamData& d, u32 type) {
    std::memset(&d, 0, sizeof d);
    d.type = type;
    d.scale[0] = d.scale[1] = 1.0f;
    d.size[0] = d.size[1] = 100.0f;
    for (u32 i = 0; i < 4; ++i)
        d.color[i] = d.color2[i] = 1.0f;
    d.flags = kDefaultPaneFlags;
}

void loadCommonRecord(const u8* s, PaneParamData& d) {
    auto f32s = [](const u8* p, f32* out, u32 n) {
        for (u32 i = 0; i < n; ++i)
            out[i] = loadLEF32(p + 4 * i);
    };
    auto u32s = [](const u8* p, u32* out, u32 n) {
        for (u32 i = 0; i < n; ++i)
            out[i] = loadLE32(p + 4 * i);
    };
    f32s(s + 0, d.userFloats, 2);
    d.userWord = loadLE16(s + 8);
    d.userByte = s[10];
    d.unused0 = s[11];
    std::memcpy(d.userText, s + 12, sizeof d.userText);
    d.userText[sizeof d.userText - 1] = '\0';
    u32s(s + 76, d.userTags, 4);
    d.carried0 = loadLE32(s + 92);
    u32s(s + 96, d.carried1, 2);
    d.carried2 = loadLE32(s + 104);
    d.type = loadLE32(s + 108);
    f32s(s + 112, d.position, 2);
    f32s(s + 120, d.scale, 2);
    f32s(s + 128, d.size, 2);
    f32s(s + 136, d.parentAnchor, 2);
    f32s(s + 144, d.pivot, 2);
    f32s(s + 152, d.color, 4);
    d.originX = loadLE32(s + 168);
    d.originY = loadLE32(s + 172);
    d.rotation = loadLEF32(s + 176);
    d.depth = loadLEF32(s + 180);
    d.flags = loadLE32(s + 184);
    d.spriteMode = s[188];
    d.hidden = s[189];
    d.excluded = s[190];
    d.carried3 = s[191];
    d.animationCount = static_cast<i32>(loadLE32(s + 192));
    d.childCount = static_cast<i32>(loadLE32(s + 196));
    d.serial = loadLE32(s + 200);
    d.childDrawMode = s[204];
    std::memcpy(d.carried4, s + 205, 3);
    std::memcpy(d.name, s + 208, sizeof d.name);
    d.name[sizeof d.name - 1] = '\0';
    d.stateOverrideCount = loadLE32(s + 464);
    d.drawPass = loadLE32(s + 468);
    f32s(s + 472, d.color2, 4);
    d.correctionW = loadLEF32(s + 488);
    f32s(s + 492, d.colorCorrectionFactors, 2);
    d.streamOffset = loadLE32(s + 500);
    d.subtreeSize = loadLE32(s + 504);
    d.helpTag = static_cast<i16>(loadLE16(s + 508));
    d.helpOff = s[510];
    d.carried6 = s[511];
    f32s(s + 512, d.helpOffset, 2);
    std::memcpy(d.carried5, s + 520, sizeof d.carried5);
}

void storeCommonRecord(const PaneParamData& d, u8* s) {
    auto f32s = [](u8* p, const f32* in, u32 n) {
        for (u32 i = 0; i < n; ++i)
            storeF32(p + 4 * i, in[i]);
    };
    auto u32s = [](u8* p, const u32* in, u32 n) {
        for (u32 i = 0; i < n; ++i)
            storeLE32(p + 4 * i, in[i]);
    };
    f32s(s + 0, d.userFloats, 2);
    storeLE16(s + 8, d.userWord);
    s[10] = d.userByte;
    s[11] = d.unused0;
    // The text is written as a string: nothing after its terminator.
    std::memcpy(s + 12, d.userText, strnlen(d.userText, sizeof d.userText - 1));
    u32s(s + 76, d.userTags, 4);
    storeLE32(s + 92, d.carried0);
    u32s(s + 96, d.carried1, 2);
    storeLE32(s + 104, d.carried2);
    storeLE32(s + 108, d.type);
    f32s(s + 112, d.position, 2);
    f32s(s + 120, d.scale, 2);
    f32s(s + 128, d.size, 2);
    f32s(s + 136, d.parentAnchor, 2);
    f32s(s + 144, d.pivot, 2);
    f32s(s + 152, d.color, 4);
    storeLE32(s + 168, d.originX);
    storeLE32(s + 172, d.originY);
    storeF32(s + 176, d.rotation);
    storeF32(s + 180, d.depth);
    storeLE32(s + 184, d.flags);
    s[188] = d.spriteMode;
    s[189] = d.hidden;
    s[190] = d.excluded;
    s[191] = d.carried3;
    storeLE32(s + 192, static_cast<u32>(d.animationCount));
    storeLE32(s + 196, static_cast<u32>(d.childCount));
    storeLE32(s + 200, d.serial);
    s[204] = d.childDrawMode;
    std::memcpy(s + 205, d.carried4, 3);
    std::memcpy(s + 208, d.name, sizeof d.name);
    storeLE32(s + 464, d.stateOverrideCount);
    storeLE32(s + 468, d.drawPass);
    f32s(s + 472, d.color2, 4);
    storeF32(s + 488, d.correctionW);
    f32s(s + 492, d.colorCorrectionFactors, 2);
    storeLE32(s + 500, d.streamOffset);
    storeLE32(s + 504, d.subtreeSize);
    storeLE16(s + 508, static_cast<u16>(d.helpTag));
    s[510] = d.helpOff;
    s[511] = d.carried6;
    f32s(s + 512, d.helpOffset, 2);
    std::memcpy(s + 520, d.carried5, sizeof d.carried5);
}

void copyCommonRecord(PaneParamData& dst, const PaneParamData& src, i32 mode) {
    if (&dst == &src) return;
    const u32 serial = dst.serial;
    const u8 notCopied = dst.unused0;
    dst = src;
    dst.unused0 = notCopied;
    std::memset(dst.userText, 0, sizeof dst.userText);
    std::memcpy(dst.userText, src.userText, strnlen(src.userText, sizeof src.userText - 1));
    if (mode != -1) dst.serial = serial;
}

namespace {

// Compares two common records except the text, which is not compared, and the stream offset
// and subtree size, which only a save fills in. Floats are compared by their bits so a record
// equals itself whatever it holds.
bool commonRecordDiffers(const PaneParamData& a, const PaneParamData& b, bool withSerial) {
    const auto* x = reinterpret_cast<const u8*>(&a);
    const auto* y = reinterpret_cast<const u8*>(&b);
    constexpr u32 textBegin = offsetof(PaneParamData, userText);
    constexpr u32 textEnd = textBegin + sizeof(PaneParamData::userText);
    constexpr u32 serialAt = offsetof(PaneParamData, serial);
    constexpr u32 offsetsAt = offsetof(PaneParamData, streamOffset);
    constexpr u32 offsetsEnd = offsetof(PaneParamData, helpTag);
    if (std::memcmp(x, y, textBegin) != 0) return true;
    if (std::memcmp(x + textEnd, y + textEnd, serialAt - textEnd) != 0) return true;
    if (withSerial && a.serial != b.serial) return true;
    constexpr u32 afterSerial = serialAt + sizeof(u32);
    if (std::memcmp(x + afterSerial, y + afterSerial, offsetsAt - afterSerial) != 0) return true;
    return std::memcmp(x + offsetsEnd, y + offsetsEnd, sizeof(PaneParamData) - offsetsEnd) != 0;
}

bool isSavedTrack(const AnimationTrack& t) {
    return t.header[4] != 0 || t.header[5] != 0;
}

} // namespace

bool StateOverride::isNeutral() const {
    return offset[0] == 0.0f && offset[1] == 0.0f && scaleFactor[0] == 1.0f && scaleFactor[1] == 1.0f &&
           sizeDelta[0] == 0.0f && sizeDelta[1] == 0.0f && enabled == 1;
}

u32 PaneAnimation::countActiveTracks() const {
    u32 n = 0;
    for (const AnimationTrack* t = firstTrack; t != nullptr; t = t->next)
        n += isSavedTrack(*t) ? 1 : 0;
    return n;
}

u8* ParamStreamContext::put(u64 size) {
    if (failed != 0) return nullptr;
    if (output == nullptr || cursor == nullptr || size > remaining()) {
        failed = 1;
        failure = "output buffer";
        return nullptr;
    }
    u8* p = output + (cursor - base);
    cursor += size;
    return p;
}

const u8* ParamStreamContext::take(u64 size, const char* what) {
    if (failed != 0) return nullptr;
    if (cursor == nullptr || size > remaining()) {
        failed = 1;
        failure = what;
        return nullptr;
    }
    const u8* p = cursor;
    cursor += size;
    return p;
}

bool ParamStreamContext::seek(u64 offset, const char* what) {
    if (failed != 0) return false;
    if (base == nullptr || offset > static_cast<u64>(end - base)) {
        failed = 1;
        failure = what;
        return false;
    }
    cursor = base + offset;
    return true;
}

ImageBlockView readImageBlock(const u8* block) {
    return {loadLE32(block), static_cast<i32>(loadLE32(block + 4))};
}

PaneParamBase::PaneParamBase(u32 type, PaneParamData* record, u8* kindBody, ks::memory::MemoryPool* pool,
                             RootParam* rootBlock, PaneParamBase* parentBlock)
    : data(record), body(kindBody), typeValue(type), id(gNextUniqueNumber++), allocator(pool), root(rootBlock),
      parent(parentBlock) {
    setDefaultCommonRecord(*data, type);
    const u32 bodySize = ks::lyt::getRecordSize(type) - kCommonRecordSize;
    std::memset(body, 0, bodySize);
    setDefaultBody(type, body);
}

PaneParamBase::~PaneParamBase() {
    destroyChildren();
    clearStateOverrides();
    clearAnimations();
    // Look-ups that cached a block of the tree must not trust it any more.
    if (root != nullptr && root != static_cast<PaneParamBase*>(this)) ++root->destroyedBlocks;
}

void PaneParamBase::operator delete(void* p) {
    ks::memory::free(p);
}

void RootParam::destroy(PaneParamBase* block) {
    if (block == nullptr) return;
    ks::memory::MemoryPool* pool = block->getAllocator();
    block->~PaneParamBase();
    if (pool != nullptr) pool->free(block);
}

void PaneParamBase::appendChild(PaneParamBase* child) {
    child->prev = lastChild;
    child->next = nullptr;
    if (lastChild != nullptr)
        lastChild->next = child;
    else
        firstChild = child;
    lastChild = child;
    ++childCount;
}

void PaneParamBase::unlinkChild(PaneParamBase* child) {
    if (child->prev != nullptr)
        child->prev->next = child->next;
    else
        firstChild = child->next;
    if (child->next != nullptr)
        child->next->prev = child->prev;
    else
        lastChild = child->prev;
    child->next = child->prev = nullptr;
    --childCount;
}

void PaneParamBase::destroyChildren() {
    while (firstChild != nullptr) {
        PaneParamBase* c = firstChild;
        unlinkChild(c);
        RootParam::destroy(c);
    }
}

PaneParamBase* PaneParamBase::addChild(u32 type) {
    const bool isRoot = typeValue == static_cast<u32>(PaneType::Root);
    PaneParamBase* child = createParamBlock(type, root, isRoot ? nullptr : this);
    if (child == nullptr) return nullptr;
    child->data->serial = root->takeNextSerial();
    appendChild(child);
    return child;
}

u32 PaneParamBase::countDescendants() const {
    u32 n = 0;
    for (const PaneParamBase* c = firstChild; c != nullptr; c = c->next)
        n += 1 + c->countDescendants();
    return n;
}

PaneParamBase* PaneParamBase::getDescendantByIndex(u32 index) {
    int counter = 0;
    return getDescendantByIndexImpl(index, counter);
}

PaneParamBase* PaneParamBase::getDescendantByIndexImpl(u32 index, int& counter) {
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next) {
        if (static_cast<i64>(counter) == static_cast<i64>(index)) return c;
        ++counter;
        if (PaneParamBase* found = c->getDescendantByIndexImpl(index, counter)) return found;
    }
    return nullptr;
}

bool PaneParamBase::traverse(const std::function<bool(PaneParamBase&)>& visit) {
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next) {
        if (visit(*c) || c->traverse(visit)) return true;
    }
    return false;
}

bool PaneParamBase::anyChildMatches(u64 a, u64 b, u32 recursive) const {
    if ((recursive & 1) == 0) return false;
    bool any = false;
    for (const PaneParamBase* c = firstChild; c != nullptr; c = c->next)
        any |= c->anyChildMatches(a, b, 1);
    return any;
}

void PaneParamBase::selectTexturePattern(int pattern) {
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next)
        c->selectTexturePattern(pattern);
}

bool PaneParamBase::dissolveMarkedChild() {
    const bool isRoot = typeValue == static_cast<u32>(PaneType::Root);
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next) {
        if (!c->isMarkedForDissolve()) {
            if (c->dissolveMarkedChild()) return true;
            continue;
        }
        // Its children take its place, in their order.
        while (PaneParamBase* g = c->firstChild) {
            c->unlinkChild(g);
            g->prev = c->prev;
            g->next = c;
            if (c->prev != nullptr)
                c->prev->next = g;
            else
                firstChild = g;
            c->prev = g;
            ++childCount;
            g->parent = isRoot ? nullptr : this;
        }
        unlinkChild(c);
        RootParam::destroy(c);
        return true;
    }
    return false;
}

const StateOverride* PaneParamBase::findStateOverride(u8 state) const {
    for (const StateOverride* e = firstOverride; e != nullptr; e = e->next) {
        if (e->state == state) return e;
    }
    return nullptr;
}

StateOverride* PaneParamBase::appendStateOverride() {
    StateOverride* e = allocateNode<StateOverride>(allocator);
    if (e == nullptr) return nullptr;
    e->scaleFactor[0] = e->scaleFactor[1] = 1.0f;
    e->enabled = 1;
    if (lastOverride != nullptr)
        lastOverride->next = e;
    else
        firstOverride = e;
    lastOverride = e;
    ++overrideCount;
    return e;
}

void PaneParamBase::clearStateOverrides() {
    while (firstOverride != nullptr) {
        StateOverride* e = firstOverride;
        firstOverride = e->next;
        allocator->free(e);
    }
    lastOverride = nullptr;
    overrideCount = 0;
    stateMask = 0xFFFFFFFFu;
}

namespace {

void freeAnimation(ks::memory::MemoryPool* pool, PaneAnimation* a) {
    while (a->firstTrack != nullptr) {
        AnimationTrack* t = a->firstTrack;
        a->firstTrack = t->next;
        if (t->keys != nullptr) pool->free(t->keys);
        pool->free(t);
    }
    pool->free(a);
}

} // namespace

void PaneParamBase::appendAnimation(PaneAnimation* a) {
    if (lastAnimation != nullptr)
        lastAnimation->next = a;
    else
        firstAnimation = a;
    lastAnimation = a;
    ++animationCount;
}

PaneAnimation* PaneParamBase::addAnimation(const char* name, i32 key, f32 length, i32 playMode) {
    for (const PaneAnimation* a = firstAnimation; a != nullptr; a = a->next)
        if (a->key == key) return nullptr;
    PaneAnimation* a = allocateNode<PaneAnimation>(allocator);
    if (a == nullptr) return nullptr;
    if (name != nullptr) std::memcpy(a->header, name, strnlen(name, 63));
    a->length = length;
    a->key = key;
    storeF32(a->header + 64, length);
    storeLE32(a->header + 68, static_cast<u32>(key));
    storeLE32(a->header + 0x4C, static_cast<u32>(playMode));
    storeLE32(a->header + 0x50, 0xFFFFFFFFu); // in no group
    appendAnimation(a);
    return a;
}

AnimationTrack* PaneParamBase::findOrCreateTrack(PaneAnimation& animation, u32 target, u8 targetIndex, u32 keyCount) {
    for (AnimationTrack* t = animation.firstTrack; t != nullptr; t = t->next)
        if (t->target == target && t->targetIndex == targetIndex) return t;
    AnimationTrack* t = allocateNode<AnimationTrack>(allocator);
    if (t == nullptr) return nullptr;
    if (keyCount != 0) {
        t->keys = static_cast<u8*>(allocator->allocateZeroed(u64(keyCount) * kAnimationKeySize, 4));
        if (t->keys == nullptr) {
            allocator->free(t);
            return nullptr;
        }
        t->keyCount = keyCount;
    }
    t->target = target;
    t->targetIndex = targetIndex;
    t->active = 1;
    t->header[4] = 1; // enabled
    t->header[6] = targetIndex;
    storeLE32(t->header + 8, target);
    storeLE32(t->header + 68, keyCount);
    if (animation.lastTrack != nullptr)
        animation.lastTrack->next = t;
    else
        animation.firstTrack = t;
    animation.lastTrack = t;
    ++animation.tracks;
    ++animation.trackCount;
    storeLE32(animation.header + 72, static_cast<u32>(animation.trackCount));
    return t;
}

bool PaneParamBase::removeAnimation(i32 key) {
    PaneAnimation* before = nullptr;
    for (PaneAnimation* a = firstAnimation; a != nullptr; before = a, a = a->next) {
        if (a->key != key) continue;
        if (before != nullptr)
            before->next = a->next;
        else
            firstAnimation = a->next;
        if (lastAnimation == a) lastAnimation = before;
        --animationCount;
        freeAnimation(allocator, a);
        return true;
    }
    return false;
}

void PaneParamBase::clearAnimations() {
    while (firstAnimation != nullptr) {
        PaneAnimation* a = firstAnimation;
        firstAnimation = a->next;
        freeAnimation(allocator, a);
    }
    lastAnimation = nullptr;
    animationCount = 0;
}

bool PaneParamBase::loadRecord(ParamStreamContext& context) {
    const u32 size = ks::lyt::getRecordSize(typeValue);
    const u8* src = context.take(size, "pane record");
    if (src == nullptr) return false;
    loadCommonRecord(src, *data);
    data->type = typeValue;
    // The kind's bytes are taken as they stand except the ranges the readers ignore.
    const UnreadRanges skip = unreadRanges(typeValue);
    u32 from = kCommonRecordSize;
    for (u32 i = 0; i <= skip.count; ++i) {
        const u32 to = i < skip.count ? skip.ranges[i].begin : size;
        if (to > from) std::memcpy(body + (from - kCommonRecordSize), src + from, to - from);
        if (i < skip.count) from = skip.ranges[i].end;
    }
    return true;
}

void PaneParamBase::load(ParamStreamContext& context) {
    if (!loadRecord(context)) return;
    if (!loadKindLists(context)) return;
    loadAnimations(context);
    loadStateOverrides(context);
    loadChildren(context);
}

void PaneParamBase::loadAnimations(ParamStreamContext& context) {
    if (data->animationCount < 0) {
        context.take(~u64(0), "animation count");
        return;
    }
    for (i32 a = 0; a < data->animationCount && context.failed == 0; ++a) {
        const u8* h = context.take(kAnimationHeaderSize, "animation header");
        if (h == nullptr) return;
        const i32 key = static_cast<i32>(loadLE32(h + 68));
        const i32 trackCount = static_cast<i32>(loadLE32(h + 72));
        if (trackCount < 0) {
            context.take(~u64(0), "animation track count");
            return;
        }
        bool keep = true;
        for (const PaneAnimation* e = firstAnimation; e != nullptr; e = e->next) {
            if (e->key == key) keep = false; // the list keeps the first of a key
        }
        PaneAnimation* anim = keep ? allocateNode<PaneAnimation>(allocator) : nullptr;
        if (anim != nullptr) {
            std::memcpy(anim->header, h, kAnimationStoredHeaderSize);
            anim->header[63] = '\0';
            anim->length = loadLEF32(h + 64);
            anim->key = key;
            anim->trackCount = trackCount;
            anim->autoPlay = h[85];
            appendAnimation(anim);
        }
        // A refused animation's tracks are stepped over so the stream stays in step.
        for (i32 t = 0; t < trackCount; ++t) {
            const u8* th = context.take(kTrackHeaderSize, "animation track");
            if (th == nullptr) return;
            const u32 keyCount = loadLE32(th + 68);
            const u8* keys = context.take(u64(keyCount) * kAnimationKeySize, "animation keys");
            if (keys == nullptr || anim == nullptr) continue;
            const u32 target = loadLE32(th + 8);
            const u8 targetIndex = th[6];
            AnimationTrack* track = nullptr;
            for (AnimationTrack* e = anim->firstTrack; e != nullptr; e = e->next) {
                if (e->target == target && e->targetIndex == targetIndex) track = e;
            }
            if (track == nullptr) {
                track = allocateNode<AnimationTrack>(allocator);
                if (track == nullptr) continue;
                if (anim->lastTrack != nullptr)
                    anim->lastTrack->next = track;
                else
                    anim->firstTrack = track;
                anim->lastTrack = track;
                ++anim->tracks;
            }
            std::memcpy(track->header, th, kTrackStoredHeaderSize);
            track->target = target;
            track->targetIndex = targetIndex;
            track->active = 1;
            if (track->keys != nullptr) allocator->free(track->keys);
            track->keys = nullptr;
            track->keyCount = 0;
            if (keyCount != 0) {
                track->keys = static_cast<u8*>(allocator->allocate(u64(keyCount) * kAnimationKeySize, 4));
                if (track->keys != nullptr) {
                    std::memcpy(track->keys, keys, u64(keyCount) * kAnimationKeySize);
                    track->keyCount = keyCount;
                }
            }
        }
    }
}

void PaneParamBase::loadStateOverrides(ParamStreamContext& context) {
    clearStateOverrides();
    for (u32 i = 0; i < data->stateOverrideCount && context.failed == 0; ++i) {
        const u8* r = context.take(kStateOverrideSize, "state offset");
        if (r == nullptr) return;
        StateOverride* e = appendStateOverride();
        if (e == nullptr) continue;
        e->offset[0] = loadLEF32(r + 0x00);
        e->offset[1] = loadLEF32(r + 0x04);
        e->scaleFactor[0] = loadLEF32(r + 0x08);
        e->scaleFactor[1] = loadLEF32(r + 0x0C);
        e->sizeDelta[0] = loadLEF32(r + 0x10);
        e->sizeDelta[1] = loadLEF32(r + 0x14);
        e->state = r[0x18];
        e->enabled = r[0x19];
        if (e->enabled == 0) stateMask &= ~(1u << (e->state % 32));
    }
}

void PaneParamBase::loadChildren(ParamStreamContext& context) {
    const bool isRoot = typeValue == static_cast<u32>(PaneType::Root);
    if (data->childCount < 0) {
        context.take(~u64(0), "child count");
        return;
    }
    for (i32 i = 0; i < data->childCount && context.failed == 0; ++i) {
        if (context.remaining() < kCommonRecordSize) {
            context.take(kCommonRecordSize, "child record");
            return;
        }
        const u8* r = context.cursor;
        const u64 here = static_cast<u64>(r - context.base);
        const u32 type = loadLE32(r + kTypeFieldOffset);
        const u32 offset = loadLE32(r + 500);
        const u32 subtree = loadLE32(r + 504);
        const u64 subtreeEnd = u64(offset) + subtree;
        // Jumps only go forward, so a damaged offset cannot make the reader go round.
        const bool canSkip = offset != 0 && subtreeEnd > here;
        if (context.selectChildren != 0 && isRoot && i != context.selectedChild && offset != 0) {
            context.seek(canSkip ? subtreeEnd : ~u64(0), "subtree offset");
            continue;
        }
        const u32 size = ks::lyt::getRecordSize(type);
        PaneParamBase* child = nullptr;
        if (type != 0 && size != 0) {
            if (context.remaining() < size) {
                context.take(size, "child record");
                return;
            }
            if (context.depth >= kMaxDepth) {
                context.take(~u64(0), "pane nesting");
                return;
            }
            child = addChild(type);
        }
        if (child == nullptr) {
            // An unknown kind or no memory: the child's subtree is stepped over when its size
            // is known; without it nothing after it can be found.
            context.seek(canSkip && subtree != 0 ? subtreeEnd : ~u64(0), "child of unknown kind");
            continue;
        }
        ++context.depth;
        child->load(context);
        --context.depth;
    }
}

void PaneParamBase::copyAnimationsFrom(const PaneParamBase& source, u64 channelMask) {
    // Animations the block lacks are taken over whole; merging by channel belongs to the
    // animation code. Those it has stay: running panes may point at them.
    (void)channelMask;
    if (&source == this) return;
    for (const PaneAnimation* s = source.firstAnimation; s != nullptr; s = s->next) {
        bool present = false;
        for (const PaneAnimation* d = firstAnimation; d != nullptr; d = d->next)
            present |= d->key == s->key;
        if (present) continue;
        PaneAnimation* a = allocateNode<PaneAnimation>(allocator);
        if (a == nullptr) continue;
        *a = *s;
        a->next = nullptr;
        a->firstTrack = a->lastTrack = nullptr;
        a->tracks = 0;
        appendAnimation(a);
        for (const AnimationTrack* st = s->firstTrack; st != nullptr; st = st->next) {
            AnimationTrack* t = allocateNode<AnimationTrack>(allocator);
            if (t == nullptr) continue;
            *t = *st;
            t->next = nullptr;
            t->keys = nullptr;
            t->keyCount = 0;
            if (st->keyCount != 0) {
                t->keys = static_cast<u8*>(allocator->allocate(u64(st->keyCount) * kAnimationKeySize, 4));
                if (t->keys != nullptr) {
                    std::memcpy(t->keys, st->keys, u64(st->keyCount) * kAnimationKeySize);
                    t->keyCount = st->keyCount;
                }
            }
            if (a->lastTrack != nullptr)
                a->lastTrack->next = t;
            else
                a->firstTrack = t;
            a->lastTrack = t;
            ++a->tracks;
        }
    }
}

void PaneParamBase::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    if (&source == this) return;
    if (source.typeValue == typeValue) {
        copyCommonRecord(*data, *source.data, static_cast<i32>(flags));
        std::memcpy(body, source.body, ks::lyt::getRecordSize(typeValue) - kCommonRecordSize);
    }
    clearStateOverrides();
    data->stateOverrideCount = source.data->stateOverrideCount;
    for (const StateOverride* s = source.firstOverride; s != nullptr; s = s->next) {
        StateOverride* d = appendStateOverride();
        if (d == nullptr) continue;
        *d = *s;
        d->next = nullptr;
    }
    stateMask = source.stateMask;
    copyAnimationsFrom(source, channelMask);
    templateHashId = source.templateHashId != 0 ? source.templateHashId : source.hashId;
    if ((flags & 1) != 0) {
        destroyChildren();
        for (const PaneParamBase* s = source.firstChild; s != nullptr; s = s->next) {
            PaneParamBase* c = addChild(s->typeValue);
            if (c != nullptr) c->copyFrom(*s, flags, channelMask);
        }
    }
}

u64 PaneParamBase::calcBaseSaveSize(ParamStreamContext& context) {
    u64 n = 0;
    for (const PaneAnimation* a = firstAnimation; a != nullptr; a = a->next) {
        n += kAnimationHeaderSize;
        for (const AnimationTrack* t = a->firstTrack; t != nullptr; t = t->next) {
            if (isSavedTrack(*t)) n += kTrackHeaderSize + u64(t->keyCount) * kAnimationKeySize;
        }
    }
    for (const StateOverride* e = firstOverride; e != nullptr; e = e->next)
        n += e->isNeutral() ? 0 : kStateOverrideSize;
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next) {
        if (c->isSaved(context)) n += c->calcSaveSize(context);
    }
    return n;
}

u64 PaneParamBase::calcSaveSize(ParamStreamContext& context) {
    return ks::lyt::getRecordSize(typeValue) + kindListsSaveSize() + calcBaseSaveSize(context);
}

void PaneParamBase::prepareSave(ParamStreamContext& context) {
    data->type = typeValue;
    u32 saved = 0;
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next)
        saved += c->isSaved(context) ? 1 : 0;
    data->childCount = static_cast<i32>(saved);
    u32 overrides = 0;
    for (const StateOverride* e = firstOverride; e != nullptr; e = e->next)
        overrides += e->isNeutral() ? 0 : 1;
    data->stateOverrideCount = overrides;
    data->animationCount = static_cast<i32>(animationCount);
    for (PaneAnimation* a = firstAnimation; a != nullptr; a = a->next) {
        a->trackCount = static_cast<i32>(a->countActiveTracks());
        storeLE32(a->header + 72, static_cast<u32>(a->trackCount));
    }
    for (PaneParamBase* c = firstChild; c != nullptr; c = c->next) {
        if (c->isSaved(context)) c->prepareSave(context);
    }
}

void PaneParamBase::saveRecord(ParamStreamContext& context) {
    const u32 size = ks::lyt::getRecordSize(typeValue);
    u8* out = context.put(size);
    if (out == nullptr) return;
    // The kind's bytes except the ranges it does not read, then the common record.
    const UnreadRanges skip = unreadRanges(typeValue);
    u32 from = kCommonRecordSize;
    for (u32 i = 0; i <= skip.count; ++i) {
        const u32 to = i < skip.count ? skip.ranges[i].begin : size;
        if (to > from) std::memcpy(out + from, body + (from - kCommonRecordSize), to - from);
        if (i < skip.count) from = skip.ranges[i].end;
    }
    storeCommonRecord(*data, out);
}

void PaneParamBase::save(ParamStreamContext& context) {
    saveRecord(context);
    saveKindLists(context);
    saveBase(context);
}

void PaneParamBase::saveBase(ParamStreamContext& context) {
    for (const PaneAnimation* a = firstAnimation; a != nullptr && context.failed == 0; a = a->next) {
        u8* h = context.put(kAnimationHeaderSize);
        if (h == nullptr) return;
        std::memcpy(h, a->header, kAnimationStoredHeaderSize);
        storeLE32(h + 72, a->countActiveTracks()); // always what follows
        for (const AnimationTrack* t = a->firstTrack; t != nullptr; t = t->next) {
            if (!isSavedTrack(*t)) continue;
            u8* th = context.put(kTrackHeaderSize);
            if (th == nullptr) return;
            std::memcpy(th, t->header, kTrackStoredHeaderSize);
            storeLE32(th + 68, t->keyCount);
            u8* k = context.put(u64(t->keyCount) * kAnimationKeySize);
            if (k == nullptr) return;
            if (t->keyCount != 0) std::memcpy(k, t->keys, u64(t->keyCount) * kAnimationKeySize);
        }
    }
    for (const StateOverride* e = firstOverride; e != nullptr; e = e->next) {
        if (e->isNeutral()) continue;
        u8* r = context.put(kStateOverrideSize);
        if (r == nullptr) return;
        storeF32(r + 0x00, e->offset[0]);
        storeF32(r + 0x04, e->offset[1]);
        storeF32(r + 0x08, e->scaleFactor[0]);
        storeF32(r + 0x0C, e->scaleFactor[1]);
        storeF32(r + 0x10, e->sizeDelta[0]);
        storeF32(r + 0x14, e->sizeDelta[1]);
        r[0x18] = e->state;
        r[0x19] = e->enabled;
    }
    for (PaneParamBase* c = firstChild; c != nullptr && context.failed == 0; c = c->next) {
        if (!c->isSaved(context)) continue;
        const u64 start = context.offset();
        c->save(context);
        if (context.failed != 0) return;
        c->data->streamOffset = static_cast<u32>(start);
        c->data->subtreeSize = static_cast<u32>(context.offset() - start);
        storeLE32(context.output + start + 500, c->data->streamOffset);
        storeLE32(context.output + start + 504, c->data->subtreeSize);
    }
}

bool PaneParamBase::bodyDiffers(const u8* otherBody) const {
    return std::memcmp(body, otherBody, ks::lyt::getRecordSize(typeValue) - kCommonRecordSize) != 0;
}

bool PaneParamBase::differs(const PaneParamBase& other) const {
    if (other.typeValue != typeValue) return true;
    if (bodyDiffers(other.body)) return true;
    if (commonRecordDiffers(*data, *other.data, true)) return true;
    if (childCount != other.childCount) return true;
    for (const PaneParamBase *a = firstChild, *b = other.firstChild; a != nullptr && b != nullptr;
         a = a->next, b = b->next) {
        if (a->differs(*b)) return true;
    }
    return false;
}

namespace {

// The record of a block made at run time, by kind; built once.
struct DefaultRecords {
    PaneParamData common[kPaneTypeCount];
    u8* bodies[kPaneTypeCount];

    DefaultRecords() {
        for (u32 t = 0; t < kPaneTypeCount; ++t) {
            setDefaultCommonRecord(common[t], t);
            bodies[t] = new u8[kRecordSizes[t] - kCommonRecordSize]();
            setDefaultBody(t, bodies[t]);
        }
    }
    ~DefaultRecords() {
        for (u8* b : bodies)
            delete[] b;
    }
};

const DefaultRecords& defaultRecords() {
    static const DefaultRecords records;
    return records;
}

} // namespace

bool PaneParamBase::differsFromDefault() const {
    const DefaultRecords& d = defaultRecords();
    if (typeValue >= kPaneTypeCount) return true;
    if (bodyDiffers(d.bodies[typeValue])) return true;
    return commonRecordDiffers(*data, d.common[typeValue], false);
}

ImageParam::ImageParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {}

ImageParam::~ImageParam() {
    if (patterns != nullptr) allocator->free(patterns);
}

bool ImageParam::loadKindLists(ParamStreamContext& context) {
    if (patterns != nullptr) allocator->free(patterns);
    patterns = nullptr;
    patternCount = 0;
    const u32 count = loadLE32(recordBody + at(0x680));
    const u8* list = context.take(u64(count) * kTexturePatternSize, "image texture list");
    if (list == nullptr) return false;
    if (count == 0) return true;
    patterns = static_cast<TexturePattern*>(allocator->allocate(sizeof(TexturePattern) * u64(count), 4));
    if (patterns == nullptr) return true;
    for (u32 i = 0; i < count; ++i) {
        patterns[i].words[0] = loadLE32(list + kTexturePatternSize * i);
        patterns[i].words[1] = loadLE32(list + kTexturePatternSize * i + 4);
    }
    patternCount = count;
    return true;
}

bool ImageParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2 || ref.index < 0) return false;
    auto same = [&](const u8* block) {
        return static_cast<i32>(loadLE32(block)) == ref.kind && static_cast<i32>(loadLE32(block + 4)) == ref.index;
    };
    if (same(recordBody) || same(recordBody + kTextureUnitBlockSize)) return true;
    for (u32 i = 0; i < patternCount; ++i)
        if (static_cast<i32>(patterns[i].words[0]) == ref.kind && static_cast<i32>(patterns[i].words[1]) == ref.index)
            return true;
    return false;
}

void ImageParam::selectTexturePattern(int pattern) {
    if (pattern > 0 && static_cast<u32>(pattern) <= patternCount) {
        const TexturePattern& p = patterns[pattern - 1];
        writeTextureUnitReference(recordBody, {static_cast<i32>(p.words[0]), static_cast<i32>(p.words[1])});
    }
    PaneParamBase::selectTexturePattern(pattern);
}

void ImageParam::prepareSave(ParamStreamContext& context) {
    storeLE32(recordBody + at(0x680), patternCount);
    PaneParamBase::prepareSave(context);
}

void ImageParam::saveKindLists(ParamStreamContext& context) {
    u8* out = context.put(u64(patternCount) * kTexturePatternSize);
    if (out == nullptr) return;
    for (u32 i = 0; i < patternCount; ++i) {
        storeLE32(out + kTexturePatternSize * i, patterns[i].words[0]);
        storeLE32(out + kTexturePatternSize * i + 4, patterns[i].words[1]);
    }
}

bool ImageParam::differs(const PaneParamBase& other) const {
    if (other.getType() != PaneType::Image) return true;
    const auto& o = static_cast<const ImageParam&>(other);
    if (o.patternCount != patternCount) return true;
    if (patternCount != 0 && std::memcmp(patterns, o.patterns, sizeof(TexturePattern) * patternCount) != 0) return true;
    return PaneParamBase::differs(other);
}

void ImageParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    PaneParamBase::copyFrom(source, flags, channelMask);
    if (source.getType() != PaneType::Image || &source == this) return;
    const auto& s = static_cast<const ImageParam&>(source);
    if (patterns != nullptr) allocator->free(patterns);
    patterns = nullptr;
    patternCount = 0;
    if (s.patternCount == 0) return;
    patterns = static_cast<TexturePattern*>(allocator->allocate(sizeof(TexturePattern) * u64(s.patternCount), 4));
    if (patterns == nullptr) return;
    std::memcpy(patterns, s.patterns, sizeof(TexturePattern) * u64(s.patternCount));
    patternCount = s.patternCount;
}

bool MaskParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2) return false;
    return static_cast<i32>(loadLE32(recordBody)) == ref.kind &&
           static_cast<i32>(loadLE32(recordBody + 4)) == ref.index;
}

void copyStyleString(u8* dst, const u8* src, u32 capacity) {
    if (capacity == 0) return;
    u32 n = 0;
    while (n + 1 < capacity && src[n] != 0)
        ++n;
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, capacity - n);
}

NumericParam::NumericParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {}

bool NumericParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind < 0 || ref.kind > 2 || ref.index < 0) return false;
    return static_cast<i32>(loadLE32(recordBody)) == ref.kind && static_cast<i32>(loadLE32(recordBody + 4)) == ref.index;
}

bool NumericParam::bodyDiffers(const u8* other) const {
    const u8* self = recordBody;
    // The texture kind and index, the unit word, the mirror words and the reserved words are
    // integers; colours, cells, sizes and spacings floats (so 0 and -0 compare equal).
    for (u32 at = 0; at < 12; at += 4)
        if (loadLE32(self + at) != loadLE32(other + at)) return true;
    for (u32 at = 12; at < 500; at += 4)
        if (!sameStoredF32(self + at, other + at)) return true;
    for (u32 at = 500; at < 536; at += 4)
        if (loadLE32(self + at) != loadLE32(other + at)) return true;
    const u32 names[3][2] = {{536, 64}, {600, 256}, {856, 128}};
    for (const auto& n : names)
        if (std::strncmp(reinterpret_cast<const char*>(self + n[0]), reinterpret_cast<const char*>(other + n[0]),
                         n[1]) != 0)
            return true;
    constexpr u32 range = 984; // the number-unit record's size
    if (loadLE32(self + range) != loadLE32(other + range) || loadLE32(self + range + 4) != loadLE32(other + range + 4))
        return true;
    return std::memcmp(self + range + 8, other + range + 8, 3) != 0;
}

TextParam::TextParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {}

void TextParam::getPresetLockMasks(u32 out[3]) const {
    for (u32 i = 0; i < 3; ++i)
        out[i] = loadLE32(recordBody + 948 + 4 * i);
}

bool TextParam::loadRecord(ParamStreamContext& context) {
    if (!PaneParamBase::loadRecord(context)) return false;
    // The strings are taken up to their terminators, never past their fields, so every later
    // reader (font lookup, preset search, the parser) sees a terminated string.
    const u8* style = context.cursor - RecordSize + kCommonRecordSize;
    for (const TextStyleString& f : kTextStyleStrings)
        copyStyleString(recordBody + f.offset, style + f.offset, f.capacity);
    return true;
}

PartsParam::PartsParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {
    content = RootParam::create(pool);
    if (content != nullptr) content->setParent(this);
}

PartsParam::~PartsParam() {
    RootParam::destroy(content);
}

ListParam::ListParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {
    for (RootParam*& item : items) {
        item = RootParam::create(pool);
        if (item != nullptr) item->setParent(this);
    }
}

ListParam::~ListParam() {
    for (RootParam* item : items)
        RootParam::destroy(item);
}

PaneParamBase* createParamBlock(u32 type, RootParam* root, PaneParamBase* parent) {
    if (root == nullptr) return nullptr;
    switch (static_cast<PaneType>(type)) {
    case PaneType::Image:
        return construct<ImageParam>(root, parent);
    case PaneType::Text:
        return construct<TextParam>(root, parent);
    case PaneType::Numeric:
        return construct<NumericParam>(root, parent);
    case PaneType::Group:
        return construct<GroupParam>(root, parent);
    case PaneType::List:
        return construct<ListParam>(root, parent);
    case PaneType::Window:
        return construct<WindowParam>(root, parent);
    case PaneType::Gauge:
        return construct<GaugeParam>(root, parent);
    case PaneType::Parts:
        return construct<PartsParam>(root, parent);
    case PaneType::Mask:
        return construct<MaskParam>(root, parent);
    case PaneType::Button:
        return construct<ButtonParam>(root, parent);
    case PaneType::Scroll:
        return construct<ScrollParam>(root, parent);
    case PaneType::Slider:
        return construct<SliderParam>(root, parent);
    default:
        return nullptr;
    }
}

} // namespace ks::lyt
