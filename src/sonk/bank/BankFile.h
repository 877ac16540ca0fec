#pragma once
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"

namespace sonk {

bool IsSoundBankImage(const void* data);
bool IsMusicBankImage(const void* data);

// The 16-byte bank header and what follows it; every read is bounded by the header's total size.
class BankHeaderView : public DataRecord {
public:
    BankHeaderView() = default;
    // Bounded by the total size in the header; the caller has checked it against the block.
    explicit BankHeaderView(const void* image);

    u32 Magic() const { return U32(0); }
    u8 FormatVersion() const { return U8(4); }
    u8 Flags() const { return U8(5); }
    // The identity flag: the bank is found by bank id and first record id together.
    bool BankFlag() const { return (Flags() & 1) != 0; }
    u16 HeaderEnd() const { return U16(6); }
    u8 ChunkCount() const { return U8(8); }
    u16 BankId() const { return U16(10); }
    u32 TotalSize() const { return U32(12); }
    const char* Name() const; // from format version 2
    u32 ChunkTableOffset() const;
    // First chunk of the tag inside the image, searched no further than the chunk count.
    DataChunk FindChunk(u32 tag) const;
};

// Checks a block the game read before it is registered: a bank magic, a header and a total size
// that the block holds. False when the block cannot be a bank.
bool CheckBankImage(const void* data, u64 blockSize);

// The eighteen reads shared by sound, music and instrument records.
class RecordView {
public:
    virtual ~RecordView() = default;
    virtual const char* Name() const = 0;
    virtual u16 RecordId() const = 0;
    virtual u8 CategoryId() const = 0;
    virtual u8 ByteB() const = 0;
    virtual u8 ByteC() const = 0;
    virtual f32 Volume() const = 0;
    virtual u8 MacroIndex(i32 triggerType) const = 0;
    virtual bool FlagX() const = 0;
    virtual bool FlagY() const = 0;
    virtual bool FlagZ() const = 0;
    virtual i32 ChannelCode() const = 0;
    virtual f32 FloatP() const = 0;
    virtual u8 SendBus(i32 slot) const = 0;
    virtual f32 SendLevel(i32 slot) const = 0;
    virtual u8 ByteD() const = 0;
    virtual f32 FloatQ() const = 0;
    virtual f32 FloatR() const = 0;
    virtual u8 ByteE() const = 0;
};

// Stored channel codes 0-3 stand for 1, 2, 4 and 8 below a format's limit version.
i32 MapChannelCode(u8 stored, u8 version, u8 limitVersion);

class SoundRecordView final : public RecordView, public DataRecord {
public:
    SoundRecordView() = default;
    explicit SoundRecordView(const DataRecord& r) : DataRecord(r) {}
    u8 Version() const { return U8(0); }
    const char* Name() const override;
    u16 RecordId() const override { return U16(8); }
    u8 CategoryId() const override { return U8(6); }
    u8 ByteB() const override { return Version() != 0 ? U8(32) : 0; }
    u8 ByteC() const override { return U8(7); }
    f32 Volume() const override { return Has(12, 4) ? F32(12) : 1.0f; }
    u8 MacroIndex(i32 triggerType) const override;
    bool FlagX() const override { return (U8(25) & 0x09) != 0; }
    bool FlagY() const override { return (U8(25) & 0x0A) != 0; }
    bool FlagZ() const override { return (U8(25) & 0x18) != 0; }
    i32 ChannelCode() const override { return Version() >= 8 ? MapChannelCode(U8(34), Version(), 19) : 1; }
    f32 FloatP() const override { return F32(28); }
    u8 SendBus(i32 slot) const override;
    f32 SendLevel(i32 slot) const override;
    u8 ByteD() const override { return Version() >= 2 ? U8(68) : 0; }
    f32 FloatQ() const override { return Version() >= 4 ? F32(40) : 0.0f; }
    f32 FloatR() const override { return Version() >= 4 ? F32(44) : 0.0f; }
    u8 ByteE() const override { return Version() >= 5 ? U8(33) : 0; }

    // Further fields of the sound-information request.
    u32 Value36() const { return U32(36); }
    u8 Flags25() const { return U8(25); }
    f32 Float72() const { return Version() >= 7 ? F32(72) : 0.0f; }
    bool Flag81Bit1() const { return Version() >= 16 && (U8(81) & 2) != 0; }
    bool Flag81Bit3() const { return Version() >= 19 && (U8(81) & 8) != 0; }
    f32 Float92() const { return Version() >= 18 ? F32(92) : 1.0f; }
    u8 EffectCount() const { return Version() >= 6 ? U8(69) : 0; }
    DataRecord EffectEntry(i32 a) const;
    // Whether everything the record names lies inside its own bytes: the sequence references,
    // and for a switch sound (type 5, version 10 on) its extra block and its name's start.
    bool KeepsItsPartsInside() const;
    // The game parameter a switch sound switches on; null when it names none or the name does
    // not end inside the record.
    const char* SwitchParameterName() const;
};

class MusicRecordView final : public RecordView, public DataRecord {
public:
    MusicRecordView() = default;
    explicit MusicRecordView(const DataRecord& r) : DataRecord(r) {}
    u8 Version() const { return U8(0); }
    const char* Name() const override { return Version() >= 9 ? Text(U16(2)) : Text(16); }
    u16 RecordId() const override { return U16(8); }
    u8 CategoryId() const override { return U8(6); }
    u8 ByteB() const override { return U8(1); }
    u8 ByteC() const override { return U8(7); }
    f32 Volume() const override { return Version() >= 3 ? F32(40) : 1.0f; }
    u8 MacroIndex(i32 triggerType) const override;
    bool FlagX() const override { return Version() >= 3 && (U8(10) & 8) != 0; }
    bool FlagY() const override { return Version() >= 2 && (U8(10) & 2) != 0; }
    bool FlagZ() const override { return Version() >= 2 && (U8(10) & 16) != 0; }
    i32 ChannelCode() const override { return Version() >= 11 ? MapChannelCode(U8(73), Version(), 15) : 1; }
    f32 FloatP() const override { return Version() >= 2 ? F32(32) : 0.0f; }
    u8 SendBus(i32 slot) const override;
    f32 SendLevel(i32 slot) const override;
    u8 ByteD() const override { return Version() >= 4 ? U8(64) : 0; }
    f32 FloatQ() const override { return Version() >= 2 ? F32(12) : 0.0f; }
    f32 FloatR() const override { return Version() >= 2 ? F32(36) : 0.0f; }
    u8 ByteE() const override { return Version() >= 2 ? U8(11) : 0; }

