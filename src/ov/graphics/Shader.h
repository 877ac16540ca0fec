#pragma once
// A shader as the game holds it: the back-end's named shaders are shared through this base.

namespace Ov::Graphics {

class Shader {
public:
    virtual ~Shader() = default;
};

} // namespace Ov::Graphics
