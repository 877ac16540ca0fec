#pragma once
// Per-node holders of effect assets: texture animation state and models.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"

namespace ks::efx {

class AssetUnit {
public:
    virtual ~AssetUnit() = default;
};

class ModelUnit : public AssetUnit {
public:
    ~ModelUnit() override = default;
};

} // namespace ks::efx
