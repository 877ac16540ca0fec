#include "kivo/framework/MenuFocusOwner.h"

namespace Kivo::Framework {

namespace {
MenuFocusOwner* g_focusObject = nullptr;
} // namespace

bool MenuFocusOwner::Release(const void* window) {
    if (window != nullptr && window != owner) return false;
    if (!IsIdle()) return false;
    released = 1;
    owner = nullptr;
    return true;
}

MenuFocusOwner* GetMenuFocusObject() {
    return g_focusObject;
}

void SetMenuFocusObject(MenuFocusOwner* object) {
    g_focusObject = object;
}

void* GetMenuFocusOwner() {
    return g_focusObject != nullptr ? g_focusObject->owner : nullptr;
}

bool IsMenuFocusOwner(const void* window) {
    return g_focusObject != nullptr && window != nullptr && g_focusObject->owner == window;
}

bool ReleaseMenuFocusOwner(const void* window) {
    return g_focusObject != nullptr && g_focusObject->Release(window);
}

} // namespace Kivo::Framework
