#include "kivo/platform/FontPackage.h"

#include <cstring>
#include <map>

#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextScan.h"
#include "ks/font/FontDataAccessor.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/Font.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Platform {
namespace {

std::shared_ptr<Ov::Graphics::Texture> TextureFromGraphics(const void* data, u64 size) {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    Ov::Graphics::GraphicsManager* graphics = view != nullptr ? view->graphicsManager.get() : nullptr;
    if (graphics == nullptr) return nullptr;
    return graphics->GetTextureFromBtx(data, size, Ov::Graphics::BtxDescription{});
}

FontTextureMaker g_textureMaker = &TextureFromGraphics;

// A bounded little-endian reader over one section; once a read fails every later one fails.
class Cursor {
public:
    Cursor(const u8* data, u64 size, u64 base) : data(data), size(size), base(base) {}
    bool ok() const { return good; }
    u64 at() const { return pos; }
    u32 U32() {
        if (!Need(4)) return 0;
        u32 v;
        std::memcpy(&v, data + pos, 4);
        pos += 4;
        return v;
    }
    i32 I32() { return static_cast<i32>(U32()); }
    // `count` words; refused when they do not fit.
    std::vector<i32> Words(u32 count) {
        std::vector<i32> out;
        if (!Need(u64(count) * 4)) return out;
        out.resize(count);
        if (count != 0) std::memcpy(out.data(), data + pos, u64(count) * 4);
        pos += u64(count) * 4;
        return out;
    }
    const u8* Bytes(u64 n) {
        if (!Need(n)) return nullptr;
        const u8* p = data + pos;
        pos += n;
        return p;
    }
    // A sized string: the text up to its first NUL inside the field.
    std::string String(u64 n) {
        const u8* p = Bytes(n);
        if (p == nullptr) return {};
        const void* nul = std::memchr(p, 0, n);
        return std::string(reinterpret_cast<const char*>(p),
                           nul != nullptr ? static_cast<const u8*>(nul) - p : static_cast<size_t>(n));
    }
    // To the next offset from the package's start that is a multiple of 4.
    void Pad4() {
        const u64 over = (base + pos) % 4;
        if (over != 0) (void)Bytes(4 - over);
    }

private:
    bool Need(u64 n) {
        if (!good || n > size - pos) good = false;
        return good;
    }
    const u8* data;
    u64 size;
    u64 base;
    u64 pos = 0;
    bool good = true;
};

struct Glyph {
    i32 v[8]; // code, texX, texY, width, height, offsetX, offsetY, advance
};

// Bitmap kinds: asset flags, glyph-texture slot and the kind-font element (-1: none).
struct BitmapKind {
    u32 flags;
    u32 textureSlot;
    int kindElement;
};

BitmapKind KindOf(i32 kind, bool tagged, u32& kind3Next, u32& otherNext) {
    switch (kind) {
    case 1: return {12, 22, 0};
    case 2: return {12, 23, 1};
    case 4: return {12, 24, 2};
    case 3: return {2, kind3Next++, 3};
    default: return {tagged ? 12u : 0u, otherNext++, -1};
    }
}

int IconStyleOfTag(const std::string& tag) {
    static const char* const tags[5] = {"ps4", "switch", "xinput", "dinput", "ps5"};
    for (int i = 0; i < 5; ++i)
        if (tag == tags[i]) return i;
    return -1;
}

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

} // namespace

void SetFontTextureMaker(FontTextureMaker maker) {
    g_textureMaker = maker != nullptr ? maker : &TextureFromGraphics;
}

std::vector<std::string> ListFontFaceNames(const void* data, size_t size) {
    std::vector<std::string> names;
    ks::font::FontFaceNameList list;
    (void)list.read(data, size);
    for (const ks::font::FontFaceNameList::Entry& e : list.getEntries())
        names.push_back(e.family);
    return names;
}

namespace {

// The next code point of a NUL-terminated text; false at its end, or for a sequence cut short by
// the NUL (its length would step past the terminator).
bool NextCodePoint(const char*& p, u32& code) {
    if (*p == 0) return false;
    u64 length = 0;
    DecodeUtf8Char(&code, &length, p);
    if (length == 0) return false;
    for (u64 i = 1; i < length; ++i)
        if (p[i] == 0) return false;
    p += length;
    return true;
}

} // namespace

