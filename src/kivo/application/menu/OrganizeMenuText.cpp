#include "kivo/application/menu/OrganizeMenuText.h"

#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/platform/FormatText.h"

namespace Kivo::Application {

namespace {

constexpr int FormattedBytes = 512;
constexpr u32 HelpKind = 2;
constexpr u8 HelpOption = 255;

} // namespace

const char* ShowMenuTextHelp(i32 id, const char* argument) {
    // The help line keeps the text it is given: a formatted one lives here until the next.
    static char formatted[FormattedBytes];
    const char* text = GetMenuText(id, 0);
    if (text != nullptr && *text == '\0') text = nullptr;
    if (text != nullptr && argument != nullptr) {
        Platform::FormatText(formatted, FormattedBytes, text, argument);
        text = formatted;
    }
    if (text == nullptr) {
        (void)Framework::ReleaseMenuFocusOwner(nullptr);
        return nullptr;
    }
    MenuHelp::SetHelp(nullptr, HelpKind, text, HelpOption, true);
    return text;
}

} // namespace Kivo::Application
