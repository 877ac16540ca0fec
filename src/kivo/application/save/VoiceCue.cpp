#include "kivo/application/save/VoiceCue.h"

#include <vector>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/SoundStream.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {

constexpr u32 VoiceCueRowSize = 10;

std::vector<VoiceCueRow>& CueRows() {
    static std::vector<VoiceCueRow> rows;
    return rows;
}

const void* g_cueSource = nullptr;

} // namespace

void RefreshVoiceCueTable() {
    i32 count = 0;
    const u8* source = Framework::CommonParamRows(0, VoiceCueRowSize, &count);
    if (source == g_cueSource) return;
    g_cueSource = source;
    std::vector<VoiceCueRow>& rows = CueRows();
    rows.clear();
    for (i32 i = 0; i < count; ++i) {
        const u8* at = source + u64(i) * VoiceCueRowSize;
        VoiceCueRow r;
        r.kind = at[0];
        for (int k = 0; k < 2; ++k) {
            r.cue[k] = ks::util::loadLE16(at + 2 + 2 * k);
            r.weight[k] = ks::util::loadLE16(at + 6 + 2 * k);
        }
        rows.push_back(r);
    }
    g_voiceCueTable.rows = rows.empty() ? nullptr : rows.data();
    g_voiceCueTable.count = u32(rows.size());
}

int PlayRandomVoiceCue(int kind, VoiceCueTable& table, int voiceSetting, void (*play)(int cue)) {
    if (kind == 0 || table.rows == nullptr) return -1;
    const int s = voiceSetting != 0 ? 1 : 0;
    u16 cues[VoiceCueGroupCapacity], weights[VoiceCueGroupCapacity];
    int n = 0;
    bool inGroup = false;
    for (u32 i = 0; i < table.count && n < VoiceCueGroupCapacity; ++i) {
        const VoiceCueRow& r = table.rows[i];
        if (!inGroup) {
            if (r.kind != kind) continue;
            inGroup = true;
        } else if (r.kind != 0) {
            break; // the next group
        }
        cues[n] = r.cue[s];
        weights[n] = r.weight[s];
        ++n;
    }
    if (n == 0) return -1;
    table.randomState = table.randomState * 214013u + 2531011u;
    u32 pick = table.randomState >> 16 & 0x7FFF;
    u16 sum = 0;
    for (int i = 0; i < n; ++i)
        sum = static_cast<u16>(sum + weights[i]);
    if (sum != 0) pick %= sum;
    u16 running = 0;
    for (int i = 0; i < n; ++i) {
        running = static_cast<u16>(running + weights[i]);
        if (running > pick) {
            if (play != nullptr) play(cues[i]);
            return cues[i];
        }
    }
    return -1;
}

void PlayRandomVoiceCue(int kind) {
    RefreshVoiceCueTable();
    const int setting =
        g_systemSaveData != nullptr ? g_systemSaveData->options.bytes[SYSTEM_OPTION_DATA::VoiceSetting] : 0;
    (void)PlayRandomVoiceCue(kind, g_voiceCueTable, setting,
                             [](int cue) { Framework::PlayStreamSound(1, cue, 0, true); });
}

} // namespace Kivo::Application
