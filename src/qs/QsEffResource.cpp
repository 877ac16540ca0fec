#include "qs/QsEffResource.h"

#include <cstring>
#include <new>

#include "kivo/framework/SoundBanks.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/graphics/TextureFactory.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffView.h"

QsEffTextureRef g_qsFrameTexture;

void QsEffResetFrameTexture() {
    g_qsFrameTexture = QsEffTextureRef{};
    g_qsFrameTexture.width = 480;
    g_qsFrameTexture.height = 270;
    g_qsFrameTexture.flags = 3;
}

namespace {

using namespace QsEffLayout;
using ks::util::loadLE16;
using ks::util::loadLE32;

QsEffResourceList* List() {
    return g_qsCurrentFile != nullptr ? &g_qsCurrentFile->resources : nullptr;
}

u64 RecordSize(u8 kind) {
    switch (kind) {
    case 'R':
        return sizeof(QsEffTexture);
    case 'P':
        return sizeof(QsEffSheet);
    case 'Q':
        return sizeof(QsEffAnimation);
    case 'S':
        return sizeof(QsEffPalette);
    case 'T':
        return sizeof(QsEffMesh);
    case 'W':
        return sizeof(QsEffBank);
    default:
        return 0;
    }
}

// What a set-up allocated or holds, back to an empty resource of its kind.
void ReleaseContents(QsEffResource* r) {
    switch (r->kind) {
    case 'R': {
        auto* t = static_cast<QsEffTexture*>(r);
        t->texture.reset();
        t->width = t->height = t->drawWidth = t->drawHeight = 0;
        t->scale = 1.0f;
        std::memset(t->name, 0, sizeof t->name);
        break;
    }
    case 'P': {
        auto* s = static_cast<QsEffSheet*>(r);
        QsFree(s->textures);
        QsFree(s->palettes);
        s->textures = nullptr, s->palettes = nullptr;
        s->frameCount = 0, s->textureCount = s->paletteCount = 0, s->frames = nullptr;
        break;
    }
    case 'Q': {
        auto* a = static_cast<QsEffAnimation*>(r);
        a->frameCount = 0, a->frames = nullptr, a->totalDuration = a->first32Duration = 0;
        break;
    }
    case 'S': {
        auto* p = static_cast<QsEffPalette*>(r);
        QsFree(p->attached);
        p->attached = nullptr, p->form = 255, p->count = 0, p->palettes = nullptr;
        break;
    }
    case 'T': {
        auto* m = static_cast<QsEffMesh*>(r);
        QsFree(m->textures);
        m->textures = nullptr;
        std::memset(m->counts, 0, sizeof m->counts);
        break;
    }
    case 'W': {
        auto* b = static_cast<QsEffBank*>(r);
        // Without the game's hook the bank still goes back to the sound layer.
        if (b->handle >= 0) {
            if (g_qsLibrary.hooks.unloadBank != nullptr)
                g_qsLibrary.hooks.unloadBank(b->handle);
            else
                (void)Kivo::Framework::UnloadSoundBank(b->handle, true);
        }
        if (b->handle >= 0 && r->bodySize >= BankHeaderSize) ks::util::storeLE32(r->body + 4, 0xFFFFFFFFu);
        b->handle = -1;
        if (QsEffResourceList* l = List(); l != nullptr && b->inTable != 0) {
            if (b->bankId != 0)
                for (QsEffSoundBankEntry& e : l->banks)
                    if (e.bankId == b->bankId) {
                        e = {0, -1};
                        break;
                    }
            --l->soundBankCount;
        }
        b->inTable = 0;
        break;
    }
    default:
        break;
    }
}

bool SetupTexture(QsEffTexture* t, const u8* b, u32 n) {
    if (n < TextureHeaderSize) return false;
    const u32 form = loadLE32(b), w = loadLE32(b + 4), h = loadLE32(b + 8), size = loadLE32(b + 16);
    if (size > n - TextureHeaderSize) return false;
    t->width = t->drawWidth = static_cast<i16>(w);
    t->height = t->drawHeight = static_cast<i16>(h);
    t->scale = ks::util::loadLEF32(b + 12);
    for (u32 i = 0; i < TextureNameSize; ++i)
        t->name[i] = static_cast<char>(b[20 + i] ^ TextureNameKey);
    t->name[TextureNameSize] = '\0';
    if (size == 0) return true;
    const u8* pixels = b + TextureHeaderSize;
    if (form == 0) {
        // Raw pixels must cover the image.
        if (w == 0 || h == 0 || w > 0x7fff || h > 0x7fff || static_cast<u64>(w) * h * 4 > size) return true;
        Ov::Graphics::TextureDescription d;
        d.name = t->name;
        d.width = w, d.height = h, d.rowPitch = w * 4, d.pixels = pixels;
        d.rawPixelCount = static_cast<i32>(w * h);
        // The factories make the graphics manager's textures, so the order tables draw them.
        t->texture = Ov::Graphics::GetPixelTexture(d);
    } else if (form == 1) {
        t->texture = Ov::Graphics::GetBtxTexture(pixels, size, 0);
    }
    nn::diag::LogVerbose(2, "kivo: effects: texture \"%s\" %ux%u %s", t->name, w, h, t->texture ? "made" : "not made");
    return true;
}

template <class T> T** ResolveArray(const u8* numbers, u32 count, u8 kind, u16 id) {
    if (count == 0) return nullptr;
    auto** out = static_cast<T**>(QsCalloc(count * sizeof(T*), QsAreaEffRam));
    if (out == nullptr) return nullptr;
    for (u32 i = 0; i < count; ++i)
        out[i] = static_cast<T*>(QsEffFindResource(id, kind, numbers[i]));
    return out;
}

bool SetupSheet(QsEffSheet* s, const u8* b, u32 n) {
    if (n < SheetHeaderSize) return false;
    const u32 frames = loadLE16(b), textures = b[2], palettes = b[3];
    if (static_cast<u64>(SheetHeaderSize) + SheetFrameSize * frames + textures + palettes > n) return false;
    s->frameCount = static_cast<u16>(frames);
    s->textureCount = static_cast<u8>(textures);
    s->paletteCount = static_cast<u8>(palettes);
    s->loopLength = static_cast<i32>(loadLE32(b + 4));
    s->frames = b + SheetHeaderSize;
    const u8* numbers = s->frames + SheetFrameSize * frames;
    s->textures = ResolveArray<QsEffTexture>(numbers, textures, 'R', 0);
    s->palettes = ResolveArray<QsEffPalette>(numbers + textures, palettes, 'S', 0);
    return true;
}

bool SetupAnimation(QsEffAnimation* a, const u8* b, u32 n) {
    if (n < AnimationHeaderSize) return false;
    const u32 frames = loadLE16(b);
    if (static_cast<u64>(AnimationHeaderSize) + AnimationFrameSize * frames > n) return false;
    a->frameCount = static_cast<u16>(frames);
    a->frames = b + AnimationHeaderSize;
    u32 total = 0, first = 0;
    for (u32 i = 0; i < frames; ++i) {
        const u8* f = a->frames + AnimationFrameSize * i;
        if (f[8] != 0) continue;
        total += f[9];
        if (i < 32) first += f[9];
    }
    a->totalDuration = static_cast<u16>(total);
    a->first32Duration = static_cast<u16>(first);
    return true;
}

bool SetupPalette(QsEffPalette* p, const u8* b, u32 n) {
    if (n < 1) return false;
    p->form = b[0];
    p->count = 0;
    p->palettes = nullptr;
    if (p->form == 255) return true;
    if (n < 2) return false;
    if (b[1] == 0 || (p->form != 0 && p->form != 1)) return true;
    const u64 each = p->form == 0 ? 64 : 1024;
    if (2 + each * b[1] > n) return false;
    p->count = b[1];
    p->palettes = b + 2;
    return true;
}

bool SetupMesh(QsEffMesh* m, const u8* b, u32 n) {
    if (n < MeshHeaderSize) return false;
    u16 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = loadLE16(b + 4 + 2 * i);
    if (c[7] > MeshMaxEntries) return false;
    static constexpr u32 Stride[5] = {16, 16, 4, 8, 20};
    u64 at = MeshHeaderSize;
    const u8* arrays[5];
    // Arrays A-D count c2-c5; array E counts c7.
    for (int i = 0; i < 5; ++i) {
        arrays[i] = b + at;
        at += static_cast<u64>(Stride[i]) * c[i < 4 ? 2 + i : 7];
    }
    const u64 corners = 3ull * c[0] + 4ull * c[1];
    const u64 indicesAt = at;
    if ((b[0] & 1) != 0) at += 2 * 2 * corners;
    const u64 polygonsAt = at;
    at += static_cast<u64>(c[0]) + c[1];
    const u64 numbersAt = at;
    at += c[6];
    if (at > n) return false;
    // The draw state's work area holds one mesh's normals, positions, colours and UVs.
    if (32ull * c[3] + 16ull * c[2] + 16ull * c[4] > sizeof(QsEffDrawState::meshWork)) return false;
    m->flags = b[0] & 7;
    std::memcpy(m->counts, c, sizeof c);
    std::memcpy(m->arrays, arrays, sizeof arrays);
    std::memset(m->entries, 0, sizeof m->entries);
    std::memcpy(m->entries, arrays[4], 20ull * c[7]);
    if ((b[0] & 1) != 0) {
        m->cornerIndices[0] = reinterpret_cast<const u16*>(b + indicesAt);
        m->cornerIndices[1] = reinterpret_cast<const u16*>(b + indicesAt + 2 * corners);
    } else {
        m->cornerIndices[0] = m->cornerIndices[1] = nullptr;
    }
    m->polygonTextures = b + polygonsAt;
    m->textureNumbers = b + numbersAt;
    m->textures = ResolveArray<QsEffTexture>(m->textureNumbers, c[6], 'R', m->id);
    return true;
}

bool SetupBank(QsEffBank* k, u8* b, u32 n) {
    if (n < BankHeaderSize) return false;
    const i32 size = static_cast<i32>(loadLE32(b + 8));
    if (size < 0 || static_cast<u32>(size) > n - BankHeaderSize) return false;
    k->bankId = static_cast<i32>(loadLE32(b));
    k->dataSize = size;
    k->data = b + BankHeaderSize;
    if (size == 0) return true;
    // An image shorter than a bank header cannot be a bank.
    const i32 handle = size >= 16 ? Kivo::Framework::LoadSoundBank(k->data, 64, -1) : -1;
    k->handle = handle;
    ks::util::storeLE32(b + 4, static_cast<u32>(handle));
    QsEffResourceList* l = List();
    for (QsEffSoundBankEntry& e : l->banks)
        if (e.bankId == 0) {
            e = {k->bankId, handle};
            ++l->soundBankCount;
            k->inTable = 1;
            break;
        }
    return true;
}

bool Setup(QsEffResource* r) {
    u8* b = r->body;
    const u32 n = r->bodySize;
    switch (r->kind) {
    case 'R':
        return SetupTexture(static_cast<QsEffTexture*>(r), b, n);
    case 'P':
        return SetupSheet(static_cast<QsEffSheet*>(r), b, n);
    case 'Q':
        return SetupAnimation(static_cast<QsEffAnimation*>(r), b, n);
    case 'S':
        return SetupPalette(static_cast<QsEffPalette*>(r), b, n);
    case 'T':
        return SetupMesh(static_cast<QsEffMesh*>(r), b, n);
    case 'W':
        return SetupBank(static_cast<QsEffBank*>(r), b, n);
    default:
        return false;
    }
}

void Destroy(QsEffResource* r) {
    ReleaseContents(r);
    if (r->kind == 'R') static_cast<QsEffTexture*>(r)->~QsEffTexture();
    QsFree(r);
}

// Nothing of the file may point at a freed record: the sheets' and meshes' lists and the
// definitions lose their references to it, as if it had never been defined.
void ForgetReferences(QsEffResourceList& l, const QsEffResource* r) {
    auto clear = [r](auto** list, u32 n) {
        if (list != nullptr)
            for (u32 i = 0; i < n; ++i)
                if (list[i] == r) list[i] = nullptr;
    };
    for (QsEffResource* o = l.head; o != nullptr; o = o->next) {
        if (o->kind == 'P') {
            auto* s = static_cast<QsEffSheet*>(o);
            clear(s->textures, s->textureCount);
            clear(s->palettes, s->paletteCount);
        } else if (o->kind == 'T') {
            auto* m = static_cast<QsEffMesh*>(o);
            clear(m->textures, m->counts[6]);
        }
    }
    QsEffForgetDefinitionReferences(r);
}

void Unlink(QsEffResourceList& l, QsEffResource* r) {
    if (r->prev != nullptr)
        r->prev->next = r->next;
    else
        l.head = r->next;
    if (r->next != nullptr)
        r->next->prev = r->prev;
    else
        l.tail = r->prev;
    r->next = r->prev = nullptr;
}

} // namespace

