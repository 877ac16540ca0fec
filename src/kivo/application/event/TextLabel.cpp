#include "kivo/application/event/TextLabel.h"

#include <cstring>
#include <string>

#include "kivo/framework/SoundData.h"
#include "kivo/framework/SoundManager.h"

namespace Kivo::Application {

namespace {

using Framework::SoundManager;

// Whether the last occurrence of `suffix` starts exactly where the label would end with it.
bool EndsWith(const std::string& s, const char* suffix) {
    const std::size_t at = s.rfind(suffix);
    return at != std::string::npos && at + std::strlen(suffix) == s.size();
}

const Framework::SoundVoiceRecord* Find(const std::string& key, int map) {
    const SoundManager* m = Framework::g_soundManager;
    if (m == nullptr || key.empty()) return nullptr;
    const auto& voices = m->voiceMaps[map];
    const auto found = voices.find(key);
    return found != voices.end() ? found->second : nullptr;
}

u16 CueOf(const Framework::SoundVoiceRecord* r) {
    return r != nullptr ? static_cast<u16>(r->cue) : 0;
}

} // namespace

u16 ParseTextLabel(const char* label, u8 variant) {
    if (label == nullptr || label[0] == '\0') return 0;
    const bool alternate = variant == 0 ? false : variant == 1 ? true : Framework::GetSoundVoiceSetting() != 0;
    const int map = alternate ? SoundManager::ParamVoice2 : SoundManager::ParamVoice1;
    const std::string s(label);

    // Scenario lines: C4SUB scenes share the C4 voices.
    if (s.find("SCENARIO") != std::string::npos && EndsWith(s, "_TEXT")) {
        std::string t = s;
        const std::size_t sub = t.find("C4SUB");
        if (sub != std::string::npos) t.replace(sub, 5, "C4");
        const std::size_t from = t.find("SCENARIO");
        const std::size_t to = t.rfind("_TEXT");
        if (from != std::string::npos && to != std::string::npos && to >= from)
            if (const auto* r = Find(t.substr(from, to - from), map)) return CueOf(r);
    }
    {
        const char* open = "D_DIALOGUE_";
        const std::size_t from = s.find(open);
        if (from != std::string::npos && EndsWith(s, "_DIALOGUE")) {
            const std::size_t start = from + std::strlen(open);
            const std::size_t to = s.rfind("_DIALOGUE");
            if (to >= start)
                if (const auto* r = Find(s.substr(start, to - start), map)) return CueOf(r);
        }
    }
    {
        const std::size_t from = s.find("SPEECH_");
        if (from != std::string::npos)
            if (const auto* r = Find(s.substr(from + 7, 13), map)) return CueOf(r);
    }
    // These dialogues follow the voice setting whatever the caller asked for.
    for (const char* prefix : {"DLG_GUESTMENU", "DLG_ITEMEQUIPNG", "DLG_DISMISS", "DLG_REVOLT", "SYSTEM_DIALOGUE"})
        if (const auto* r = Framework::FindVoiceEntry(label, prefix)) return CueOf(r);
    return CueOf(Find(s, map));
}

} // namespace Kivo::Application