    f32 Value76() const { return Version() >= 10 ? F32(76) : 0.0f; }
    // Entry a of sub-table group g (0-5), or an empty record.
    DataRecord GroupEntry(i32 group, i32 a) const;
    i32 GroupCount(i32 group) const;
};

class InstrumentRecordView final : public RecordView, public DataRecord {
public:
    InstrumentRecordView() = default;
    explicit InstrumentRecordView(const DataRecord& r) : DataRecord(r) {}
    u8 Version() const { return U8(0); }
    const char* Name() const override { return Text(48); }
    u16 RecordId() const override { return Version() != 0 ? U16(8) : 0; }
    u8 CategoryId() const override { return U8(6); }
    u8 ByteB() const override { return U8(1); }
    u8 ByteC() const override { return U8(7); }
    f32 Volume() const override { return Version() >= 3 ? F32(32) : 1.0f; }
    u8 MacroIndex(i32 triggerType) const override;
    bool FlagX() const override { return (U8(10) & 8) != 0; }
    bool FlagY() const override { return (U8(10) & 2) != 0; }
    bool FlagZ() const override { return (U8(10) & 16) != 0; }
    i32 ChannelCode() const override { return 1; }
    f32 FloatP() const override { return Version() >= 2 ? F32(16) : 0.0f; }
    u8 SendBus(i32) const override { return 0; }
    f32 SendLevel(i32) const override { return 0.0f; }
    u8 ByteD() const override { return 0; }
    f32 FloatQ() const override { return Version() >= 2 ? F32(12) : 0.0f; }
    f32 FloatR() const override { return Version() >= 2 ? F32(20) : 0.0f; }
    u8 ByteE() const override { return Version() >= 2 ? U8(11) : 0; }

    f32 Value24() const { return Version() >= 2 ? F32(24) : 0.0f; }
    bool Flag10Bit2() const { return (U8(10) & 4) != 0; }
};

// The chunks of a sound bank.
struct SoundBankView {
    DataChunk sounds, sequences, tracks, materials;
    explicit SoundBankView(const BankHeaderView& header);
    // All four chunks are present.
    bool IsComplete() const { return sounds && sequences && tracks && materials; }
    bool SoundExists(i32 a) const;
    SoundRecordView Sound(i32 a) const; // empty unless the record exists
};

struct MusicBankView {
    DataChunk music, instruments;
    explicit MusicBankView(const BankHeaderView& header);
    MusicRecordView Music(i32 r) const;
    InstrumentRecordView Instrument(i32 k) const;
};

// Sub-record addressing shared by the sequence, track, material and music sub-records.
namespace subrecord {

// Grouped record: groups 0-3 of one offset table.
DataRecord GroupedEntry(const DataRecord& r, i32 group, i32 a);
DataRecord FixedEntry16(const DataRecord& r, i32 a);
DataRecord FixedEntry32(const DataRecord& r, i32 a);
DataRecord StridedEntry(const DataRecord& r, i32 a);
// Gapped list: the count names the index that is skipped.
DataRecord GappedEntry(const DataRecord& r, i32 b);
// Choice list: the entry index chosen for argument a; draw is the rand() % 100 of mode 1.
i32 ChooseIndex(const DataRecord& r, i32 a, i32 draw);
DataRecord ChoiceEntry(const DataRecord& r, i32 a); // draws with rand()

// The accessors of the sound objects and the music player.
DataRecord EffectParameters(const DataRecord& entry);
DataRecord VersionedFixedEntry16(const DataRecord& r, i32 a);
DataRecord VersionedEntry32(const DataRecord& r, i32 a);
DataRecord TableEntry(const DataRecord& r, i32 a);
DataRecord VersionedTableEntry(const DataRecord& r, i32 a);
u32 RawTableOffset(const DataRecord& r, i32 a);
i32 ModulationCount(const DataRecord& r);
// Entry a with its number (1 for the first, 2 for the other) for the version 1 and 2 layouts,
// which the bank image does not store; number 0 for later versions.
struct ModulationEntry {
    DataRecord entry;
    u8 number = 0;
};
ModulationEntry GetModulationEntry(const DataRecord& r, i32 a);
DataRecord Start(const DataRecord& r);
u8 VersionedByteA(const DataRecord& r);
u8 VersionedByteB(const DataRecord& r);
bool HasVersionedByteA(const DataRecord& r);
f32 VersionedFloatA(const DataRecord& r);
f32 VersionedFloatB(const DataRecord& r);
u32 PaddedTableSize(const DataRecord& r);
// Point curve of a modulation entry; span receives y(i+1) - y(i) of the segment used.
f32 CurveValue(const DataRecord& entry, f32 x, f32* span = nullptr);

} // namespace subrecord

} // namespace sonk
