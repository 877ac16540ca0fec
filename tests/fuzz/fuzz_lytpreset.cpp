// The layouts' text preset archives and font sets of any content. The first byte picks the
// reader: a text preset archive registered with the resource manager (every preset looked up
// by its name, the archive removed again), or a font set payload read into a table (each font
// asked for in a few pane states). Every name a reader keeps must end inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ks/lyt/FontSet.h"
#include "ks/memory/Allocation.h"
#include "ks/lyt/ResourceManager.h"
#include "support/RegisteredPool.h"

using namespace ks::lyt;

namespace {

void checkName(const char* name, size_t capacity) {
    if (std::memchr(name, 0, capacity) == nullptr) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static kivo::test::RegisteredPool pool{64u << 20, "lyt-preset-fuzz"};
    const u8 mode = data[0];
    const uint8_t* payload = data + 1;
    const size_t length = size - 1;
    if ((mode & 1) == 0) {
        ResourceManager manager{pool.get()};
        if (manager.addTextPresetResource(payload, length)) {
            for (u32 i = 0; i < manager.getTextPresetCount(); ++i) {
                const ResourceManager::TextPresetResourceInfo* info = manager.getTextPreset(i);
                if (info == nullptr) __builtin_trap();
                for (u32 p = 0; p < info->presetCount; ++p) {
                    const ResourceManager::PresetInfo& preset = info->presets[p];
                    checkName(preset.name, sizeof preset.name);
                    if (info->find(preset.name) == nullptr) __builtin_trap();
                    const auto* base = static_cast<const uint8_t*>(static_cast<const void*>(payload));
                    const auto* at = static_cast<const uint8_t*>(preset.data);
                    if (preset.size != 0 && (at < base || at + preset.size > base + length)) __builtin_trap();
                }
            }
        }
        manager.removeInstanceResources(payload, length);
        return 0;
    }
    FontSet* set = new (pool.get(), 16u) FontSet(pool.get());
    if (set == nullptr) return 0;
    if (set->read(payload, length)) {
        for (const char* name : {"Meiryo_Regular", "bitmap", "", "a"}) {
            if (const FontSet::Entry* e = set->find(name)) {
                checkName(e->name, sizeof e->name);
                checkName(e->secondName, sizeof e->secondName);
            }
            for (u8 state = 0; state < 4; ++state) {
                if (const char* font = set->fontNameFor(name, state)) checkName(font, FontSet::NameSize);
            }
        }
    } else if (set->getCount() != 0) {
        __builtin_trap(); // a refused payload leaves the set empty
    }
    set->~FontSet();
    ks::memory::free(set);
    return 0;
}
