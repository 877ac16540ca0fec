// Arbitrary bytes as a stream of effect control rows, run back to back on a context instance of
// an empty magic file, then once more with no context instance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ks/memory/MemoryArea.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffSound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetupMemoryAreas();
    QsEffInitTables();
    QsEffSoundInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QsEffFile* f = QsEffNewFile(1);
    if (f == nullptr) return 0;
    QsEffInstance* i = QsEffNewInstance(f, 1, 0);
    // As while the loader reads the file's records.
    g_qsCurrentFile = f;
    g_qsDrawParams = {};
    g_qsDrawParams.contextInstance = i;
    g_qsDrawParams.contextFile = f;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t at = 0; at < size;) {
            const u64 n = QsEffControlRecord(data + at, size - at);
            if (n == 0 || n > size - at) std::abort();
            at += n;
        }
        g_qsDrawParams.contextInstance = nullptr;
        g_qsDrawParams.contextFile = nullptr;
    }
    if (i != nullptr) {
        QsEffUnlinkInstance(i);
        QsEffDestroyInstance(i, true);
    }
    QsEffFreeAll();
    g_qsDrawParams = {};
    return 0;
}
