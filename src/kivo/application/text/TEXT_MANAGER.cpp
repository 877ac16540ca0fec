#include "kivo/application/text/TEXT_MANAGER.h"

#include <cstdio>
#include <new>
#include <unordered_set>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

TEXT_MANAGER* g_textManager = nullptr;

namespace {

constexpr u32 RowSize = 32;

bool IsContentBlock(u32 block) { return block == 0 || block == 1 || (block >= 18 && block <= 23); }

// The address of a row field: an offset from the block start that must stay inside the pack.
const u8* Field(const u8* block, u64 blockRoom, const u8* row) {
    const u64 off = loadLE64(row);
    return off < blockRoom ? block + off : nullptr;
}

} // namespace

TEXT_MANAGER::TEXT_MANAGER() {
    labelMap_.max_load_factor(1.0f);
    textMap_.max_load_factor(1.0f);
    contentMap_.max_load_factor(1.0f);
    aliasMap_.max_load_factor(1.0f);
}

TEXT_MANAGER::~TEXT_MANAGER() { ReleaseAll(); }

namespace {

struct PackRead {
    std::vector<u8> bytes;
    u64 received = 0;
};

void* AllocatePackRead(u64 size, void* user) {
    auto* r = static_cast<PackRead*>(user);
    r->bytes.assign(size, 0);
    return r->bytes.data();
}

void ReceivePackRead(void* data, u64 size, void* user) {
    auto* r = static_cast<PackRead*>(user);
    r->received = data == r->bytes.data() ? size : 0;
}

} // namespace

bool TEXT_MANAGER::AddResource(u16 fileId, u16 index) {
    PackRead read;
    if (!Kivo::Platform::ReadGameFile({fileId, index, 32, 1}, AllocatePackRead, ReceivePackRead, &read) ||
        read.received == 0)
        return false;
    return AddResourceBytes(fileId, index, read.bytes.data(), read.received);
}

void LoadSystemText() {
    if (g_textManager == nullptr || g_textManager->flag != 0) return;
    int language = GetLanguage();
    if (language > 7) language = 1;
    const u16 index = static_cast<u16>(language < 0 ? 1 : language);
    if (g_textManager->AddResource(SystemTextFileId, index))
        nn::diag::LogVerbose(1, "kivo: read system text %u/%u", SystemTextFileId, index);
    else
        nn::diag::LogVerbose(0, "kivo: no system text %u/%u; texts show their labels", SystemTextFileId, index);
    g_textManager->flag = 1;
}

bool TEXT_MANAGER::AddResourceBytes(u16 fileId, u16 index, const void* bytes, u64 size) {
    Pack* pack = new (std::nothrow) Pack;
    if (!pack) return false;
    if (!pack->bytes.Assign(bytes, size, Ov::Memory::MS_TEXT, "Kivo/Application/GameMain", 385)) {
        delete pack;
        return false;
    }

    const u8* data = pack->bytes.data();
    i64 blocks = size >= 8 ? static_cast<i32>(loadLE32(data + 4)) : 0;
    if (blocks < 0) blocks = 0;
    const i64 room = size >= 8 ? static_cast<i64>((size - 8) / 4) : 0;
    if (blocks > room) blocks = room;

    for (i64 b = 0; b < blocks; ++b) {
        const u64 at = loadLE32(data + 8 + 4 * b);
        if (at > size || size - at < 16) continue;
        const u8* block = data + at;
        if (block[0] != 't' || block[1] != 'x' || block[2] != 't') continue;
        const u64 blockRoom = size - at;
        const u32 count = loadLE32(block + 4);
        const i32 row0 = static_cast<i32>(loadLE32(block + 8));
        const i32 stride = static_cast<i32>(loadLE32(block + 12));
        if (count == 0 || row0 < 0 || (count > 1 && stride < static_cast<i32>(RowSize))) continue;
        for (u64 r = 0; r < count; ++r) {
            const u64 rowAt = static_cast<u64>(row0) + r * static_cast<u64>(stride);
            if (rowAt + RowSize > blockRoom) break;
            const u8* row = block + rowAt;
            TEXT_ROW entry{reinterpret_cast<const char*>(Field(block, blockRoom, row)),
                           reinterpret_cast<const char*>(Field(block, blockRoom, row + 8)),
                           Field(block, blockRoom, row + 16), Field(block, blockRoom, row + 24)};
            if (!entry.label || !entry.text) continue;
            pack->rows.push_back(entry);
            pack->inContentMap.push_back(IsContentBlock(static_cast<u32>(b)) ? 1 : 0);
        }
    }

    packs_.push_back({PackId(fileId, index), pack});
    for (u64 i = 0; i < pack->rows.size(); ++i)
        Register(*pack, pack->rows[i], pack->inContentMap[i] != 0);
    return true;
}

void TEXT_MANAGER::Register(Pack&, const TEXT_ROW& row, bool content) {
    labelMap_[row.label] = &row;
    textMap_[row.text] = &row;
    if (content) contentMap_[row.text] = &row;
}

