#pragma once
// Windows that keep pointers to sibling windows in the layer trees: a tree being taken down may
// already have deleted such a sibling (it is unlinked before it is deleted), so only one still
// held by a layer tree, or never put in one, may be closed through the pointer.
namespace Kivo::Framework {
class MenuWindow;
}

namespace Kivo::Application::Title {

bool HeldByMenuTree(const Framework::MenuWindow* window);

} // namespace Kivo::Application::Title
