#include "ks/lyt/FontManager.h"

#include "ks/archive/NameHash.h"
#include "ks/font/FontProvider.h"
#include "ks/lyt/FontSet.h"
#include "ks/lyt/TextFont.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void FontManager::operator delete(void* p) {
    ks::memory::free(p);
}

void TextFontProvider::operator delete(void* p) {
    ks::memory::free(p);
}

FontManager::FontManager(ks::memory::MemoryPool* fontPool) : pool(fontPool) {
    if (pool != nullptr) entries = static_cast<Entry*>(pool->allocate(Capacity * sizeof(Entry), 8));
}

FontManager::~FontManager() {
    clear();
    if (entries != nullptr) pool->free(entries);
}

void FontManager::clear() {
    count = 0;
    if (TextFontProvider* provider = TextFontProvider::getInstance()) provider->clear();
}

bool FontManager::add(const char* name, ks::text::font::Font* font) {
    if (entries == nullptr || name == nullptr || font == nullptr || count == Capacity || find(name) != nullptr)
        return false;
    entries[count++] = Entry{ks::archive::calcNameHash(name), font};
    return true;
}

ks::text::font::Font* FontManager::find(const char* name) const {
    if (name == nullptr) return nullptr;
    const u32 hash = ks::archive::calcNameHash(name);
    for (u32 i = 0; i < count; ++i)
        if (entries[i].hash == hash) return entries[i].font;
    return nullptr;
}

bool FontManager::registerFontName(const char* name, u8 index) {
    TextFontProvider* provider = TextFontProvider::getInstance();
    return provider != nullptr && provider->registerFontName(name, index);
}

ks::text::font::Font* FontManager::findFont(const char* name) {
    const TextFontProvider* provider = TextFontProvider::getInstance();
    return provider != nullptr ? provider->findFont(name) : nullptr;
}

bool TextFontProvider::setFont(u32 index, TextFont* font) {
    if (index >= MaxFonts) return false;
    if (font != nullptr) font->addReference();
    TextFont* old = fonts[index];
    fonts[index] = font;
    if (old != nullptr) old->releaseReference();
    return true;
}

u32 fontNameHash(const char* name) {
    u32 h = 0;
    for (const char* p = name; *p != 0; ++p) {
        u8 c = static_cast<u8>(*p);
        if (c >= 'A' && c <= 'Z') c = static_cast<u8>(c - 'A' + 'a');
        h = h * 33u + c;
    }
    return h + (h >> 5);
}

const TextFontProvider::NameNode* TextFontProvider::findName(u32 hash) const {
    for (const NameNode* n = names[hash % NameBucketCount].head; n != nullptr; n = n->next)
        if (n->hash == hash) return n;
    return nullptr;
}

bool TextFontProvider::registerFontName(const char* name, u8 index) {
    if (name == nullptr || pool == nullptr) return false;
    const u32 hash = fontNameHash(name);
    if (findName(hash) != nullptr) return false;
    auto* node = static_cast<NameNode*>(pool->allocate(sizeof(NameNode), alignof(NameNode)));
    if (node == nullptr) return false;
    *node = NameNode{nullptr, hash, index};
    NameBucket& b = names[hash % NameBucketCount];
    if (b.tail != nullptr)
        b.tail->next = node;
    else
        b.head = node;
    b.tail = node;
    ++b.count;
    ++nameCount;
    return true;
}

bool TextFontProvider::findFontIndex(const char* name, u8* index) const {
    if (name == nullptr) return false;
    const NameNode* n = findName(fontNameHash(name));
    if (n == nullptr) return false;
    if (index != nullptr) *index = n->index;
    return true;
}

void TextFontProvider::setFontProvider(ks::text::font::FontProvider* provider) {
    if (provider != nullptr) provider->addReference();
    ks::text::font::FontProvider* old = fontProvider;
    fontProvider = provider;
    if (old != nullptr) old->releaseReference();
}

ks::text::font::Font* TextFontProvider::getEngineFont(u32 index) const {
    if (fontProvider == nullptr || fontProvider->getFonts() == nullptr) return nullptr;
    return fontProvider->getFonts()->get(index);
}

ks::text::font::Font* TextFontProvider::findFont(const char* name) const {
    u8 index = 0;
    return findFontIndex(name, &index) ? getEngineFont(index) : nullptr;
}

ks::text::font::Font* TextFontProvider::getDefaultFont() const {
    return getEngineFont(defaultFontIndex);
}

TextFontProvider::~TextFontProvider() {
    clear();
    setFontSet(nullptr);
}

void TextFontProvider::setFontSet(FontSet* set) {
    if (set == fontSet) return;
    delete fontSet;
    fontSet = set;
}

void TextFontProvider::clear() {
    for (TextFont*& f : fonts) {
        TextFont* old = f;
        f = nullptr;
        if (old != nullptr) old->releaseReference();
    }
    for (NameBucket& b : names) {
        for (NameNode* n = b.head; n != nullptr;) {
            NameNode* next = n->next;
            pool->free(n);
            n = next;
        }
        b = NameBucket{};
    }
    nameCount = 0;
    setFontProvider(nullptr);
}

} // namespace ks::lyt
