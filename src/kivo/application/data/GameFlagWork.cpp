#include "kivo/application/data/GameFlagWork.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/unit/CharacterStory.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace V = GameFlagWorkVersion;

constexpr u32 MainBitsSize = MainNibblesAt;
constexpr u32 MainNibblesSize = MainBytesAt - MainNibblesAt;
constexpr u32 MainBytesSize = MainWordsAt - MainBytesAt;
constexpr u32 StoreTailSize = FlagStoreSize - MainWordsAt; // main words to the short spaces
constexpr u32 PresenceAt = TriggerBitsAt;                  // 1184-1199: not part of a slot
constexpr u32 SlotFixedSize = 6 + 2 + 8;
// Fields between the live store and the slots, up to state byte 19 and its two skipped bytes.
constexpr u32 StateFieldsSize = 2 * UnitTriggerWords + 4 + 8 + 4 + 60 + 4 + 2 + 2 + 6 + 3 + 1 + 2 + 2 + 2;

constexpr int CarryVariable = 2109; // 2109-2116: the carry bytes in a slot copy
constexpr u16 ItemTakenWithUnit3 = 535;
constexpr u16 VariantMarked = 0x60; // variant-flag bits 5 and 6
constexpr u16 VariantKept = 0x40;   // bit 6

u8 (*g_mirrorByteSource)() = nullptr;

u8 Bool(u8 v) {
    return v != 0 ? 1 : 0;
}

void WriteU64(SaveWriteStream& out, u64 v) {
    out.U32(static_cast<u32>(v));
    out.U32(static_cast<u32>(v >> 32));
}

u64 ReadU64(SaveReadCursor& in) {
    const u64 lo = in.U32();
    return lo | (static_cast<u64>(in.U32()) << 32);
}

void WriteSlot(SaveWriteStream& out, const GameFlagSlot& s) {
    out.U16(s.wordA);
    out.U8(s.byteA);
    out.U8(s.byteB);
    out.U16(s.wordB);
    s.store.WriteBlock(out);
    out.Zero(2);
    out.U32(s.date.dayCount);
    out.U16(s.date.year);
    out.U8(s.date.month);
    out.U8(s.date.day);
}

void ReadSlot(u32 version, SaveReadCursor& in, GameFlagSlot& s) {
    s.wordA = in.U16();
    s.byteA = in.U8();
    s.byteB = in.U8();
    s.wordB = in.U16();
    s.store.ReadBlock(version, in);
    in.Skip(2);
    s.date.dayCount = in.U32();
    s.date.year = in.U16();
    s.date.month = in.U8();
    s.date.day = in.U8();
}

ARMY_UNIT_SLOT* FindCharacterMember(ARMY& army, int n) {
    for (ARMY_UNIT_SLOT& entry : army.roster)
        if (entry.inUse && GetCharacterNumber(entry.param) == n) return &entry;
    return nullptr;
}

void MarkMember(UNIT_PARAM& p) {
    p.variantFlags = static_cast<u16>(p.variantFlags | VariantMarked);
    if (p.templateMarker == 0) {
        p.templateMarker = 1;
        p.pool0 = p.derived[0];
    }
}

void ResetMemberFlags(UNIT_PARAM& p) {
    p.variantFlags = static_cast<u16>(p.variantFlags & ~VariantMarked);
    p.blockCHead = 0;
    p.poolC = 0;
    p.poolC2 = 0;
}

void LeaveArmy(ARMY& army, ARMY_UNIT_SLOT& entry) {
    if (GetUnitId(entry.param) == 3) {
        army.stock.itemCount[ItemTakenWithUnit3] = 0;
        RemoveOwnedId(ObtainedIdLists(), ItemTakenWithUnit3);
        g_gameProgress.dirty = 1;
    }
    // The graphics are released from the record before the slot is cleared.
    ReleaseUnitGraphics(entry.param);
    (void)ClearUnitSlot(army, static_cast<int>(&entry - army.roster));
}

void ReconcileCharacter(const FlagStore& live, const FlagStore& slot, int n) {
    ARMY_UNIT_SLOT* member = FindCharacterMember(g_army, n);
    const int liveState = GetVariable(live, CharStateVariable(n));
    const int slotState = GetVariable(slot, CharStateVariable(n));
    const bool kept = member != nullptr && (member->param.variantFlags & VariantKept) != 0;
    auto setSlotState = [&](int v) { SetVariable(slot, CharStateVariable(n), v); };
    if (liveState == 1 && member != nullptr) {
        if (slotState == 0) {
            if (!kept) return LeaveArmy(g_army, *member);
            setSlotState(2);
            ResetMemberFlags(member->param);
        } else if (slotState == 2) {
            if (!kept) {
                setSlotState(0);
                return LeaveArmy(g_army, *member);
            }
            ResetMemberFlags(member->param);
        }
    } else if (liveState == 2 && member != nullptr) {
        if (slotState == 1) {
            MarkMember(member->param);
            SetVariable(slot, CharJoinVariable(n), 0);
        } else if (slotState == 0) {
            setSlotState(2);
        }
    } else if (liveState == 0) {
        if (slotState == 2)
            setSlotState(0);
        else if (slotState == 1 && member != nullptr)
            MarkMember(member->param);
    }
}

