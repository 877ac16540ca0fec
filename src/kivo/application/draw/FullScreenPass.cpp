#include "kivo/application/draw/FullScreenPass.h"

#include "kivo/application/texture/MenuDynamicTexture.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Platform {

void DrawFullScreenPass(Ov::Graphics::CommandContext& context, const ScreenBuffer& target,
                        const Kivo::Application::MenuDynamicTexture& texture) {
    static constexpr f32 Zero[4] = {};
    context.SetResource(target.target);
    texture.BindTexture(context);
    context.SetStateFlag(1, false);
    context.SetStateFlag(2, false);
    context.SetStateFlag(0x80, true);
    context.SetStateFlag(8, true);
    context.SetStateFlag(0x10, false);
    context.SetTexture(4, Zero, Zero);
    context.SetState13(0, 0);
    context.SetColor(0xFFFFFFFFu);
    context.AddQuad(0, 0.0f, 0.0f, 0.0f, 480.0f, 270.0f, 0.0f, 0.0f, static_cast<f32>(texture.GetWidth()),
                    static_cast<f32>(texture.GetHeight()));
}

} // namespace Kivo::Platform
