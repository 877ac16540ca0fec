#include "ov/platform/PlatformManager.h"

#include <cstring>

#include "ks/system/System.h"
#include "nn/oe/ApplicationServices.h"

namespace Ov::Platform {

Kesto::KestoPlatformManager* g_platformManager = nullptr;

namespace Kesto {

int LanguageIndexFromCode(const char* code) {
    struct Entry {
        const char* code;
        int index;
    };
    static const Entry table[] = {{"ja", 0},       {"fr", 2},     {"es", 3},       {"de", 6}, {"zh-CN", 10},
                                  {"zh-Hans", 10}, {"zh-TW", 11}, {"zh-Hant", 11}, {"ko", 13}};
    if (code == nullptr) return 1;
    for (const Entry& e : table)
        if (std::strcmp(code, e.code) == 0) return e.index;
    return 1;
}

int KestoPlatformManagerBase::GetLanguageIndex() {
    nn::oe::LanguageCode language = nn::oe::GetDesiredLanguage();
    char code[sizeof language.string + 1] = {};
    std::memcpy(code, language.string, sizeof language.string);
    return LanguageIndexFromCode(code);
}

bool KestoPlatformManagerBase::IsConsoleMode() {
    ks::system::System* system = ks::system::System::peekInstance();
    return system != nullptr && system->operationMode == 1;
}

bool KestoPlatformManagerBase::IsHandheldMode() {
    ks::system::System* system = ks::system::System::peekInstance();
    return system != nullptr && system->operationMode == 0;
}

KestoPlatformManager::KestoPlatformManager() {
    g_platformManager = this;
}

KestoPlatformManager::~KestoPlatformManager() {
    if (g_platformManager == this) g_platformManager = nullptr;
}

} // namespace Kesto
} // namespace Ov::Platform
