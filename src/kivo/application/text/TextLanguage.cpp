#include "kivo/application/text/TextLanguage.h"

namespace Kivo::Application {

namespace {
int g_language = 0;
}

int GetLanguage() { return g_language; }
void SetLanguage(int language) { g_language = language; }
int GetPlatformVariant() { return 1; }

} // namespace Kivo::Application