QsEffResource* QsEffFindResource(u16 id, u8 kind, u8 number) {
    QsEffResourceList* l = List();
    if (l == nullptr) return nullptr;
    for (QsEffResource* r = l->head; r != nullptr; r = r->next)
        if (r->id == id && r->kind == kind && r->number == number) return r;
    return nullptr;
}

bool QsEffDefineResource(u16 id, u8 kind, u8 number, u8* body, u32 bodySize) {
    QsEffResourceList* l = List();
    const u64 recordSize = RecordSize(kind);
    if (l == nullptr || recordSize == 0) return false;
    if (QsEffResource* r = QsEffFindResource(id, kind, number); r != nullptr) {
        ReleaseContents(r);
        r->body = body;
        r->bodySize = bodySize;
        if (Setup(r)) return true;
        // A refused body leaves the reloaded resource empty.
        ReleaseContents(r);
        r->bodySize = 0;
        return false;
    }
    void* block = QsCalloc(recordSize, QsAreaEffRam);
    if (block == nullptr) return false;
    QsEffResource* r = kind == 'R' ? new (block) QsEffTexture() : static_cast<QsEffResource*>(block);
    r->id = id;
    r->kind = kind;
    r->number = number;
    r->body = body;
    r->bodySize = bodySize;
    if (kind == 'R') static_cast<QsEffTexture*>(r)->scale = 1.0f;
    if (kind == 'S') static_cast<QsEffPalette*>(r)->form = 255;
    if (kind == 'W') static_cast<QsEffBank*>(r)->handle = -1;
    if (!Setup(r)) {
        r->bodySize = 0;
        Destroy(r);
        return false;
    }
    r->prev = l->tail;
    if (l->tail != nullptr)
        l->tail->next = r;
    else
        l->head = r;
    l->tail = r;
    ++l->count;
    return true;
}

