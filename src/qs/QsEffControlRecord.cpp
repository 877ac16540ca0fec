// Control records: rows of a type byte and a fixed payload (type 17 carries its own length) that
// set draw parameters, library state and the context instance, or release effects.
#include <cstring>

#include "ks/util/LittleEndian.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffLayout.h"

namespace {

// Sizes of types 0-28, the type byte included; 17 is 2 + n.
constexpr u8 RowSize[29] = {2, 2, 2, 3, 14, 50, 1, 1, 2, 2, 1, 1, 9, 2, 1,
                            1, 1, 2, 1, 2, 2, 2, 1, 2, 1, 1, 8, 1, 2};

void ClearAccumulators() {
    QsEffDrawParamBlock& b = g_qsDrawParams;
    b.accumulators[0] = b.accumulators[1] = b.accumulators[2] = 0.0f;
    b.accumulatorWord = 0;
}

// Runs fn with the instance and its file current, then puts the current pointers back.
template <typename Fn> void OnInstance(QsEffInstance* i, Fn fn) {
    const QsEffCurrent saved = QsEffSaveCurrent();
    QsEffMakeCurrent(i);
    fn();
    QsEffRestoreCurrent(saved);
}

// The instance starts over with its definition `entry`.
void RestartWithEntry(QsEffInstance* i) {
    OnInstance(i, [i] { QsEffRestartDef(i->entry); });
}

i8 SignedNibble(u8 v) {
    return static_cast<i8>(static_cast<i8>(v << 4) >> 4);
}

// Releases every active magic slot and frees the magic files, but never the file being
// loaded: its records are still being read.
void ReleaseMagicAndFiles() {
    const QsEffFile* loading = g_qsCurrentFile;
    for (int pass = 0; pass < 2; ++pass)
        for (QsEffMagicSlot* s = g_qsMagic.activeHead; s != nullptr;) {
            QsEffMagicSlot* next = s->next;
            if (s->file != loading || loading == nullptr) (void)QsEffReleaseSlot(s->handle);
            s = next;
        }
    QsEffReleaseGroup(1);
    for (QsEffFile* f = g_qsLibrary.fileLists[1]; f != nullptr;) {
        QsEffFile* next = f->next;
        if (f != loading) QsEffFreeFile(f);
        f = next;
    }
    QsEffReleaseGroup(1);
}

void InstanceDrawSettings(QsEffInstance* i, const u8* r) {
    QsEffDrawParamBlock& b = g_qsDrawParams;
    std::memcpy(b.passThrough5, r + 4, 4);
    b.flagByte = static_cast<u8>((b.flagByte & 3) | ((r[49] & 0x3f) << 2));
    if (i == nullptr) return;
    i->frameSkip = r[2];
    i->flags = static_cast<u8>((i->flags & ~1u) | (r[3] & 1));
    i->drawOrder = r[8];
    QsEffDrawParams& p = i->drawParams;
    const f32 s = ks::util::loadLEF32(r + 9);
    // Exactly 100 per cent keeps the factors at exactly 1.
    const f32 factor = s == 100.0f ? 1.0f : s * 0.01f;
    p.scale[0] = p.scale[1] = p.scale[2] = factor;
    for (int k = 0; k < 4; ++k) {
        p.rotation[k] = ks::util::loadLEF32(r + 13 + 4 * k) * 0.017453292f;
        p.scalePairs[k] = ks::util::loadLEF32(r + 29 + 4 * k) * 0.01f;
        p.tint[k] = r[45 + k];
    }
}

} // namespace

