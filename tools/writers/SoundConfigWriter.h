#pragma once
// Builds sound configuration files ("scnf"): a 16-byte header, the chunk table right behind it
// (16-byte entries {tag, -, u32 offset, -}) and table chunks {u8 version, u8 name length,
// u16 table offset, u16 count} whose records sit behind a 32-bit offset table, or directly at
// the table offset for the fixed-record chunks ("ctgr" 32 bytes, "bus " 48 bytes at chunk
// version 0). Records are padded to 8 bytes.
#include <array>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct SoundCurvePoint {
    float x;
    float y;
    int shape;
};

// One sound-macro command: 16 bytes {version, 16, opcode, 0, operator, mode or count, selector
// or category, layer, constant (32-bit, or 64-bit for opcode 27), second float}.
struct SoundMacroCommand {
    u8 opcode = 1;
    u8 op = 0;
    u8 mode = 0; // filter mode, or an action's count
    u8 selector = 0;
    u8 layer = 0;
    u64 constant = 0; // raw bits; floatBits for a float
    float second = 0; // bytes 12-15 unless the constant is 64-bit
    u8 version = 0;
};

class SoundConfigWriter {
public:
    struct Chunk {
        std::string tag;
        u8 version = 1;
        u32 fixedSize = 0; // non-zero: records stored directly, in this size
        std::vector<Bytes> records;
        // "expr" counts its parameters and switch groups apart.
        u16 parameterCount = 0;
        u16 switchGroupCount = 0;
    };

    // Chunk of the tag, added at the end of the table the first time.
    Chunk& chunk(std::string_view tag, u8 version = 1);
    // A further chunk of a tag that exists already (the reader keeps the first).
    Chunk& addDuplicateChunk(std::string_view tag, u8 version = 1);

    void addCategory(u8 version, u8 id, i16 voiceLimit, i16 parent, std::string_view name = {});
    void addLayer(u8 index, std::string_view name);
    // Bus record of the given version; sends are {target bus, level} pairs; effectTypes one
    // effect record per entry.
    void addBus(u8 version, i8 slot, i8 output, float level, const std::vector<std::pair<u8, float>>& sends = {},
                const std::vector<u8>& effectTypes = {}, std::string_view name = {});
    void addCurve(bool levelMode, const std::vector<SoundCurvePoint>& points);
    void addParameter(std::string_view name, bool rates = false, float rise = 0, float fall = 0);
    void addSwitchGroup(std::string_view name, const std::vector<std::string>& members);
    void addDrivenCurve(std::string_view parameter, float inMin, float inMax, u8 bus, u8 effectSlot, u32 parameterIndex,
                        u8 mode, float outMin, float outMax, const std::vector<SoundCurvePoint>& points);
    void addOutputGains(float a, float b, float c);
    // Presets of one effect type: count blocks of the type's size, each filled with its index
    // (a layout fixture for the table reader).
    void addPresets(u8 version, u8 value, u32 presetSize, u32 count);
    // Appends a preset block (EffectPresetWriter) to the table of its effect type, adding empty
    // tables for the types below it; value is the table's version byte the effects read. Returns
    // the preset's number in its table.
    u32 addPreset(u8 type, u8 value, const Bytes& block);
    // One effect entry of a new-format snapshot: flags bit 0 bypass, bit 1 leave alone, bit 2
    // switch on without a preset; otherwise the block is applied with the version byte.
    struct SnapshotEffect {
        u8 row = 0;
        u8 column = 0;
        u8 flags = 0;
        u8 version = 0;
        Bytes block;
    };
    // A snapshot of version 4 whose effect entries carry their own preset blocks.
    void addSnapshotWithEffects(std::string_view name, const std::vector<SnapshotEffect>& effects,
                                const std::vector<std::tuple<u8, i8, float>>& levels);
    void addSnapshot(u8 version, std::string_view name, const std::vector<std::array<u8, 6>>& effects,
                     const std::vector<std::tuple<u8, i8, float>>& levels);
    void addMacro(const Bytes& commands);
    static Bytes macroCommand(const SoundMacroCommand& command);
    static u32 floatBits(float f);
    void addEvent(std::string_view name, u8 type);
    // An event record of version 2 with its start and stop action lists.
    void addEventWithActions(std::string_view name, u8 type, const Bytes& startList, const Bytes& stopList = {});
    // One event action: the 8-byte head {version, 8, opcode, operand bytes}, the operands (which
    // start at action byte 8) and, when a name is given, the name in its 16-byte name area.
    static Bytes eventAction(u16 opcode, const Bytes& operands = {}, std::string_view name = {}, u8 version = 1);
    void setMachine(u8 byte1, u32 value, bool flag);
    // Degrees by output channel: 2 stereo, 6 four-speaker, 8 six-speaker entries.
    void setSpeakerAngles(const std::vector<float>& stereo, const std::vector<float>& four,
                          const std::vector<float>& six);

    // Reads a small text description, one item a line ('#' starts a comment, a trailing '\'
    // continues the item on the next line):
    //   category VERSION ID VOICES PARENT [NAME]    layer INDEX NAME
    //   bus VERSION SLOT OUTPUT LEVEL [NAME] [effects TYPE...] (the row's effect list)
    //   curve level|plain X Y SHAPE [X Y SHAPE ...]
    //   parameter NAME [RISE FALL]                  switch NAME MEMBER...
    //   event NAME TYPE                             gains A B C
    //   eventset NAME PARAMETER VALUE (a one-shot event that sets the parameter and ends)
    //   event NAME TYPE | ACTION | ACTION ... [|| ACTION ...] (the start list, then the stop
    //     list; each ends with "end", added when left out), the actions being
    //     play BANK:SOUND [FADE [START]]   stop|pause|resume BANK:SOUND [FADE]   wait MS
    //     set PARAMETER VALUE   snapshot INDEX FADE   effect BUS SLOT PARAMETER VALUE FADE
    //     musicpreset BANK:MUSIC VALUE   music BANK:MUSIC VALUE   end
    //   snapshot NAME [BUS SLOT LEVEL ...] [| ROW COLUMN ENTRY ...] with effect entries
    //     preset TYPE VERSION VALUES... (switched on with that block), bypass, keep or enable
    //   preset TYPE VERSION VALUES... (a block of the type's "eps " table, values in block order)
    //   machine BYTE VALUE FLAG                     speakers D0 D1
    //   chunk TAG VERSION (declares a chunk, e.g. an empty "bus " one)
    //   macro OPCODE [OP MODE SELECTOR LAYER CONSTANT SECOND] [| OPCODE ...]
    //     (a constant with a '.' is a float; record 0 means "no macro", so the first macro line
    //     writes an empty record 0 before its own)
    // False, with the line in error, when a line cannot be read.
    bool parseText(std::string_view text, std::string* error = nullptr);

    Bytes build() const;

    // The minimal configuration the engine boots with: a version-0 "bus " chunk without records.
    static Bytes minimalBootConfig();

    static constexpr u32 kHeaderSize = 16;
    // File offset of chunk-table entry i's chunk offset, for tests that damage it.
    static u64 chunkOffsetAt(u32 i) { return kHeaderSize + 16 * static_cast<u64>(i) + 8; }

private:
    static bool eventLists(const std::string& text, Bytes lists[2], std::string* why);

    std::vector<Chunk> chunks_;
};

} // namespace kivo::tools
