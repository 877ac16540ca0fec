#include "ks/gfx/Sampler.h"

#include "ks/gfx/RenderDev.h"

namespace ks::gfx {

nvn::MinFilter toNvnMinFilter(u8 engine) {
    switch (engine) {
    case 0:
        return nvn::MinFilter::Nearest;
    case 1:
        return nvn::MinFilter::Linear;
    case 2:
        return nvn::MinFilter::NearestMipmapNearest;
    case 3:
        return nvn::MinFilter::NearestMipmapLinear;
    case 4:
        return nvn::MinFilter::LinearMipmapNearest;
    default:
        return nvn::MinFilter::LinearMipmapLinear;
    }
}

nvn::WrapMode toNvnWrapMode(u8 engine) {
    switch (engine) {
    case 0:
        return nvn::WrapMode::ClampToEdge;
    case 1:
        return nvn::WrapMode::Repeat;
    case 2:
        return nvn::WrapMode::MirroredRepeat;
    case 3:
        return nvn::WrapMode::MirrorClampToEdge;
    default:
        return nvn::WrapMode::ClampToBorder;
    }
}

Sampler::Sampler(const SamplerDesc& desc) : description(desc) {
    RenderDev& device = RenderDev::getInstance();
    if (!device.isReady()) return;
    nvn::SamplerBuilder b;
    b.setDefaults();
    b.setDevice(&device.getNvnDevice());
    b.setMinMagFilter(toNvnMinFilter(desc.minFilter),
                      desc.magFilter == 0 ? nvn::MagFilter::Nearest : nvn::MagFilter::Linear);
    b.setWrapMode(toNvnWrapMode(desc.wrap[0]), toNvnWrapMode(desc.wrap[1]), toNvnWrapMode(desc.wrap[2]));
    b.setLodBias(desc.lodBias);
    b.setMaxAnisotropy(desc.maxAnisotropy < 1 ? 1.0f
                                              : static_cast<f32>(desc.maxAnisotropy > 16 ? 16 : desc.maxAnisotropy));
    // Border bytes pick a component value: 0 black, anything else full.
    const f32 border[4] = {desc.border[0] ? 1.0f : 0.0f, desc.border[1] ? 1.0f : 0.0f, desc.border[2] ? 1.0f : 0.0f,
                           desc.border[3] ? 1.0f : 0.0f};
    b.setBorderColor(border);
    nvnSampler.initialize(b);
}

} // namespace ks::gfx
