#include "ov/akw/KestoAKWManager.h"

#include <initializer_list>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryArea.h"
#include "ks/util/StringParser.h"

namespace Ov::AKW::Kesto {

struct KestoAKWManager::WordEntry {
    const char* utf8;
    const u16* utf16;
    u16 length;
    AkwWordRecord record;
};

struct KestoAKWManager::Mapping {
    u16 count;
    u16 low;
    u16 high;
    const u8* from;
    const u8* to;
};

// Character -> offset of its entry in the block; the first entry of a character is kept.
struct KestoAKWManager::CharTable {
    i16 heads[64];
    u16* chars = nullptr;
    u32* offsets = nullptr;
    i16* next = nullptr;
    u16 count = 0;
};

struct KestoAKWManager::WordList {
    int index = -1;
    u16* utf16Store = nullptr;
    const u8* block = nullptr;
    const u8* records = nullptr;
    WordEntry* words = nullptr;
    u16 wordCount = 0;
    CharTable firstTable;
    CharTable secondTable;
    const u8* ignorableA = nullptr;
    u16 ignorableCountA = 0;
    const u8* ignorableB = nullptr;
    u16 ignorableCountB = 0;
    Mapping* mappings = nullptr;
    u16 mappingCount = 0;
    CharSet<256> ignorable;
};

KestoAKWManager* KestoAKWManager::s_instance = nullptr;

namespace {

KestoAKWManager::LanguageSource s_languageSource = nullptr;

// Look-alikes of a dash or the prolonged-sound mark; any one matches any other.
constexpr u16 DashCharacters[] = {0x2013, 0x2015, 0x30FC, 0xFF70, 0x2500, 0x2501, 0x4E00, 0xFF0D,
                                  0x002D, 0x2010, 0x2212, 0x2012, 0x2014, 0x301C, 0xFF5E, 0x007E};

u16 Normalise(u16 c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<u16>(c - 0xFEE0);
    if (c >= 0x0061 && c <= 0x007A) c = static_cast<u16>(c - 0x20);
    return c;
}

} // namespace

void KestoAKWManager::SetLanguageSource(LanguageSource source) {
    s_languageSource = source;
}

KestoAKWManager::KestoAKWManager() {
    pool = ks::memory::GetAreaPool(MenuAreaId);
    s_instance = this;
}

KestoAKWManager::~KestoAKWManager() {
    Clear();
    dashSet.clear();
    if (s_instance == this) s_instance = nullptr;
}

void* KestoAKWManager::Allocate(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    // Without the menu area (a tool or a test without areas) the C heap stands in; both
    // release through ks::memory::free. The checker may be made before the areas are.
    if (pool == nullptr) pool = ks::memory::GetAreaPool(MenuAreaId);
    if (pool != nullptr) return ks::memory::allocateInPool(pool, size, static_cast<u32>(alignment));
    return ks::memory::cheap::Malloc(size);
}

void KestoAKWManager::RegisterBlock(char* data, std::size_t length, int index) {
    if (data == nullptr || length == 0 || index < 0 || index >= BlockCount) return;
    AkwBlockLayout layout;
    if (!ParseAkwBlock(reinterpret_cast<const u8*>(data), length, layout)) return;
    blocks[index] = data;
    blockLengths[index] = length;
}

void KestoAKWManager::Build() {
    if (listCount >= BlockCount) return;
    for (int i = 0; i < BlockCount; ++i) {
        if (blocks[i] == nullptr || FindList(i) != nullptr) continue;
        WordList* list = BuildList(i);
        if (list != nullptr) lists[listCount++] = list;
    }
    for (u16 c : DashCharacters)
        dashSet.add(c);
}

void KestoAKWManager::Clear() {
    for (int i = 0; i < listCount; ++i) {
        DestroyList(lists[i]);
        lists[i] = nullptr;
    }
    listCount = 0;
}

int KestoAKWManager::GetWordCount(int language) const {
    const WordList* list = FindList(language);
    return list != nullptr ? list->wordCount : -1;
}

const KestoAKWManager::WordList* KestoAKWManager::FindList(int language) const {
    for (int i = 0; i < listCount; ++i)
        if (lists[i]->index == language) return lists[i];
    return nullptr;
}

namespace {

bool FillCharTable(KestoAKWManager::CharTable& table, const u8* block, std::size_t offset, void* chars, void* offsets,
                   void* next) {
    const u16 count = loadLE16(block + offset);
    table.chars = static_cast<u16*>(chars);
    table.offsets = static_cast<u32*>(offsets);
    table.next = static_cast<i16*>(next);
    for (i16& h : table.heads)
        h = -1;
    table.count = 0;
    std::size_t at = offset + 2;
    for (u16 i = 0; i < count; ++i) {
        const u16 c = loadLE16(block + at);
        const u16 n = loadLE16(block + at + 2);
        bool present = false;
        for (i16 k = table.heads[c & 63]; k >= 0; k = table.next[k])
            if (table.chars[k] == c) present = true;
        if (!present && table.count < 0x7FFF) {
            const u16 slot = table.count++;
            table.chars[slot] = c;
            table.offsets[slot] = static_cast<u32>(at);
            table.next[slot] = table.heads[c & 63];
            table.heads[c & 63] = static_cast<i16>(slot);
        }
        at += 4 + 2u * n;
    }
    return true;
}

} // namespace

KestoAKWManager::WordList* KestoAKWManager::BuildList(int index) {
    const u8* block = reinterpret_cast<const u8*>(blocks[index]);
    AkwBlockLayout layout;
    if (!ParseAkwBlock(block, blockLengths[index], layout)) return nullptr;

    void* memory = Allocate(sizeof(WordList), alignof(WordList));
    if (memory == nullptr) return nullptr;
    WordList* list = new (memory) WordList();
    list->index = index;
    list->block = block;
    list->records = block + layout.recordsOffset;

    // One store for every word's UTF-16 form, each with its zero.
    std::size_t storeUnits = 0;
    for (u16 i = 0; i < layout.wordCount; ++i)
        storeUnits += list->records[i * AkwWordRecordSize] + 1u;
    const u16 firstCount = loadLE16(block + layout.firstTableOffset);
    const u16 secondCount = loadLE16(block + layout.secondTableOffset);
    list->utf16Store = static_cast<u16*>(Allocate(storeUnits * 2, 2));
    list->words = static_cast<WordEntry*>(Allocate(sizeof(WordEntry) * layout.wordCount, alignof(WordEntry)));
    list->mappings = static_cast<Mapping*>(Allocate(sizeof(Mapping) * layout.mappingCount, alignof(Mapping)));
    void* t1[3] = {Allocate(2u * firstCount, 2), Allocate(4u * firstCount, 4), Allocate(2u * firstCount, 2)};
    void* t2[3] = {Allocate(2u * secondCount, 2), Allocate(4u * secondCount, 4), Allocate(2u * secondCount, 2)};
    // The UTF-8 text of the longest word plus its zero.
    char* utf8 = static_cast<char*>(Allocate(256, 1));
    bool ok = list->utf16Store && list->words && list->mappings && utf8;
    for (void* p : t1)
        ok = ok && p;
    for (void* p : t2)
        ok = ok && p;
    if (!ok) {
        ks::memory::free(utf8);
        for (void* p : t1)
            ks::memory::free(p);
        for (void* p : t2)
            ks::memory::free(p);
        DestroyList(list);
        return nullptr;
    }

    // 1. Words.
    std::size_t textAt = layout.wordsOffset;
    u16* store = list->utf16Store;
    for (u16 i = 0; i < layout.wordCount; ++i) {
        AkwWordRecord record;
        const u8* r = list->records + i * AkwWordRecordSize;
        record.utf16Length = r[0];
        record.utf8Length = r[1];
        record.scrambleByte = r[2];
        record.matchKind = r[3];
        for (u8 k = 0; k < record.utf8Length; ++k)
            utf8[k] = static_cast<char>(block[textAt + k]);
        utf8[record.utf8Length] = '\0';
        const int units = ConvertUtf8(utf8, store, record.utf16Length);
        list->words[i] = {reinterpret_cast<const char*>(block + textAt), store, static_cast<u16>(units), record};
        store += record.utf16Length + 1;
        textAt += record.utf8Length;
    }
    list->wordCount = layout.wordCount;
    ks::memory::free(utf8);

    // 2. Character tables.
    FillCharTable(list->firstTable, block, layout.firstTableOffset, t1[0], t1[1], t1[2]);
    FillCharTable(list->secondTable, block, layout.secondTableOffset, t2[0], t2[1], t2[2]);

    // 3. Ignorable characters.
    list->ignorableA = block + layout.ignorableOffsetA;
    list->ignorableCountA = layout.ignorableCountA;
    list->ignorableB = block + layout.ignorableOffsetB;
    list->ignorableCountB = layout.ignorableCountB;
    for (u16 i = 0; i < list->ignorableCountA; ++i)
        list->ignorable.add(loadLE16(list->ignorableA + 2 * i));
    for (u16 i = 0; i < list->ignorableCountB; ++i)
        list->ignorable.add(loadLE16(list->ignorableB + 2 * i));

    // 4. Mappings.
    std::size_t at = layout.mappingsOffset;
    for (u16 i = 0; i < layout.mappingCount; ++i) {
        Mapping& m = list->mappings[i];
        m.count = loadLE16(block + at);
        m.low = loadLE16(block + at + 2);
        m.high = loadLE16(block + at + 4);
        m.from = block + at + 6;
        m.to = m.from + 2u * m.count;
        at += 6 + 4u * m.count;
    }
    list->mappingCount = layout.mappingCount;
    return list;
}

void KestoAKWManager::DestroyList(WordList* list) {
    if (list == nullptr) return;
    ks::memory::free(list->utf16Store);
    ks::memory::free(list->words);
    ks::memory::free(list->mappings);
    for (CharTable* t : {&list->firstTable, &list->secondTable}) {
        ks::memory::free(t->chars);
        ks::memory::free(t->offsets);
        ks::memory::free(t->next);
    }
    list->~WordList();
    ks::memory::free(list);
}

int KestoAKWManager::ConvertUtf8(const char* text, u16* out, int maxUnits) {
    int n = 0;
    if (text != nullptr) {
        ks::util::UTF8Parser parser;
        parser.reset(text);
        while (n < maxUnits && !parser.isEnd()) {
            const u32 cp = parser.advance();
            if (cp == ks::util::kReplacementCharacter) continue; // an illegal byte: the parser moved one
            if (cp < 0x10000) {
                out[n++] = static_cast<u16>(cp);
            } else {
                if (n + 2 > maxUnits) break;
                const u32 v = cp - 0x10000;
                out[n++] = static_cast<u16>(0xD800 | (v >> 10));
                out[n++] = static_cast<u16>(0xDC00 | (v & 0x3FF));
            }
        }
    }
    out[n] = 0;
    return n;
}

bool KestoAKWManager::ContainsForbiddenWordUtf8(const char* text) {
    u16 buffer[Utf8BufferUnits];
    ConvertUtf8(text, buffer, Utf8BufferUnits - 1);
    return ContainsForbiddenWord(buffer);
}

bool KestoAKWManager::CheckForbiddenWordUtf8(const char* text) {
    return ContainsForbiddenWordUtf8(text);
}

namespace {

struct MatchContext {
    const u16* text;
    int n;
    const CharSet<256>* ignorable;
    const CharSet<16>* dash;
};

// Compares `word` forwards from text[start]; returns the position after the match, or -1.
int MatchForward(const MatchContext& ctx, int start, const u16* word, int length) {
    int i = start;
    int j = 0;
    while (j < length) {
        if (i >= ctx.n) return -1;
        const u16 c = ctx.text[i];
        const u16 w = word[j];
        // A dash matches any dash even when ignorable; other ignorable characters are passed over.
        if (ctx.dash->contains(w) && ctx.dash->contains(c)) {
            ++i;
            ++j;
        } else if (ctx.ignorable->contains(c)) {
            ++i;
        } else if (c == w) {
            ++i;
            ++j;
        } else {
            return -1;
        }
    }
    return i;
}

bool MatchBackward(const MatchContext& ctx, const u16* word, int length) {
    int i = ctx.n - 1;
    int j = length - 1;
    while (j >= 0) {
        if (i < 0) return false;
        const u16 c = ctx.text[i];
        const u16 w = word[j];
        if (ctx.dash->contains(w) && ctx.dash->contains(c)) {
            --i;
            --j;
        } else if (ctx.ignorable->contains(c)) {
            --i;
        } else if (c == w) {
            --i;
            --j;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool KestoAKWManager::ContainsForbiddenWord(const u16* text) {
    if (text == nullptr) return false;
    u16 work[WorkUnits + 1];
    int n = 0;
    while (n < WorkUnits && text[n] != 0) {
        work[n] = Normalise(text[n]);
        ++n;
    }
    work[n] = 0;

    const int language = s_languageSource != nullptr ? s_languageSource() : 0;
    const WordList* list = FindList(language);
    if (list == nullptr) return false;

    for (u16 m = 0; m < list->mappingCount; ++m) {
        const Mapping& map = list->mappings[m];
        for (int i = 0; i < n; ++i) {
            const u16 c = work[i];
            if (c < map.low || c > map.high) continue;
            for (u16 k = 0; k < map.count; ++k) {
                if (loadLE16(map.from + 2 * k) == c) {
                    work[i] = loadLE16(map.to + 2 * k);
                    break;
                }
            }
        }
    }

    const MatchContext ctx{work, n, &list->ignorable, &dashSet};
    for (u16 w = 0; w < list->wordCount; ++w) {
        const WordEntry& entry = list->words[w];
        const int length = entry.length;
        if (length == 0 || n < length) continue;
        const u8 kind = entry.record.matchKind;
        if (n == 1 && (kind == AkwMatchWhole || kind == AkwMatchPrefix)) {
            if (work[0] == entry.utf16[0]) return true;
            continue;
        }
        switch (kind) {
        case AkwMatchWhole: {
            int end = MatchForward(ctx, 0, entry.utf16, length);
            if (end < 0) break;
            while (end < n && list->ignorable.contains(work[end]))
                ++end;
            if (end == n) return true;
            break;
        }
        case AkwMatchPrefix:
            if (MatchForward(ctx, 0, entry.utf16, length) >= 0) return true;
            break;
        case AkwMatchSuffix:
            if (MatchBackward(ctx, entry.utf16, length)) return true;
            break;
        default:
            for (int s = 0; s + length <= n; ++s)
                if (MatchForward(ctx, s, entry.utf16, length) >= 0) return true;
            break;
        }
    }
    return false;
}

} // namespace Ov::AKW::Kesto
