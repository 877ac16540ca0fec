#pragma once
// Limits and the chunk and format tags the engine's texture, compressed-block, model and
// animation files carry: the ASCII letters in memory order, read as a little-endian u32 (a
// three-letter tag has a zero high byte).
#include "common/Types.h"

namespace ks::gfx {

constexpr u32 makeChunkTag(const char (&t)[4]) {
    return u32(u8(t[0])) | u32(u8(t[1])) << 8 | u32(u8(t[2])) << 16;
}
constexpr u32 makeChunkTag(const char (&t)[5]) {
    return u32(u8(t[0])) | u32(u8(t[1])) << 8 | u32(u8(t[2])) << 16 | u32(u8(t[3])) << 24;
}

inline constexpr u32 kMaxInt32 = 0x7FFFFFFFu;
inline constexpr u32 kPositiveInfinityBits = 0x7F800000u;
inline constexpr u32 kNegativeInfinityBits = 0xFF800000u;

// Texture files and compressed blocks.
inline constexpr u32 kTagBtx = makeChunkTag("btx");
inline constexpr u32 kTagCmp = makeChunkTag("cmp");
// Versions of the model and animation formats.
inline constexpr u32 kTagVersion101 = makeChunkTag("101");
inline constexpr u32 kTagVersion103 = makeChunkTag("103");
inline constexpr u32 kTagVersion104 = makeChunkTag("104");
// Model sets.
inline constexpr u32 kTagBSCM = makeChunkTag("BSCM");
inline constexpr u32 kTagDATA = makeChunkTag("DATA");
// Model and animation archive kinds.
inline constexpr u32 kTagBMAR = makeChunkTag("BMAR");
inline constexpr u32 kTagBML = makeChunkTag("BML");
inline constexpr u32 kTagBMA = makeChunkTag("BMA");
inline constexpr u32 kTagBMT = makeChunkTag("BMT");
inline constexpr u32 kTagBMD = makeChunkTag("BMD");
// Model chunks ("DATA" as above).
inline constexpr u32 kTagMDL = makeChunkTag("MDL");
inline constexpr u32 kTagMESH = makeChunkTag("MESH");
inline constexpr u32 kTagNODE = makeChunkTag("NODE");
inline constexpr u32 kTagMTXP = makeChunkTag("MTXP");
inline constexpr u32 kTagMATE = makeChunkTag("MATE");
inline constexpr u32 kTagDRAW = makeChunkTag("DRAW");
inline constexpr u32 kTagINFO = makeChunkTag("INFO");
inline constexpr u32 kTagTXTR = makeChunkTag("TXTR");
inline constexpr u32 kTagLODM = makeChunkTag("LODM");
// Animation chunks.
inline constexpr u32 kTagANHD = makeChunkTag("ANHD");
inline constexpr u32 kTagANSK = makeChunkTag("ANSK");
inline constexpr u32 kTagANMT = makeChunkTag("ANMT");
inline constexpr u32 kTagANVS = makeChunkTag("ANVS");
inline constexpr u32 kTagANMS = makeChunkTag("ANMS");

static_assert(kTagBtx == 0x00787462u && kTagCmp == 0x00706D63u);
static_assert(kTagMESH == 0x4853454Du);

} // namespace ks::gfx
