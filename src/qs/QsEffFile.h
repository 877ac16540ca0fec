#pragma once
// A loaded effect file: its definition tables, its resource list and the buffer everything lies
// in. Files are used in place: definitions and resource bodies are the bytes of their records,
// and offsets inside them become addresses when they are registered.
#include <memory>

#include "common/Types.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffTypes.h"

namespace Ov::Graphics {
class Texture;
}

struct QsEffCue {
    u8 subNumber;
    u8 kind; // 1 spawner cue, 2 command-list cue
    u8 endless;
    u8 reserved[2];
    u8 enabled;
    u8 hitCondition;
    u8 reserved2;
    i32 startFrame;
    i32 endFrame;
    u8 body[4]; // kind 1: spawner and element definition; kind 2: command count, commands from 20
};

struct QsEffSequence {
    u8 slot;
    u8 mode;
    u8 nodeCount;
    u8 cueCount; // 0 means 64
    u8 data[20];
    QsEffCue* cues[QsEffLayout::CueSlots];
};
static_assert(sizeof(QsEffSequence) == QsEffLayout::SequenceSize);

struct QsEffDef {
    u8 startSequences[7];
    u8 endSequence;
    u8 loopSequence;
    u8 entries[16];
    u8 stopAfterLastTarget;
    u8 repeat;
    u8 intervalSource;
    u8 highestEntry;
    u8 reserved[2];
    u8 layer; // low four bits
    i16 startFrames[7];
    i16 loopStart;
    i16 reserved2;
    i16 intervalEnd;
    u16 index;
    u16 startEntryFlag;
    QsEffSequence* sequences[QsEffLayout::SequenceSlots];
};
static_assert(sizeof(QsEffDef) == QsEffLayout::DefSize);

// The cue slots that a sequence's runs use; a count past the slots reads as all of them.
inline u32 QsEffSequenceCueCount(const QsEffSequence& s) {
    return s.cueCount == 0 || s.cueCount > QsEffLayout::CueSlots ? QsEffLayout::CueSlots : s.cueCount;
}

// Resources ------------------------------------------------------------------------------------

struct QsEffResource {
    QsEffResource* next;
    QsEffResource* prev;
    u32 reserved;
    u16 id;
    u8 kind;
    u8 number;
    u8* body;     // record offset 16 in the file buffer
    u32 bodySize; // bytes of the record after its header
};

struct QsEffTexture : QsEffResource {
    i16 width, height;         // the texture's size
    i16 drawWidth, drawHeight; // the size handed to drawing
    f32 scale;
    char name[QsEffLayout::TextureNameSize + 1];
    std::shared_ptr<Ov::Graphics::Texture> texture; // null: no texture
};

struct QsEffPalette : QsEffResource {
    u8 form; // 0 16 colours, 1 256 colours, 255 none
    u8 count;
    const u8* palettes;
    void* attached;
};

struct QsEffSheet : QsEffResource {
    u16 frameCount;
    u8 textureCount;
    u8 paletteCount;
    i32 loopLength;
    const u8* frames; // 128 bytes each
    QsEffTexture** textures;
    QsEffPalette** palettes;
};

struct QsEffAnimation : QsEffResource {
    u16 frameCount;
    const u8* frames; // 16 bytes each
    u16 totalDuration;
    u16 first32Duration;
};

struct QsEffMesh : QsEffResource {
    u8 flags;
    u16 counts[8];       // c0-c7
    const u8* arrays[5]; // A-E
    u8 entries[QsEffLayout::MeshMaxEntries][20];
    const u16* cornerIndices[2];
    const u8* polygonTextures;
    const u8* textureNumbers;
    QsEffTexture** textures;
};

struct QsEffBank : QsEffResource {
    i32 bankId;
    i32 dataSize;
    const u8* data;
    i32 handle; // the loaded-bank id written at body offset 4; -1 none
    u8 inTable; // recorded in the file's sound-bank table
};

struct QsEffSoundBankEntry {
    i32 bankId;
    i32 handle;
};

struct QsEffResourceList {
    QsEffResource* head;
    QsEffResource* tail;
    u16 count;
    i32 soundBankCount;
    QsEffSoundBankEntry banks[64];
};

// The file context ------------------------------------------------------------------------------

enum QsEffFileFlags : u16 {
    QsEffFileInPlace = 0x8, // the context keeps the file buffer and frees it
    QsEffFileValid = 0x100, // the magic matched
};

struct QsEffFile {
    u16 listIndex; // 1 magic slot files, 2 the resident file
    u16 flags;
    u16 fileId;
    QsEffFile* next;
    QsEffFile* prev;
    QsEffFile* deferredNext;
    QsEffResourceList resources;
    i32 defCount;
    QsEffDef* defs[QsEffLayout::DefCount];
    u8** nodeDefs;    // 256
    u8** spawnerDefs; // 2048
    u8** elementDefs; // 1024
    u8* buffer;
    u64 bufferSize;
    u32 releasedAt; // the library frame in which the context was released
};

// The file that the loader and every look-up work on.
extern QsEffFile* g_qsCurrentFile;

// Interprets the whole record stream of `buffer` into the current file. The buffer stays
// writable, 8-aligned and alive as long as the file.
void QsEffLoadFile(u8* buffer, u64 size);

void QsEffReleaseAllDefs();
void QsEffReleaseDef(u32 index);
void QsEffReleaseSequenceCues(QsEffSequence& sequence);
// Every pointer to `resource` that the current file's definitions resolved at load goes back
// to null, as for a resource the file never had; called before a released resource is freed.
void QsEffForgetDefinitionReferences(const QsEffResource* resource);
// Teardown of the definition tables: clears them and frees the pointer arrays (the node
// table's is QsEffFreeNodeDefs).
void QsEffReleaseSpawnerTable();
void QsEffReleaseElementTable();
