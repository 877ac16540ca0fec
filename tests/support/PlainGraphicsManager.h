#pragma once
// A graphics manager with nothing behind it: enough for the textures the game makes over its own
// pixels, which need no back-end.
#include "ov/graphics/GraphicsManager.h"

namespace kivo::test {

class PlainGraphicsManager final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
};

} // namespace kivo::test
