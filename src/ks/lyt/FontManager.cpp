#include "ks/lyt/FontManager.h"

#include "ks/archive/NameHash.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void TextFont::operator delete(void* p) {
    ks::memory::free(p);
}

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
    if (entries != nullptr) pool->free(entries);
}

bool FontManager::add(const char* name, ks::text::TextFont* font) {
    if (entries == nullptr || name == nullptr || font == nullptr || count == Capacity || find(name) != nullptr)
        return false;
    entries[count++] = Entry{ks::archive::calcNameHash(name), font};
    return true;
}

ks::text::TextFont* FontManager::find(const char* name) const {
    if (name == nullptr) return nullptr;
    const u32 hash = ks::archive::calcNameHash(name);
    for (u32 i = 0; i < count; ++i)
        if (entries[i].hash == hash) return entries[i].font;
    return nullptr;
}

bool TextFontProvider::setFont(u32 index, TextFont* font) {
    if (index >= MaxFonts) return false;
    if (font != nullptr) font->addReference();
    TextFont* old = fonts[index];
    fonts[index] = font;
    if (old != nullptr) old->releaseReference();
    return true;
}

void TextFontProvider::clear() {
    for (TextFont*& f : fonts) {
        TextFont* old = f;
        f = nullptr;
        if (old != nullptr) old->releaseReference();
    }
}

} // namespace ks::lyt