u64 QsEffControlRecord(const u8* r, u64 length) {
    if (r == nullptr || length == 0) return 0;
    const i8 type = static_cast<i8>(r[0]);
    if (type < 0 || type > 28) return 1;
    u64 size = RowSize[type];
    if (type == 17) {
        if (length < 2) return length;
        const i8 n = static_cast<i8>(r[1]);
        if (n < 0) return length;
        size = 2u + static_cast<u64>(n);
    }
    if (size > length) return length;

    QsEffDrawParamBlock& b = g_qsDrawParams;
    QsEffLibraryState& lib = g_qsLibrary;
    QsEffInstance* const i = b.contextInstance;
    switch (type) {
    case 0:
        b.byteA = r[1];
        if (r[1] != 0) {
            b.byteA2 = 1;
        } else {
            if (i != nullptr) RestartWithEntry(i);
            lib.drawMaskOverride = 15;
            b.byteB &= 0xf0;
        }
        break;
    case 1: {
        const i8 v = static_cast<i8>(r[1]);
        if (v != SignedNibble(b.byteB & 15)) {
            b.byteB = static_cast<u8>((b.byteB & 0xf0) | (v & 15));
            if ((v & 15) != 0 && i != nullptr) {
                RestartWithEntry(i);
                QsEffReleaseListByFile(b.contextFile);
            }
        }
        lib.drawStateBytes[1] = 0;
        break;
    }
    case 2:
        if (i == nullptr) break;
        if (i->phase == QsPhaseStarting) {
            if (r[1] != 1) {
                OnInstance(i, [] { QsEffStartFirstDef(); });
                i->phase = QsPhaseStopped;
            }
        } else if (i->phase == QsPhaseEnding) {
            if (r[1] == 1) i->phase = QsPhaseStarting;
        } else {
            i->phase = r[1];
        }
        i->skipCounter = 0;
        break;
    case 3:
        ClearAccumulators();
        if (i == nullptr) break;
        i->stateFlags &= static_cast<u16>(~0x200u);
        OnInstance(i, [i] {
            QsEffSignalInstanceEnd(i);
            // A definition index past the table releases spawners, nodes and runs and starts none.
            QsEffRestartDef(QsEffLayout::DefCount);
        });
        i->entry = ks::util::loadLE16(r + 1);
        i->phase = QsPhaseStarting;
        i->targetHitMask = 0;
        i->skipCounter = 0;
        break;
    case 4:
        std::memcpy(b.passThrough4, r + 1, sizeof b.passThrough4);
        break;
    case 5:
        InstanceDrawSettings(i, r);
        break;
    case 8:
        b.byteC = r[1];
        break;
    case 9:
        b.byteD = r[1];
        break;
    case 10:
        ClearAccumulators();
        if (i == nullptr) break;
        i->phase = QsPhaseRestartPaused;
        OnInstance(i, [] { QsEffReleaseAllDefRuns(); });
        i->skipCounter = 0;
        break;
    case 11:
        if (i != nullptr) i->phase = QsPhaseSingleStep;
        break;
    case 12:
        lib.drawMaskOverride =
            static_cast<u16>((r[1] != 0 ? 1 : 0) | (r[2] != 0 ? 2 : 0) | (r[3] != 0 ? 4 : 0) | (r[4] != 0 ? 8 : 0));
        break;
    case 13:
        if (i != nullptr) (void)QsEffPlayEntry(i, static_cast<i8>(r[1]));
        break;
    case 17: {
        const u64 n = size - 2;
        if (n < sizeof b.text) {
            std::memcpy(b.text, r + 2, n);
            b.text[n] = '\0';
        } else {
            b.text[0] = '\0';
        }
        break;
    }
    case 19:
        if (r[1] == 0 || r[1] == 5)
            ReleaseMagicAndFiles();
        else if (r[1] == 3)
            QsEffReleaseAllList();
        break;
    case 23: {
        const i8 v = static_cast<i8>(r[1]);
        if (v == SignedNibble(b.byteB >> 4)) break;
        b.byteB = static_cast<u8>((b.byteB & 0x0f) | ((v & 15) << 4));
        if (i == nullptr) break;
        RestartWithEntry(i);
        QsEffReleaseListByFile(b.contextFile);
        break;
    }
    case 25:
        if (lib.offsetElement != nullptr && lib.drawStateBytes[0] == 1) lib.offsetElement = nullptr;
        break;
    case 26:
        std::memcpy(b.passThrough26, r + 1, sizeof b.passThrough26);
        break;
    case 27:
        b.accumulatorWord = 0;
        break;
    case 28:
        b.repeatLimit = static_cast<i8>(r[1]);
        break;
    default: // 6, 7, 14-16, 18, 20-22, 24: nothing
        break;
    }
    return size;
}
