#include "kivo/application/title/MenuTreeCheck.h"

#include "kivo/framework/MenuLayer.h"

namespace Kivo::Application::Title {

namespace {

bool Holds(const Framework::MenuWindow* tree, const Framework::MenuWindow* w) {
    for (const Framework::MenuWindow* c = tree->firstChild; c != nullptr; c = c->nextSibling)
        if (c == w || Holds(c, w)) return true;
    return false;
}

} // namespace

bool HeldByMenuTree(const Framework::MenuWindow* window) {
    if (window == nullptr) return false;
    for (int layer = 0; layer < 4; ++layer) {
        const Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(layer);
        if (root != nullptr && root->root != nullptr && Holds(root->root, window)) return true;
    }
    return false;
}

} // namespace Kivo::Application::Title