bool TEXT_MANAGER::RemoveResource(u16 fileId, u16 index) {
    const u32 id = PackId(fileId, index);
    auto it = packs_.begin();
    while (it != packs_.end() && it->packId != id)
        ++it;
    if (it == packs_.end()) return false;
    Pack* pack = it->pack;
    packs_.erase(it);

    const u8* lo = pack->bytes.data();
    const u8* hi = lo + pack->bytes.size() + 1;
    const TEXT_ROW* rowsLo = pack->rows.data();
    const TEXT_ROW* rowsHi = rowsLo + pack->rows.size();
    auto ownsKey = [&](const void* p) {
        const u8* b = static_cast<const u8*>(p);
        return b >= lo && b < hi;
    };
    auto ownsRow = [&](const TEXT_ROW* r) { return r >= rowsLo && r < rowsHi; };

    // Entries that point at this pack's rows or whose key lives in its bytes leave the maps;
    // the remaining packs then register those keys again in pack order, so the last pack that
    // still defines a label wins as it would have without the removed one.
    std::unordered_set<std::string_view> lostLabels, lostContents;
    std::unordered_set<const char*> lostTexts;
    for (auto e = labelMap_.begin(); e != labelMap_.end();) {
        if (ownsRow(e->second) || ownsKey(e->first.data())) {
            lostLabels.insert(e->first);
            e = labelMap_.erase(e);
        } else {
            ++e;
        }
    }
    for (auto e = textMap_.begin(); e != textMap_.end();) {
        if (ownsRow(e->second) || ownsKey(e->first)) {
            lostTexts.insert(e->first);
            e = textMap_.erase(e);
        } else {
            ++e;
        }
    }
    for (auto e = contentMap_.begin(); e != contentMap_.end();) {
        if (ownsRow(e->second) || ownsKey(e->first.data())) {
            lostContents.insert(e->first);
            e = contentMap_.erase(e);
        } else {
            ++e;
        }
    }
    for (const PackEntry& other : packs_) {
        const Pack& p = *other.pack;
        for (u64 i = 0; i < p.rows.size(); ++i) {
            const TEXT_ROW& row = p.rows[i];
            if (lostLabels.count(row.label)) {
                labelMap_.erase(row.label);
                labelMap_.emplace(row.label, &row);
            }
            if (lostTexts.count(row.text)) textMap_[row.text] = &row;
            if (p.inContentMap[i] && lostContents.count(row.text)) {
                contentMap_.erase(row.text);
                contentMap_.emplace(row.text, &row);
            }
        }
    }
    delete pack;
    return true;
}

void TEXT_MANAGER::ReleaseAll() {
    labelMap_.clear();
    textMap_.clear();
    contentMap_.clear();
    for (PackEntry& e : packs_)
        delete e.pack;
    packs_.clear();
}

void TEXT_MANAGER::BuildAliasMap() {
    const DataTable table = g_systemData.AliasTable();
    if (!table.present() || table.Count() < 1) return;
    if (!table.RowsInside()) {
        nn::diag::LogVerbose(0, "kivo: the label alias table (%d rows of %d bytes) does not fit its data; no aliases",
                             table.Count(), table.Stride());
        // Built (empty), so the refusal is logged once.
        aliasSource_ = g_systemData.Data();
        aliasBuilt_ = 1;
        return;
    }
    for (i32 r = 0; r < table.Count(); ++r) {
        const DataRow row = table.Row(r);
        if (!row.valid()) break;
        const char* label = row.Label(0);
        if (!label) continue;
        aliasMap_[SkipTextTag(label)] = static_cast<u32>(r);
    }
    aliasSource_ = g_systemData.Data();
    aliasBuilt_ = 1;
}

const char* TEXT_MANAGER::GetText(const char* label, bool nullIfMissing) {
    if (!label) return nullptr;
    if (bypass) return nullIfMissing ? nullptr : label;
    const char* key = SkipTextTag(label);

    // An alias map built over system data that has since been released would point nowhere.
    if (aliasBuilt_ && aliasSource_ != g_systemData.Data()) {
        aliasMap_.clear();
        aliasBuilt_ = 0;
    }
    if (!aliasBuilt_) BuildAliasMap();
    if (!aliasMap_.empty()) {
        const auto alias = aliasMap_.find(key);
        if (alias != aliasMap_.end()) {
            const int variant = GetPlatformVariant();
            if (variant >= 1 && variant <= 3) {
                const char* replacement = g_systemData.AliasTable().Row(alias->second).Label(8 * variant);
                if (replacement) key = SkipTextTag(replacement);
            }
        }
    }

    const auto hit = labelMap_.find(key);
    if (hit != labelMap_.end()) return hit->second->text;
    return nullIfMissing ? nullptr : key;
}

const TEXT_ROW* TEXT_MANAGER::FindRowByText(const char* text) const {
    const auto it = textMap_.find(text);
    return it == textMap_.end() ? nullptr : it->second;
}

const TEXT_ROW* TEXT_MANAGER::FindRowByContents(std::string_view contents) const {
    const auto it = contentMap_.find(contents);
    return it == contentMap_.end() ? nullptr : it->second;
}

} // namespace Kivo::Application
