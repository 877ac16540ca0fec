#pragma once
// The text manager: every shown text is addressed by a label. Text packs are added and
// removed by pack id (file id << 16 | index); a label defined by no loaded pack yields itself.
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Types.h"
#include "kivo/application/data/LoadedBlock.h"

namespace Kivo::Application {

// One row of a "txt" block, its four fields resolved to addresses inside the pack.
struct TEXT_ROW {
    const char* label;
    const char* text;
    const void* extra1;
    const void* extra2;
};

class TEXT_MANAGER {
public:
    TEXT_MANAGER();
    ~TEXT_MANAGER();
    TEXT_MANAGER(const TEXT_MANAGER&) = delete;
    TEXT_MANAGER& operator=(const TEXT_MANAGER&) = delete;

    static u32 PackId(u16 fileId, u16 index) { return (static_cast<u32>(fileId) << 16) | index; }

    // The receive side of AddResource(fileId, index): copies the pack's bytes (area "TEXT"),
    // appends it to the pack list and registers its rows. Blocks and rows that do not lie
    // inside the pack are left out. False only when the area has no room for the copy.
    bool AddResourceBytes(u16 fileId, u16 index, const void* bytes, u64 size);
    // Reads the pack (fileId, index) through the game file layer and adds it. False when the
    // file cannot be read or the area has no room.
    bool AddResource(u16 fileId, u16 index);
    // Takes the pack out: its rows leave the maps, and labels that an earlier pack also
    // defines show that pack's text again. False when no pack has that id.
    bool RemoveResource(u16 fileId, u16 index);
    // Frees every pack.
    void ReleaseAll();

    const char* GetText(const char* label, bool nullIfMissing = false);

    // Row look-ups of the font renderer's text objects and the content map.
    const TEXT_ROW* FindRowByText(const char* text) const;
    const TEXT_ROW* FindRowByContents(std::string_view contents) const;
    u64 PackCount() const { return packs_.size(); }

    // Set once the start-up has added the system text pack.
    u8 flag = 0;
    // While non-zero, GetText looks nothing up.
    u32 bypass = 0;

private:
    struct Pack {
        LoadedBlock bytes;
        std::vector<TEXT_ROW> rows;
        std::vector<u8> inContentMap;
    };
    struct PackEntry {
        u32 packId;
        Pack* pack;
    };

    void Register(Pack& pack, const TEXT_ROW& row, bool content);
    void BuildAliasMap();

    std::vector<PackEntry> packs_;
    std::unordered_map<std::string_view, const TEXT_ROW*> labelMap_;
    std::unordered_map<const char*, const TEXT_ROW*> textMap_;
    std::unordered_map<std::string_view, const TEXT_ROW*> contentMap_;
    std::unordered_map<std::string_view, u32> aliasMap_;
    const u8* aliasSource_ = nullptr; // the system data the alias map was built from
    u8 aliasBuilt_ = 0;
};

// The game's one text manager (null until the game main creates it).
extern TEXT_MANAGER* g_textManager;

// The file of the system text packs; the index is the text language.
constexpr u16 SystemTextFileId = 4000;

// Start-up: adds the system text pack of the current text language (languages above 7 read
// pack 1) once. A language without a pack starts with labels shown as themselves.
void LoadSystemText();

} // namespace Kivo::Application
