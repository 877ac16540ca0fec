#pragma once
// A window's layout instance: made and registered with the layout module, given one draw object
// per pane, and all of them dropped when the menus are reset.
#include "common/Types.h"
#include "ks/lyt/Instance.h"

namespace Kivo::Framework {

class MenuWindowWrap;

// What a window's layout instance is built from: the layout's id, its archive, the texture
// slots it shares and the root child it keeps (-1: all).
struct LayoutInstanceDesc {
    i32 layoutId = -1;
    const void* data = nullptr;
    u32 size = 0;
    u32 textureCount = 0;
    ks::lyt::TextureSource textures[ks::lyt::InstanceDesc::MaxTextures] = {};
    i32 variant = 0;
};

// The registered instance's handle; slot -1 when it could not be made or registered (the instance
// is gone then) or when its layout built no root pane.
ks::lyt::InstanceHandle CreateLayoutInstance(const LayoutInstanceDesc& desc, ks::lyt::Instance** out = nullptr);

// Every instance of the layout module loses its pane tree and the table is emptied.
void ClearLayoutInstances();

// The layout package that holds layout `layoutId`: its name in the menu resources' package table,
// "none" when the table has no entry for it.
const char* LayoutPackageName(i32 layoutId);

namespace MenuObject {
// One draw object per pane of the instance for `window`, each named with the layout's package;
// the root's input follows its input-off byte. False when memory ran out part way.
bool BuildDrawObjects(ks::lyt::Instance* instance, i32 layoutId, MenuWindowWrap* window);
} // namespace MenuObject

} // namespace Kivo::Framework