void ReadConditionCharSet(BaseFontRenderer& renderer, const char* text) {
    renderer.conditionChars.clear();
    u32 code = 0;
    for (const char* p = text != nullptr ? text : ""; NextCodePoint(p, code);)
        renderer.conditionChars.insert(code);
}

void ReadJoinCharSet(BaseFontRenderer& renderer, const char* text) {
    renderer.joinCharsMin = 0xFFFFFFFFu;
    renderer.joinCharsMax = 0;
    renderer.joinChars.clear();
    u32 code = 0;
    for (const char* p = text != nullptr ? text : ""; NextCodePoint(p, code);) {
        if (code < renderer.joinCharsMin) renderer.joinCharsMin = code;
        if (code > renderer.joinCharsMax) renderer.joinCharsMax = code;
        renderer.joinChars.insert(code);
    }
}

namespace {

// The table reader proper, list by list: the font sets (list A), the outline fonts (list B), the
// bitmap fonts (list C), then the sets' fall-backs and the links between what was made.
// With `apply` false nothing is made: the pass only checks that the table lies inside the section.
class TableReader {
public:
    // `base` is the section's offset from the package's start.
    TableReader(BaseFontRenderer& r, Ov::Graphics::TextFontProvider& provider, const u8* bytes, u64 size, u64 base,
                bool apply)
        : r(r), provider(provider), in(bytes, size, base), size(size), apply(apply) {}

    bool Read(std::string* error) {
        const u32 setCount = in.U32();
        if (!in.ok()) return Fail(error, "the font table is cut before its set count");
        if (setCount == 0) return true;
        ReadSets(setCount);
        if (!in.ok()) return Fail(error, "font set " + std::to_string(setMembers.size()) + " reaches past the section");
        // Later passes (sets, links, marks) run on what was read even when a list is damaged.
        ReadOutlineFonts();
        if (damage.empty() && !in.ok()) damage = "the outline list reaches past the section";
        const u32 bitmapCount = damage.empty() ? in.U32() : 0;
        ReadBitmapFonts(bitmapCount);
        if (damage.empty() && !in.ok()) damage = "the bitmap list reaches past the section";
        if (!apply) return damage.empty() || Fail(error, damage);
        JoinSets();
        JoinLinks();
        for (int slot : releaseSlots)
            provider.DropFontAsset(u32(slot));
        if (clipped)
            nn::diag::LogVerbose(0, "kivo: font package: more fonts than the %d slots; the rest are left out", Slots - 1);
        if (!damage.empty()) return Fail(error, damage);
        return true;
    }

private:
    static constexpr int Slots = BaseFontRenderer::FontSlotCount;

    void ReadSets(u32 setCount) {
        for (u32 i = 0; i < setCount && in.ok(); ++i) {
            std::string name = in.String(in.U32());
            std::vector<std::string> members;
            const u32 memberCount = in.U32();
            for (u32 m = 0; m < memberCount && in.ok(); ++m)
                members.push_back(in.String(in.U32()));
            if (in.ok()) setMembers[name] = std::move(members);
        }
    }

    struct OutlineEntry {
        std::string name;
        std::vector<i32> excluded, second;
        i32 style = 0;
        u32 releaseMark = 0, debug = 0, dataSize = 0;
        const u8* data = nullptr;
    };

    void ReadOutlineFonts() {
        const u32 fontCount = in.U32();
        for (u32 i = 0; i < fontCount && in.ok(); ++i) {
            OutlineEntry e;
            e.name = in.String(in.U32());
            in.Pad4();
            e.excluded = in.Words(in.U32());
            e.second = in.Words(in.U32());
            e.style = in.I32();
            e.releaseMark = in.U32();
            e.debug = in.U32();
            e.dataSize = in.U32();
            e.data = in.Bytes(e.dataSize);
            if (!in.ok()) {
                damage = "outline font " + std::to_string(i) + " reaches past the section";
                break;
            }
            if (apply) MakeOutlineFonts(e);
        }
    }

