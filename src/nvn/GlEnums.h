#pragma once
// The OpenGL values the replay sets for the layer's compare functions, stencil operations and
// blend factors and equations.
#include "nvn/Types.h"

namespace nvn::detail {

u32 glCompare(CompareFunc f);
u32 glStencilOp(StencilOp op);
u32 glEquation(BlendEquation e);
u32 glBlendFactor(BlendFunc f);

} // namespace nvn::detail
