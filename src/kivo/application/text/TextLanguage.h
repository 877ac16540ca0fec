#pragma once
// The current text language (0 ja, 1 en, 2 fr, 3 de, 4 es, 5 zh-cn, 6 zh-tw, 7 ko) and the
// platform variant of the build.
namespace Kivo::Application {

int GetLanguage();
void SetLanguage(int language);

// 1 in this system: selects the first replacement column of the text alias table.
int GetPlatformVariant();

} // namespace Kivo::Application