    // One slot for each face of the entry's data, while slots are left.
    void MakeOutlineFonts(const OutlineEntry& e) {
        auto buffer = std::make_shared<std::vector<u8>>(e.data, e.data + e.dataSize);
        std::vector<int> slots;
        const std::vector<std::string> faces = ListFontFaceNames(buffer->data(), buffer->size());
        for (u32 f = 0; f < faces.size(); ++f) {
            if (s >= Slots) {
                clipped = true;
                break;
            }
            std::shared_ptr<Ov::Graphics::TextFontAsset> asset =
                provider.CreateFontAsset(u32(s), 0, buffer, f, static_cast<u8>(e.style));
            r.fontAssets[s] = asset;
            if (asset) {
                for (i32 code : e.excluded)
                    asset->AddCodeToFirstSet(u32(code));
                for (i32 code : e.second)
                    asset->AddCodeToSecondSet(u32(code));
            }
            r.fonts[s] = provider.CreateFont(faces[f].c_str(), u32(s));
            if (r.fonts[s]) r.fonts[s]->value0 = OutlineFontSize;
            if (e.debug != 0) {
                MakeDebugFont(asset);
                slots.push_back(0);
            }
            if (e.releaseMark != 0) releaseSlots.push_back(s);
            if (r.fonts[s]) r.fonts[s]->AddFontAsset(u32(s));
            slots.push_back(s++);
        }
        entrySlots[e.name] = std::move(slots);
    }

    // Slot 0, the debug font, on the first face marked for it.
    void MakeDebugFont(const std::shared_ptr<Ov::Graphics::TextFontAsset>& asset) {
        if (r.fonts[0]) return;
        r.fontAssets[0] = asset;
        r.fonts[0] = provider.CreateFont("@debug font", 0);
        if (r.fonts[0]) {
            r.fonts[0]->value0 = 52;
            r.fonts[0]->AddFontAsset(u32(s));
        }
    }

    struct BitmapEntry {
        std::string name, link, tag;
        std::vector<i32> excluded, second;
        u32 releaseMark = 0, textureSize = 0, glyphCount = 0, kerningCount = 0;
        const u8* texture = nullptr;
        const u8* glyphBytes = nullptr;
        const u8* kerningBytes = nullptr;
        i32 nominal = 0, lineHeight = 0, baseline = 0, flagA = 0, flagB = 0, style = 0, kind = 0;
    };

    void ReadBitmapFonts(u32 bitmapCount) {
        for (u32 i = 0; i < bitmapCount && in.ok(); ++i) {
            BitmapEntry e;
            e.name = in.String(in.U32());
            in.Pad4();
            e.excluded = in.Words(in.U32());
            e.second = in.Words(in.U32());
            e.releaseMark = in.U32();
            e.textureSize = in.U32();
            e.texture = in.Bytes(e.textureSize);
            in.Pad4();
            const u32 altCount = in.U32();
            // altCount + 1 strings, the last the link; a count the section cannot hold fails here.
            for (u64 k = 0; k <= altCount && in.ok(); ++k) {
                std::string text = in.String(in.U32());
                in.Pad4();
                if (k == altCount) e.link = std::move(text);
            }
            e.tag = in.String(in.U32());
            in.Pad4();
            e.nominal = in.I32();
            (void)in.I32();
            e.lineHeight = in.I32();
            e.baseline = in.I32();
            e.flagA = in.I32();
            e.flagB = in.I32();
            e.style = in.I32();
            e.kind = in.I32();
            e.glyphCount = in.U32();
            e.glyphBytes = e.glyphCount <= size / 32 ? in.Bytes(u64(e.glyphCount) * 32) : nullptr;
            if (e.glyphBytes == nullptr && e.glyphCount != 0) {
                damage = "bitmap font " + std::to_string(i) + " has a glyph table of " + std::to_string(e.glyphCount) +
                         " glyphs beyond its section";
                break;
            }
            e.kerningCount = in.U32();
            e.kerningBytes = e.kerningCount <= size / 12 ? in.Bytes(u64(e.kerningCount) * 12) : nullptr;
            if (!in.ok() || (e.kerningBytes == nullptr && e.kerningCount != 0)) {
                damage = "bitmap font " + std::to_string(i) + " reaches past the section";
                break;
            }
            if (!apply) continue;
            if (s >= Slots) {
                clipped = true;
                continue;
            }
            MakeBitmapFont(e);
        }
    }