void QsEffReleaseResource(u16 id, u8 kind, u8 number) {
    QsEffResource* r = QsEffFindResource(id, kind, number);
    if (r == nullptr) return;
    Unlink(*List(), r);
    ForgetReferences(*List(), r);
    Destroy(r);
}

void QsEffReleaseAllResources() {
    QsEffResourceList* l = List();
    if (l == nullptr) return;
    while (l->head != nullptr) {
        QsEffResource* r = l->head;
        Unlink(*l, r);
        Destroy(r);
    }
    l->count = 0;
}

namespace {

void FillRef(const QsEffTexture* t, const u8* source, QsEffTextureRef& ref) {
    ref.texture = t->texture;
    ref.paramData = nullptr;
    ref.paramSize = 0;
    ref.width = t->drawWidth;
    ref.height = t->drawHeight;
    ref.scale = t->scale;
    const u8 flags = source[LayerFlagsAt - LayerSourceKindAt];
    ref.flags = static_cast<u8>((flags & 1) | ((flags >> 1) & 2));
}

template <class T> T* PointerAt(const u8* source, u32 layerOffset) {
    T* p;
    std::memcpy(&p, source + (layerOffset - LayerSourceKindAt), sizeof p);
    return p;
}

const u8* Frame(const QsEffAnimation& a, i32 i) {
    return a.frames + AnimationFrameSize * static_cast<u32>(i);
}

// The look-up walk from frame `start` at time t; `index` and `within` say where it ended.
const u8* Walk(const QsEffAnimation& a, i32 start, i32 t, u8 mode, i32 lastShown, i32* index, i32* within, i32* last) {
    const i32 m = a.frameCount;
    i32 i = start, c = 0;
    // Bounded: a jump cycle whose frames add no time ends with the last shown frame.
    for (u32 steps = 0; steps < 65536; ++steps) {
        if (i < 0 || i >= m || (mode <= 2 && Frame(a, i)[8] == 2)) {
            if (i >= 0 && i < m && mode > 2) { // passed over
                ++i;
                continue;
            }
            if (mode == 1 && c > 0) {
                t -= c;
                if (start == 0) t %= c; // every pass from frame 0 takes the same time
                c = 0, i = 0, start = 0;
                continue;
            }
            *last = lastShown;
            if (mode == 0 && lastShown >= 0) {
                *index = lastShown, *within = 0;
                return Frame(a, lastShown);
            }
            return nullptr;
        }
        const u8* f = Frame(a, i);
        if (f[8] == 0) {
            c += f[9];
            if (t < c) {
                *index = i, *within = t - (c - f[9]), *last = i;
                return f;
            }
            lastShown = i;
            ++i;
        } else if (f[8] == 1) {
            const i32 target = static_cast<i16>(loadLE16(f + 12));
            if (target == i) {
                *index = i, *within = 0, *last = lastShown;
                return lastShown >= 0 ? Frame(a, lastShown) : nullptr;
            }
            i = target;
        } else {
            ++i; // an end frame outside modes 0-2, or another op
        }
    }
    *index = start, *within = 0, *last = lastShown;
    return lastShown >= 0 ? Frame(a, lastShown) : nullptr;
}

} // namespace