// Copies every main variable of `from` into `to` by its kind, for the descriptors `take` accepts.
template <class Take> void CopyVariables(const FlagStore& to, const FlagStore& from, Take take) {
    const DataTable table = MainVariableTable();
    if (!WalkableVariableTable(table)) return;
    for (int row = 0; row < table.Count(); ++row) {
        const VariableDescriptor d = table.Row(row).U32(0);
        if (take(d)) WriteVariableAt(to, d, ReadVariableAt(from, d));
    }
}

} // namespace

void GameFlagStore::WriteBlock(SaveWriteStream& out) const {
    out.Write(bytes, MainWordsAt);
    out.U8(0);
    out.Write(bytes + MainWordsAt, StoreTailSize);
}

void GameFlagStore::ReadBlock(u32 version, SaveReadCursor& in) {
    if (version <= V::ShortAreas) {
        std::memset(bytes, 0, MainBytesAt);
        in.Read(bytes, ShortBits);
        in.Read(bytes + MainNibblesAt, ShortNibbles);
    } else {
        in.Read(bytes, MainBitsSize);
        in.Read(bytes + MainNibblesAt, MainNibblesSize);
    }
    in.Read(bytes + MainBytesAt, MainBytesSize);
    in.Skip(1);
    in.Read(bytes + MainWordsAt, StoreTailSize);
}

u32 GAME_FLAG_WORK::StreamSizeFor(u32 version) {
    const u32 block = GameFlagStore::BlockSizeFor(version);
    u32 size = block + StateFieldsSize;
    if (version >= V::Long1) size += 4;
    size += GameFlagSlot::Count * (SlotFixedSize + block);
    if (version >= V::Quad1) size += 8;
    if (version >= V::Byte20) size += 1;
    if (version > V::Byte20) size += 5;
    return size;
}

void GAME_FLAG_WORK::Write(u32, SaveWriteStream& out) const {
    // The short form is the record's head.
    WriteShort(out);
    out.Write(stateBlock, sizeof stateBlock);
    out.Write(stateBytes9, sizeof stateBytes9);
    out.U16(stateWord5);
    out.Write(stateBytes13, sizeof stateBytes13);
    out.U16(stateWord6);
    out.U16(slotWordA);
    out.U16(stateWord8);
    out.U8(slotByteA);
    out.U8(stateByte16);
    out.U8(slotByteB);
    out.U8(0);
    out.U16(slotWordB);
    out.U8(stateByte18);
    out.U8(stateByte19);
    out.U32(stateLong1);
    out.U16(stateWord10);
    for (const GameFlagSlot& s : slots)
        WriteSlot(out, s);
    WriteU64(out, stateQuad1);
    out.U8(stateByte20);
    out.U32(stateLong2);
    out.U8(stateByte21);
}

bool GAME_FLAG_WORK::Read(u32 version, SaveReadCursor& in) {
    // Every length is known from the version: a short stream is refused before anything changes.
    if (!in.Need(StreamSizeFor(version))) return false;
    flags.ReadBlock(version, in);
    for (u16& w : unitTriggerTable)
        w = in.U16();
    in.Read(stateBytes1, sizeof stateBytes1);
    stateBytes1[2] = Bool(stateBytes1[2]);
    stateBytes1[3] = Bool(stateBytes1[3]);
    for (u16& w : stateWords1)
        w = in.U16();
    in.Read(stateBytes5, sizeof stateBytes5);
    in.Read(stateBlock, sizeof stateBlock);
    in.Read(stateBytes9, sizeof stateBytes9);
    stateBytes9[0] = Bool(stateBytes9[0]);
    stateBytes9[2] = Bool(stateBytes9[2]);
    stateWord5 = in.U16();
    in.Read(stateBytes13, sizeof stateBytes13);
    stateWord6 = in.U16();
    slotWordA = in.U16();
    stateWord8 = in.U16();
    slotByteA = in.U8();
    stateByte16 = in.U8();
    slotByteB = in.U8();
    in.Skip(1);
    slotWordB = in.U16();
    stateByte18 = in.U8();
    stateByte19 = Bool(in.U8());
    stateLong1 = version >= V::Long1 ? in.U32() : 0;
    if (version >= V::Word10) {
        stateWord10 = in.U16();
    } else {
        in.Skip(2);
        stateWord10 = 0;
    }
    for (GameFlagSlot& s : slots)
        ReadSlot(version, in, s);
    stateQuad1 = version >= V::Quad1 ? ReadU64(in) : 0;
    stateByte20 = version >= V::Byte20 ? Bool(in.U8()) : 0;
    stateLong2 = version > V::Byte20 ? in.U32() : 0;
    stateByte21 = version > V::Byte20 ? in.U8() : 0;
    return !in.failed;
}

