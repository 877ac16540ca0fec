#pragma once
// The bytes of model resources, shared by the model set-up and the writer.
//
// Archive: "BMAR", "104\0", then an ARC at byte 8 whose typed entries are "BML" (the model
// block), "BMT" (its texture pack: an ARC of "tex" entries), "BMD" (the override block) and
// "BMA" (an animation). Plain block: "BML\0", "104\0", then the chunks at byte 8.
//
// Chunk: {u32 tag, u32 size, u8 0, u8 flags (bit 0: size and alignment byte-swapped), u16
// alignment}; the data starts at the first multiple of the alignment at or after the header's
// end; the next header at the data end rounded up to 4; tag 0 with size 0 ends the list.
// Name references are {u32 offset from the chunk data, u32 length without the zero}.
#include "common/Types.h"

namespace ks::gfx::mdl {

constexpr u32 tag4(char a, char b, char c, char d) {
    return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
           static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
}

constexpr u32 kTagBMAR = tag4('B', 'M', 'A', 'R');
constexpr u32 kTagBML = tag4('B', 'M', 'L', 0);
constexpr u32 kTagBMT = tag4('B', 'M', 'T', 0);
constexpr u32 kTagBMD = tag4('B', 'M', 'D', 0);
constexpr u32 kTagBMA = tag4('B', 'M', 'A', 0);
constexpr u32 kVersion104 = tag4('1', '0', '4', 0);
constexpr u32 kResourceHeaderSize = 8;

constexpr u32 kChunkMDL = tag4('M', 'D', 'L', 0);
constexpr u32 kChunkNODE = tag4('N', 'O', 'D', 'E');
constexpr u32 kChunkMATE = tag4('M', 'A', 'T', 'E');
constexpr u32 kChunkMESH = tag4('M', 'E', 'S', 'H');
constexpr u32 kChunkLODM = tag4('L', 'O', 'D', 'M');
constexpr u32 kChunkINFO = tag4('I', 'N', 'F', 'O');
constexpr u32 kChunkMTXP = tag4('M', 'T', 'X', 'P');
constexpr u32 kChunkTXTR = tag4('T', 'X', 'T', 'R');
constexpr u32 kChunkDRAW = tag4('D', 'R', 'A', 'W');
constexpr u32 kChunkHeaderSize = 12;

// "MDL": counts at 0 (meshes), 2 (nodes), 4 (materials), 6 (matrices), 8 (draw units), 0xA
// (textures); flags at 0xE; 8 bytes at 0x10; bounds (centre offset, radius) at 0x18.
constexpr u32 kHeaderSize = 0x28;

// "NODE": name reference 0; name hash 8; index 0xC; parent 0xE (0xFFFF root); initial visibility
// 0x10; drawing kind 0x11; flags 0x12 (bit 4: no pose blending); rest pose: scale 0x14,
// rotation as Euler angles (x, y, z, then 0) 0x20, translation 0x30.
constexpr u32 kNodeSize = 0x3C;

// "MATE": name reference 0; texture references of slots 0 and 1 at 8 and 0xA (index into the
// "TXTR" list, 0xFFFF none); colour bytes 0x10; second packed colour 0x14; packed colour 0x18;
// name hash 0x20; two parameter words 0x28; slot 0's coordinate scale 0x30; its wrap modes 0x40.
constexpr u32 kMaterialSize = 0x44;

// "MESH": vertex-format word 0; vertex count 8; stride 0xC; submesh count 0xE; index count 0x10
// (16-bit indices); bone count 0x14; morph target count 0x16; offsets from the chunk data of
// the vertices 0x18, indices 0x1C, submeshes 0x20, bones 0x24, morph targets 0x28; name
// reference 0x2C.
constexpr u32 kMeshSize = 0x34;
// Submesh: primitive word, vertex offset (bytes), index count, index offset (bytes), u16 value.
constexpr u32 kSubmeshSize = 20;
// Bone: u16 node index, u16 0, the 4x4 inverse bind matrix.
constexpr u32 kBoneSize = 68;
// Morph target: u32 name hash, then one position delta (three floats) per vertex.
constexpr u32 kMorphTargetHeaderSize = 4;

// "DRAW": u32 node, u32 mesh, u32 material.
constexpr u32 kDrawUnitSize = 12;

// "TXTR": name reference 0 (the texture's name in the texture pack); min filter 8, mag filter 9,
// wrap S 0xA, wrap T 0xB; LOD bias 0xC.
constexpr u32 kTextureRefSize = 0x10;

// "MTXP": u16 count, u16 0, then the node index of each palette matrix.
constexpr u32 kMatrixPaletteHeaderSize = 4;

// "INFO": vertex total 0, triangle total 4, the authored name's reference 8.
constexpr u32 kInformationSize = 0x10;

// Animation resources: "BMA\0", "104\0", then a chunk list framed as a model block's. The first
// chunk is the header: u32 flags (bit 0: offsets already turned into addresses), u32 0, f32
// length in frames. "POF0" lists the offsets to relocate; "ANSK", "ANMT", "ANVS" and "ANMS"
// carry the skeleton, material, visibility and mesh tracks.
// Offsets are 64-bit words counted from the resource's start (where the chunk list's block
// begins); "POF0" is a u32 count and the positions of those words.
constexpr u32 kChunkANIM = tag4('A', 'N', 'I', 'M');
constexpr u32 kChunkPOF0 = tag4('P', 'O', 'F', '0');
constexpr u32 kChunkANSK = tag4('A', 'N', 'S', 'K');
constexpr u32 kChunkANMT = tag4('A', 'N', 'M', 'T');
constexpr u32 kChunkANVS = tag4('A', 'N', 'V', 'S');
constexpr u32 kChunkANMS = tag4('A', 'N', 'M', 'S');
constexpr u32 kAnimHeaderSize = 12;
// Body: entries offset 0, entry count 8 (u16), channel total 0xA (u16).
constexpr u32 kAnimBodySize = 16;
// Entry: name offset 0, channels offset 8, u32 0x10, channel count 0x14 (u16), morph index 0x16.
constexpr u32 kAnimEntrySize = 24;
// Channel: keys offset 0, values offset 8, key count 0x10, target code 0x14, value format 0x15.
constexpr u32 kAnimChannelSize = 24;
// Key: time (frames) 0, value offset from the channel's values 4, interpolation 8.
constexpr u32 kAnimKeySize = 12;

} // namespace ks::gfx::mdl