const u8* QsEffFindAnimationFrame(const QsEffAnimation& a, i32 time, u8 loopMode) {
    i32 index, within, last;
    return Walk(a, 0, time, loopMode, -1, &index, &within, &last);
}

const u8* QsEffAdvanceAnimation(const QsEffAnimation& a, u8 cursor[4]) {
    i32 index, within, last;
    const i32 lastShown = cursor[2] < a.frameCount ? cursor[2] : -1;
    const u8* f = Walk(a, cursor[0], cursor[1], cursor[3], lastShown, &index, &within, &last);
    cursor[0] = static_cast<u8>(index);
    cursor[1] = static_cast<u8>(within);
    cursor[2] = static_cast<u8>(last < 0 ? 0 : last);
    return f;
}

const void* QsEffResolveTextureSource(const u8* source, QsEffTextureRef& ref, f32 rect[4], i32 frame) {
    switch (source[0]) {
    case 1: {
        const auto* mesh = PointerAt<const QsEffMesh>(source, LayerMeshPtrAt);
        if (mesh == nullptr || mesh->counts[6] == 0 || mesh->textures == nullptr || mesh->textures[0] == nullptr)
            return nullptr;
        FillRef(mesh->textures[0], source, ref);
        return mesh->textures[0];
    }
    case 2: {
        const auto* texture = PointerAt<const QsEffTexture>(source, LayerTexturePtrAt);
        if (texture == nullptr) return nullptr;
        FillRef(texture, source, ref);
        return texture;
    }
    case 3:
        break;
    default:
        return nullptr;
    }
    const auto* sheet = PointerAt<const QsEffSheet>(source, LayerSheetPtrAt);
    if (sheet == nullptr) return nullptr;
    const u8 mode = source[LayerLoopModeAt - LayerSourceKindAt];
    i32 number = frame;
    if (const auto* anim = PointerAt<const QsEffAnimation>(source, LayerAnimationPtrAt); anim != nullptr) {
        const u8* f = QsEffFindAnimationFrame(*anim, frame, mode);
        if (f == nullptr) return nullptr;
        number = static_cast<i16>(loadLE16(f + 10));
    }
    const i32 loop = sheet->loopLength;
    switch (mode) {
    case 0:
        if (number > loop - 1) number = loop - 1;
        break;
    case 1:
        if (loop == -1)
            number = 0;
        else if (loop > 0 && number >= loop)
            number %= loop;
        break;
    case 2:
        if (number > sheet->frameCount) return nullptr;
        break;
    default:
        return nullptr;
    }
    i32 count = 0;
    for (u32 i = 0; i < sheet->frameCount; ++i) {
        const u8* f = sheet->frames + SheetFrameSize * i;
        if ((f[0x70] & 1) == 0) continue;
        if (count++ != number) continue;
        // A frame naming a texture past the sheet's list shows nothing.
        const u8 ti = f[0x71];
        const QsEffTexture* texture =
            ti < sheet->textureCount && sheet->textures != nullptr ? sheet->textures[ti] : nullptr;
        if (texture == nullptr) return nullptr;
        FillRef(texture, source, ref);
        const f32 u0 = ks::util::loadLEF32(f + 0x40), v0 = ks::util::loadLEF32(f + 0x44);
        rect[0] = u0;
        rect[1] = v0;
        rect[2] = ks::util::loadLEF32(f + 0x58) - u0;
        rect[3] = ks::util::loadLEF32(f + 0x5c) - v0;
        return f;
    }
    return nullptr;
}