void GAME_FLAG_WORK::WriteShort(SaveWriteStream& out) const {
    flags.WriteBlock(out);
    for (u16 w : unitTriggerTable)
        out.U16(w);
    out.Write(stateBytes1, sizeof stateBytes1);
    for (u16 w : stateWords1)
        out.U16(w);
    out.Write(stateBytes5, sizeof stateBytes5);
}

bool GAME_FLAG_WORK::ReadShort(u32 version, SaveReadCursor& in) {
    if (!in.Need(GameFlagStore::BlockSizeFor(version) + ShortStreamSize - GameFlagStore::BlockSize)) return false;
    flags.ReadBlock(version, in);
    for (u16& w : unitTriggerTable)
        w = in.U16();
    in.Read(stateBytes1, sizeof stateBytes1);
    for (u16& w : stateWords1)
        w = in.U16();
    in.Read(stateBytes5, sizeof stateBytes5);
    return !in.failed;
}

int GAME_FLAG_WORK::SlotIndex(int n) {
    return n <= 0 ? 0 : std::min(n - 1, static_cast<int>(GameFlagSlot::Count) - 1);
}

void GAME_FLAG_WORK::SaveSlot(int n) {
    GameFlagSlot& s = slots[SlotIndex(n)];
    s.wordA = slotWordA;
    s.byteA = slotByteA;
    s.byteB = slotByteB;
    s.wordB = slotWordB;
    s.date = GetProgressDate();
    // The presence field belongs to the battle under way: the slot keeps its own.
    std::memcpy(s.store.bytes, flags.bytes, PresenceAt);
    std::memcpy(s.store.bytes + ShortBitsAt, flags.bytes + ShortBitsAt, FlagStoreSize - ShortBitsAt);
    const FlagStore copy = s.store.View();
    for (int i = 0; i < 8; ++i)
        SetVariable(copy, CarryVariable + i, g_battleCarry[i]);
}

void GAME_FLAG_WORK::LoadSlot(GAME_FLAG_WORK& live, int n) {
    GameFlagSlot& s = slots[SlotIndex(n)];
    live.slotWordA = s.wordA;
    live.slotByteA = s.byteA;
    live.slotByteB = s.byteB;
    live.slotWordB = s.wordB;
    SetProgressDate(s.date);
    const FlagStore copy = s.store.View();
    for (int i = 0; i < 8; ++i)
        g_battleCarry[i] = static_cast<u8>(GetVariable(copy, CarryVariable + i));
    const FlagStore liveStore = live.flags.View();
    for (int c = 1; c <= StoryCharacterCount; ++c)
        ReconcileCharacter(liveStore, copy, c);
    CopyVariables(liveStore, copy, [](VariableDescriptor d) { return (d & 0x80000000u) == 0; });
    std::memcpy(live.flags.bytes + ShortBitsAt, s.store.bytes + ShortBitsAt, FlagStoreSize - ShortBitsAt);
}

void GAME_FLAG_WORK::CopyFrom(const GAME_FLAG_WORK& source) {
    CopyVariables(flags.View(), source.flags.View(), [](VariableDescriptor d) { return (d & (1u << 30)) == 0; });
    std::memcpy(flags.bytes + PresenceAt, source.flags.bytes + PresenceAt, FlagStoreSize - PresenceAt);
    std::memcpy(unitTriggerTable, source.unitTriggerTable, sizeof unitTriggerTable);
    stateBytes1[0] = source.stateBytes1[0];
    stateBytes1[1] = source.stateBytes1[1];
    stateBytes5[3] = source.stateBytes1[2];
}

void CopyCarryBytes(u8* dst, const u8* src) {
    std::memcpy(dst, src, 8);
}

void SetFlagWorkMirrorByteSource(u8 (*source)()) {
    g_mirrorByteSource = source;
}

void CopyMirrorByteIntoFlagWork() {
    if (g_mirrorByteSource != nullptr) g_gameFlagWork.stateByte19 = g_mirrorByteSource();
}

void InstallFlagWorkSerialisers(GameImageSerialisers& serialisers) {
    serialisers.beforeFlagStore = CopyMirrorByteIntoFlagWork;
    serialisers.writeFlagStore = [](SaveWriteStream& out) { g_gameFlagWork.Write(GameImageVersions::Current, out); };
    serialisers.readFlagStore = [](u32 version, SaveReadCursor& in) {
        const u64 have = in.Remaining();
        if (g_gameFlagWork.Read(version, in))
            nn::diag::LogVerbose(1, "kivo: game image: flag work read (%u bytes, version 0x%08x)",
                                 GAME_FLAG_WORK::StreamSizeFor(version), version);
        else
            nn::diag::LogVerbose(0,
                                 "kivo: the game image's flag store block is short (%llu bytes, %u needed); the story "
                                 "state is left as it was",
                                 static_cast<unsigned long long>(have), GAME_FLAG_WORK::StreamSizeFor(version));
    };
}

} // namespace Kivo::Application