    void MakeBitmapFont(const BitmapEntry& e) {
        std::shared_ptr<Ov::Graphics::Texture> page = g_textureMaker(e.texture, e.textureSize);
        const BitmapKind k = KindOf(e.kind, !e.tag.empty(), kind3Next, otherNext);
        const u32 extent = e.nominal < 0 ? 0u - u32(e.nominal) : u32(e.nominal);
        std::shared_ptr<Ov::Graphics::TextBitmapFontAsset> asset =
            provider.CreateBitmapFontAsset(u32(s), k.flags, page, k.textureSlot, u32(e.lineHeight), extent, extent,
                                           e.glyphCount, e.flagA != 0, e.flagB != 0, u32(e.style));
        if (asset) {
            r.bitmapAssets.push_back(asset);
            bitmapByName[e.name] = asset;
            for (i32 code : e.excluded)
                asset->AddCodeToFirstSet(u32(code));
            for (i32 code : e.second)
                asset->AddCodeToSecondSet(u32(code));
            for (u32 g = 0; g < e.glyphCount; ++g) {
                Glyph glyph;
                std::memcpy(glyph.v, e.glyphBytes + u64(g) * 32, 32);
                const i16 values[8] = {i16(glyph.v[1]), i16(glyph.v[2]), i16(glyph.v[3]), i16(glyph.v[4]),
                                       i16(glyph.v[5]), i16(glyph.v[6]), i16(glyph.v[7]), i16(e.baseline)};
                asset->SetGlyph(int(g), glyph.v[0], values);
            }
            for (u32 p = 0; p < e.kerningCount; ++p) {
                u32 pair[3];
                std::memcpy(pair, e.kerningBytes + u64(p) * 12, 12);
                asset->AddCodePair(int(pair[0]), int(pair[1]), int(pair[2]));
            }
        }
        if (!e.link.empty()) links[e.name] = e.link;
        r.fonts[s] = provider.CreateFont(e.name.c_str(), u32(s));
        if (r.fonts[s]) {
            r.fonts[s]->value0 = static_cast<u32>(extent * 4);
            r.fonts[s]->AddFontAsset(u32(s));
        }
        if (e.releaseMark != 0) releaseSlots.push_back(s);
        if (const int style = IconStyleOfTag(e.tag); style >= 0) r.iconFonts[style] = s;
        if (k.kindElement >= 0) r.kindFonts[k.kindElement] = s;
        entrySlots[e.name] = {s};
        ++s;
    }

    // Font sets, in name order: each slot of a set's own entry falls back on its members' first.
    void JoinSets() {
        for (const auto& [setName, members] : setMembers) {
            const auto own = entrySlots.find(setName);
            if (members.empty() || own == entrySlots.end()) continue;
            for (int t : own->second)
                for (const std::string& member : members) {
                    const auto found = entrySlots.find(member);
                    if (found == entrySlots.end() || found->second.empty() || !r.fonts[t]) continue;
                    r.fonts[t]->AddFontAsset(u32(found->second.front()));
                    nn::diag::LogVerbose(1, "kivo: font package: slot %d (%s) falls back on slot %d (%s)", t,
                                         setName.c_str(), found->second.front(), member.c_str());
                }
        }
    }

    // Links, in name order of the linking entry: the linked bitmap font goes first.
    void JoinLinks() {
        for (const auto& [from, to] : links) {
            const auto linked = bitmapByName.find(to);
            if (linked == bitmapByName.end()) continue;
            if (linked->second) linked->second->SetOptionFlag(true);
            const auto a = entrySlots.find(from), b = entrySlots.find(to);
            if (a == entrySlots.end() || b == entrySlots.end()) continue;
            for (int slot : a->second)
                for (int t : b->second)
                    if (r.fonts[slot]) r.fonts[slot]->InsertFontAssetFirst(u32(t));
        }
    }

