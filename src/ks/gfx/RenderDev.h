#pragma once
// The render device: the display the program draws to. Only its display size is kept here;
// the rest of the device comes with the graphics core.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/gfx/ShaderDb.h"

namespace ks::gfx {

class RenderDev : public ks::fnd::Singleton<RenderDev> {
public:
    static constexpr u32 DefaultDisplayWidth = 1280;
    static constexpr u32 DefaultDisplayHeight = 720;

    struct Display {
        u32 width = DefaultDisplayWidth;
        u32 height = DefaultDisplayHeight;
        u32 getWidth() const { return width; }
        u32 getHeight() const { return height; }
    };

    const Display& getDisplay() const { return display; }
    // The host's window layer reports a new size here.
    void setDisplaySize(u32 width, u32 height) {
        display.width = width;
        display.height = height;
    }

    // Advanced once a frame by the graphics-system module.
    ShaderClock& getShaderClock() { return shaderClock; }
    const ShaderClock& getShaderClock() const { return shaderClock; }

private:
    friend class ks::fnd::Singleton<RenderDev>;
    RenderDev() = default;
    ~RenderDev() = default;

    Display display;
    ShaderClock shaderClock;
};

} // namespace ks::gfx
