#pragma once
// Per-node holders of effect assets: texture animation state (TextureUnit.h) and models
// (ModelUnit.h).
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"

namespace ks::efx {

class AssetUnit {
public:
    virtual ~AssetUnit() = default;
};

} // namespace ks::efx
