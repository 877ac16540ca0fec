#pragma once
// The forbidden-word filter applied to texts the player types (names). One word-data block per
// text language; the check uses the list of the current language.
#include <cstddef>

#include "common/Types.h"
#include "ov/akw/AkwWordData.h"

namespace ks::memory {
class MemoryPool;
}

namespace Ov::AKW {

class AKWManager {
public:
    virtual void RegisterBlock(char* data, std::size_t length, int index) = 0;
    virtual void Build() = 0;
    virtual void Clear() = 0;
    virtual void Update() = 0;
    virtual bool ContainsForbiddenWordUtf8(const char* text) = 0;
    virtual bool CheckForbiddenWordUtf8(const char* text) = 0;
    virtual bool ContainsForbiddenWord(const u16* text) = 0;
    virtual ~AKWManager() = default;
};

namespace Kesto {

// A set of UTF-16 characters: 64 buckets and a fixed room; a character already held, or one
// that finds the set full, is not added.
template <int Room> class CharSet {
public:
    CharSet() { clear(); }
    void clear() {
        for (i16& h : heads)
            h = -1;
        count = 0;
    }
    bool add(u16 c) {
        if (contains(c) || count >= Room) return false;
        chars[count] = c;
        next[count] = heads[c & 63];
        heads[c & 63] = static_cast<i16>(count);
        ++count;
        return true;
    }
    bool contains(u16 c) const {
        for (i16 i = heads[c & 63]; i >= 0; i = next[i])
            if (chars[i] == c) return true;
        return false;
    }
    int size() const { return count; }

private:
    i16 heads[64];
    u16 chars[Room];
    i16 next[Room];
    int count = 0;
};

class KestoAKWManager : public AKWManager {
public:
    static constexpr int BlockCount = 8;
    static constexpr int WorkUnits = 127;
    static constexpr int Utf8BufferUnits = 256;
    static constexpr int MenuAreaId = 8;

    // Where the current text language (0-7) comes from; the game installs its own. Unset, the
    // check uses language 0.
    using LanguageSource = int (*)();
    static void SetLanguageSource(LanguageSource source);

    KestoAKWManager();
    KestoAKWManager(const KestoAKWManager&) = delete;
    KestoAKWManager& operator=(const KestoAKWManager&) = delete;

    // Keeps a plain, well-formed block (owned by the caller, outliving the lists) as block
    // `index`; a null pointer, a zero length, an index outside 0-7 or a damaged block is ignored.
    void RegisterBlock(char* data, std::size_t length, int index) override;
    void Build() override;
    void Clear() override;
    void Update() override {}
    // Converts into a 256-unit buffer, at most 255 units, then checks.
    bool ContainsForbiddenWordUtf8(const char* text) override;
    bool CheckForbiddenWordUtf8(const char* text) override;
    bool ContainsForbiddenWord(const u16* text) override;
    ~KestoAKWManager() override;

    static KestoAKWManager* GetInstance() { return s_instance; }

    // Diagnostics for the owner and the tests.
    int GetListCount() const { return listCount; }
    bool HasBlock(int index) const { return index >= 0 && index < BlockCount && blocks[index] != nullptr; }
    bool IsDash(u16 c) const { return dashSet.contains(c); }
    int GetWordCount(int language) const;

    // UTF-8 to UTF-16 of at most `maxUnits` units (a pair is never split), then a zero;
    // `out` has room for maxUnits + 1. Returns the units written.
    static int ConvertUtf8(const char* text, u16* out, int maxUnits);

    struct WordEntry;
    struct Mapping;
    struct CharTable;
    struct WordList;

private:
    WordList* BuildList(int index);
    void DestroyList(WordList* list);
    const WordList* FindList(int language) const;
    void* Allocate(std::size_t size, std::size_t alignment);

    ks::memory::MemoryPool* pool = nullptr;
    WordList* lists[BlockCount] = {};
    int listCount = 0;
    CharSet<16> dashSet;
    char* blocks[BlockCount] = {};
    std::size_t blockLengths[BlockCount] = {};

    static KestoAKWManager* s_instance;
};

} // namespace Kesto
} // namespace Ov::AKW