    BaseFontRenderer& r;
    Ov::Graphics::TextFontProvider& provider;
    Cursor in;
    const u64 size;
    const bool apply;
    std::map<std::string, std::vector<std::string>> setMembers;
    std::map<std::string, std::vector<int>> entrySlots;
    std::map<std::string, std::shared_ptr<Ov::Graphics::TextBitmapFontAsset>> bitmapByName;
    std::map<std::string, std::string> links;
    std::vector<int> releaseSlots;
    int s = 1;
    u32 kind3Next = 0, otherNext = 5;
    bool clipped = false;
    std::string damage;
};

bool ReadTable(BaseFontRenderer& r, const u8* bytes, u64 size, u64 base, std::string* error, bool apply) {
    Ov::Graphics::TextFontProvider* provider = r.fontProvider.get();
    if (provider == nullptr) return Fail(error, "no text font provider");
    return TableReader(r, *provider, bytes, size, base, apply).Read(error);
}

} // namespace

bool ReadFontTable(BaseFontRenderer& renderer, const void* section, u64 size, std::string* error) {
    if (section == nullptr) return Fail(error, "no font table");
    const u8* bytes = static_cast<const u8*>(section);
    // Checked whole first, so a damaged table leaves the renderer's fonts as they were.
    return ReadTable(renderer, bytes, size, 0, error, false) && ReadTable(renderer, bytes, size, 0, error, true);
}

bool ReadFontPackage(BaseFontRenderer& renderer, const void* package, u64 size, std::string* error) {
    const u8* bytes = static_cast<const u8*>(package);
    if (bytes == nullptr || size < 4) return Fail(error, "the package has no section count");
    i32 count;
    std::memcpy(&count, bytes, 4);
    if (count <= 0) return true;
    // The kinds and sizes, then every section, must lie inside the package before anything is read.
    if (u64(count) > (size - 4) / 8) return Fail(error, "the section table reaches past the package");
    std::vector<u32> kinds(static_cast<size_t>(count));
    std::vector<i32> sizes(static_cast<size_t>(count));
    std::memcpy(kinds.data(), bytes + 4, u64(count) * 4);
    std::memcpy(sizes.data(), bytes + 4 + u64(count) * 4, u64(count) * 4);
    std::vector<u64> starts(static_cast<size_t>(count));
    u64 at = 4 + u64(count) * 8;
    for (u32 i = 0; i < u32(count); ++i) {
        if (sizes[i] < 0 || u64(sizes[i]) > size || at > size - u64(sizes[i]))
            return Fail(error, "section " + std::to_string(i) + " reaches past the package");
        starts[i] = at;
        at += (u64(sizes[i]) + 15) / 16 * 16;
    }
    std::string firstDamage;
    for (u32 i = 0; i < u32(count); ++i) {
        const u8* section = bytes + starts[i];
        const u64 length = u64(sizes[i]);
        // A character string must end inside its section.
        auto text = [&]() -> std::string {
            const void* nul = std::memchr(section, 0, length);
            return std::string(reinterpret_cast<const char*>(section),
                               nul != nullptr ? static_cast<const u8*>(nul) - section : static_cast<size_t>(length));
        };
        switch (kinds[i]) {
        case FontSectionTable: {
            std::string why;
            const bool read = ReadTable(renderer, section, length, starts[i], &why, false) &&
                              ReadTable(renderer, section, length, starts[i], &why, true);
            if (!read && firstDamage.empty())
                firstDamage = "section " + std::to_string(i) + ": " + why;
            break;
        }
        case FontSectionConditionChars: ReadConditionCharSet(renderer, text().c_str()); break;
        case FontSectionJoinChars: ReadJoinCharSet(renderer, text().c_str()); break;
        default: break;
        }
    }
    if (!firstDamage.empty()) return Fail(error, firstDamage);
    return true;
}

bool ReadFontPackage(const void* package, u64 size, std::string* error) {
    if (g_fontRenderer == nullptr) return Fail(error, "no font renderer");
    return ReadFontPackage(*g_fontRenderer, package, size, error);
}

} // namespace Kivo::Platform
