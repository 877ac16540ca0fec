#include "kivo/framework/MenuLayoutInstance.h"

#include <cstdio>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

ks::lyt::InstanceHandle CreateLayoutInstance(const LayoutInstanceDesc& d, ks::lyt::Instance** out) {
    if (out != nullptr) *out = nullptr;
    ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance();
    if (manager == nullptr || d.data == nullptr || d.size == 0) return {-1, 0};
    ks::lyt::InstanceDesc desc;
    desc.data = d.data;
    desc.size = d.size;
    desc.textureCount = d.textureCount < ks::lyt::InstanceDesc::MaxTextures ? d.textureCount : 0;
    for (u32 i = 0; i < desc.textureCount; ++i)
        desc.textures[i] = d.textures[i];
    char name[32];
    std::snprintf(name, sizeof name, "menu layout %d", d.layoutId);
    desc.archiveName = name;
    ks::lyt::Instance* instance = nullptr;
    // A failed registration deletes the instance there.
    const ks::lyt::InstanceHandle handle = ks::lyt::Instance::createRegistered(desc, d.variant, &instance);
    if (handle.slot < 0 || instance == nullptr) return {-1, 0};
    if (instance->getRootPane() == nullptr) {
        manager->releaseInstance(handle);
        return {-1, 0};
    }
    if (out != nullptr) *out = instance;
    return handle;
}

void ClearLayoutInstances() {
    if (ks::lyt::InstanceManager* manager = ks::lyt::InstanceManager::getInstance()) manager->clearAll();
}

const char* LayoutPackageName(i32 layoutId) {
    return g_menuResourceManager != nullptr ? g_menuResourceManager->GetLayoutName(layoutId) : "none";
}

bool MenuObject::BuildDrawObjects(ks::lyt::Instance* instance, i32 layoutId, MenuWindowWrap* window) {
    ks::lyt::RootPane* root = instance != nullptr ? instance->getRootPane() : nullptr;
    if (root == nullptr || window == nullptr) return false;
    const char* package = LayoutPackageName(layoutId);
    const bool complete = BuildDrawObjectsFromPanes(window, root, package);
    MenuDrawObjectList* list = window->drawObjects;
    if (list == nullptr || list->root != root) return false;
    // A root built with its input off keeps its first child's off too. The input switch is the
    // panes' hidden byte here, so a root with input on leaves its children as the layout has
    // them: switching a hidden first child on would show it.
    if (root->getParam()->getData().hidden != 0) {
        ks::lyt::SetPaneInputEnable(*root, false);
        if (ks::lyt::PaneBase* first = root->getFirstChild()) ks::lyt::SetPaneInputEnable(*first, false);
    }
    list->layoutId = layoutId;
    return complete;
}

} // namespace Kivo::Framework
