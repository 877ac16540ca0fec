#include "nvn/Texture.h"

#include <algorithm>

#include "nvn/GlContext.h"

namespace nvn {

using detail::gl;

namespace {

// S3TC is an extension on every desktop driver; its values are fixed.
constexpr u32 kDxt1 = 0x83F1, kDxt3 = 0x83F2, kDxt5 = 0x83F3;
constexpr u32 kDxt1Srgb = 0x8C4D, kDxt3Srgb = 0x8C4E, kDxt5Srgb = 0x8C4F;

GLenum glTarget(TextureTarget t) {
    switch (t) {
    case TextureTarget::Target1D:
        return GL_TEXTURE_1D;
    case TextureTarget::Target2D:
        return GL_TEXTURE_2D;
    case TextureTarget::Target3D:
        return GL_TEXTURE_3D;
    case TextureTarget::Target1DArray:
        return GL_TEXTURE_1D_ARRAY;
    case TextureTarget::Target2DArray:
        return GL_TEXTURE_2D_ARRAY;
    case TextureTarget::Target2DMultisample:
        return GL_TEXTURE_2D_MULTISAMPLE;
    case TextureTarget::TargetCubemap:
        return GL_TEXTURE_CUBE_MAP;
    }
    return GL_TEXTURE_2D;
}

GLenum glWrap(WrapMode w) {
    switch (w) {
    case WrapMode::Clamp:
    case WrapMode::ClampToEdge:
        return GL_CLAMP_TO_EDGE;
    case WrapMode::Repeat:
        return GL_REPEAT;
    case WrapMode::MirrorClampToEdge:
        return GL_MIRROR_CLAMP_TO_EDGE;
    case WrapMode::MirroredRepeat:
        return GL_MIRRORED_REPEAT;
    case WrapMode::ClampToBorder:
        return GL_CLAMP_TO_BORDER;
    }
    return GL_REPEAT;
}

GLenum glMinFilter(MinFilter f) {
    switch (f) {
    case MinFilter::Nearest:
        return GL_NEAREST;
    case MinFilter::Linear:
        return GL_LINEAR;
    case MinFilter::NearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case MinFilter::LinearMipmapNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case MinFilter::NearestMipmapLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case MinFilter::LinearMipmapLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

GLenum glCompare(CompareFunc f) {
    return GL_NEVER + (static_cast<u32>(f) - 1);
}

} // namespace

namespace detail {

bool toGlFormat(Format f, GlFormat* out) {
    switch (f) {
    case Format::R8:
        *out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false};
        return true;
    case Format::R32F:
        *out = {GL_R32F, GL_RED, GL_FLOAT, false};
        return true;
    case Format::RG8:
        *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false};
        return true;
    case Format::RG16F:
        *out = {GL_RG16F, GL_RG, GL_HALF_FLOAT, false};
        return true;
    case Format::RG16UI:
        *out = {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, false};
        return true;
    case Format::RGBA8:
        *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
        return true;
    case Format::RGBA8_SRGB:
        *out = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
        return true;
    case Format::RGBA4:
        *out = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false};
        return true;
    case Format::RGB5A1:
        *out = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false};
        return true;
    case Format::RGB565:
        *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
        return true;
    case Format::RGBA16F:
        *out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false};
        return true;
    case Format::RGBA32F:
        *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
        return true;
    case Format::Depth24Stencil8:
        *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false};
        return true;
    case Format::Depth32F:
        *out = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false};
        return true;
    case Format::BC1:
        *out = {kDxt1, 0, 0, true};
        return true;
    case Format::BC2:
        *out = {kDxt3, 0, 0, true};
        return true;
    case Format::BC3:
        *out = {kDxt5, 0, 0, true};
        return true;
    case Format::BC1_SRGB:
        *out = {kDxt1Srgb, 0, 0, true};
        return true;
    case Format::BC2_SRGB:
        *out = {kDxt3Srgb, 0, 0, true};
        return true;
    case Format::BC3_SRGB:
        *out = {kDxt5Srgb, 0, 0, true};
        return true;
    case Format::BC4:
        *out = {GL_COMPRESSED_RED_RGTC1, 0, 0, true};
        return true;
    case Format::BC5:
        *out = {GL_COMPRESSED_RG_RGTC2, 0, 0, true};
        return true;
    case Format::BC7:
        *out = {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, true};
        return true;
    case Format::BC7_SRGB:
        *out = {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, true};
        return true;
    case Format::BC6H:
        *out = {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, true};
        return true;
    default:
        return false;
    }
}

} // namespace detail

u32 getFormatBitsPerTexel(Format f) {
    switch (f) {
    case Format::R8:
        return 8;
    case Format::RG8:
    case Format::RGBA4:
    case Format::RGB5A1:
    case Format::RGB565:
        return 16;
    case Format::R32F:
    case Format::RG16F:
    case Format::RG16UI:
    case Format::RGBA8:
    case Format::RGBA8_SRGB:
    case Format::Depth24Stencil8:
    case Format::Depth32F:
        return 32;
    case Format::RGBA16F:
        return 64;
    case Format::RGBA32F:
        return 128;
    case Format::BC1:
    case Format::BC1_SRGB:
    case Format::BC4:
        return 4;
    case Format::BC2:
    case Format::BC3:
    case Format::BC2_SRGB:
    case Format::BC3_SRGB:
    case Format::BC5:
    case Format::BC6H:
    case Format::BC7:
    case Format::BC7_SRGB:
        return 8;
    default:
        return 0;
    }
}

bool isBlockFormat(Format f) {
    detail::GlFormat g{};
    return detail::toGlFormat(f, &g) && g.compressed;
}

bool isDepthFormat(Format f) {
    return f == Format::Depth24Stencil8 || f == Format::Depth32F;
}

u64 TextureBuilder::getStorageSize() const {
    const u64 bits = getFormatBitsPerTexel(format);
    const bool block = isBlockFormat(format);
    u64 total = 0;
    u32 w = width, h = height, d = depth;
    const u32 layers = target == TextureTarget::TargetCubemap ? 6u : 1u;
    for (u32 level = 0; level < std::max(levels, 1u); ++level) {
        const u64 tw = block ? (w + 3) / 4 * 4 : w;
        const u64 th = block ? (h + 3) / 4 * 4 : h;
        total += tw * th * d * layers * bits / 8;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
        if (target == TextureTarget::Target3D) d = std::max(d / 2, 1u);
    }
    return (total + 511) & ~u64{511};
}

Texture::~Texture() {
    finalize();
}

bool Texture::initialize(const TextureBuilder& builder) {
    finalize();
    detail::GlFormat f{};
    if (!detail::hasContext() || !detail::toGlFormat(builder.format, &f)) return false;
    if (builder.width == 0 || builder.height == 0 || builder.depth == 0) return false;
    detail::clearErrors();
    const GLenum t = glTarget(builder.target);
    GLuint n = 0;
    gl.CreateTextures(t, 1, &n);
    const GLsizei levelCount = static_cast<GLsizei>(std::max(builder.levels, 1u));
    switch (builder.target) {
    case TextureTarget::Target3D:
    case TextureTarget::Target2DArray:
        gl.TextureStorage3D(n, levelCount, f.internalFormat, static_cast<GLsizei>(builder.width),
                            static_cast<GLsizei>(builder.height), static_cast<GLsizei>(builder.depth));
        break;
    case TextureTarget::Target2DMultisample:
        gl.TextureStorage2DMultisample(n, static_cast<GLsizei>(std::max(builder.samples, 1u)), f.internalFormat,
                                       static_cast<GLsizei>(builder.width), static_cast<GLsizei>(builder.height),
                                       GL_TRUE);
        break;
    default:
        gl.TextureStorage2D(n, levelCount, f.internalFormat, static_cast<GLsizei>(builder.width),
                            static_cast<GLsizei>(builder.height));
        break;
    }
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteTextures(1, &n);
        return false;
    }
    name = n;
    flags = builder.flags;
    target = builder.target;
    format = builder.format;
    width = builder.width;
    height = builder.height;
    depth = builder.depth;
    levels = static_cast<u32>(levelCount);
    return true;
}

void Texture::finalize() {
    if (name != 0 && detail::hasContext()) gl.DeleteTextures(1, &name);
    name = 0;
    flags = 0;
    format = Format::None;
    width = height = depth = levels = 0;
}

bool Texture::writeTexelsStrided(u32 level, u32 x, u32 y, u32 z, u32 w, u32 h, u32 d, const void* data, u64 rowStride) {
    detail::GlFormat f{};
    if (name == 0 || data == nullptr || level >= levels || !detail::toGlFormat(format, &f)) return false;
    detail::clearErrors();
    // Cube faces and array layers are slices of a third dimension.
    const bool layered = target == TextureTarget::Target3D || target == TextureTarget::Target2DArray ||
                         target == TextureTarget::TargetCubemap;
    if (f.compressed) {
        const u64 slice = static_cast<u64>((w + 3) / 4) * ((h + 3) / 4) * getFormatBitsPerTexel(format) * 2;
        if (layered)
            gl.CompressedTextureSubImage3D(name, static_cast<GLint>(level), static_cast<GLint>(x),
                                           static_cast<GLint>(y), static_cast<GLint>(z), static_cast<GLsizei>(w),
                                           static_cast<GLsizei>(h), static_cast<GLsizei>(d), f.internalFormat,
                                           static_cast<GLsizei>(slice * d), data);
        else if (target == TextureTarget::Target2D)
            gl.CompressedTextureSubImage2D(name, static_cast<GLint>(level), static_cast<GLint>(x),
                                           static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                                           f.internalFormat, static_cast<GLsizei>(slice), data);
        else
            return false;
        return gl.GetError() == GL_NO_ERROR;
    }
    const u32 bytesPerTexel = getFormatBitsPerTexel(format) / 8;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowStride != 0 ? static_cast<GLint>(rowStride / bytesPerTexel) : 0);
    if (layered)
        gl.TextureSubImage3D(name, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                             static_cast<GLint>(z), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                             static_cast<GLsizei>(d), f.format, f.type, data);
    else
        gl.TextureSubImage2D(name, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                             static_cast<GLsizei>(w), static_cast<GLsizei>(h), f.format, f.type, data);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return gl.GetError() == GL_NO_ERROR;
}

Sampler::~Sampler() {
    finalize();
}

bool Sampler::initialize(const SamplerBuilder& b) {
    finalize();
    if (!detail::hasContext()) return false;
    GLuint n = 0;
    gl.CreateSamplers(1, &n);
    gl.SamplerParameteri(n, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glMinFilter(b.minFilter)));
    gl.SamplerParameteri(n, GL_TEXTURE_MAG_FILTER, b.magFilter == MagFilter::Nearest ? GL_NEAREST : GL_LINEAR);
    gl.SamplerParameteri(n, GL_TEXTURE_WRAP_S, static_cast<GLint>(glWrap(b.wrap[0])));
    gl.SamplerParameteri(n, GL_TEXTURE_WRAP_T, static_cast<GLint>(glWrap(b.wrap[1])));
    gl.SamplerParameteri(n, GL_TEXTURE_WRAP_R, static_cast<GLint>(glWrap(b.wrap[2])));
    gl.SamplerParameterf(n, GL_TEXTURE_LOD_BIAS, b.lodBias);
    gl.SamplerParameterf(n, GL_TEXTURE_MIN_LOD, b.minLod);
    gl.SamplerParameterf(n, GL_TEXTURE_MAX_LOD, b.maxLod);
    gl.SamplerParameterf(n, GL_TEXTURE_MAX_ANISOTROPY, std::clamp(b.maxAnisotropy, 1.0f, 16.0f));
    gl.SamplerParameterfv(n, GL_TEXTURE_BORDER_COLOR, b.borderColor);
    gl.SamplerParameteri(n, GL_TEXTURE_COMPARE_MODE, b.compareEnable ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    gl.SamplerParameteri(n, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(glCompare(b.compareFunc)));
    (void)gl.GetError(); // anisotropy is optional before 4.6
    name = n;
    return true;
}

void Sampler::finalize() {
    if (name != 0 && detail::hasContext()) gl.DeleteSamplers(1, &name);
    name = 0;
}

bool TexturePool::initialize(u32 count) {
    entries.assign(count, nullptr);
    return count != 0;
}

void TexturePool::registerTexture(i32 id, const Texture* texture) {
    if (id >= 0 && static_cast<u32>(id) < entries.size()) entries[static_cast<u32>(id)] = texture;
}

bool SamplerPool::initialize(u32 count) {
    entries.assign(count, nullptr);
    return count != 0;
}

void SamplerPool::registerSampler(i32 id, const Sampler* sampler) {
    if (id >= 0 && static_cast<u32>(id) < entries.size()) entries[static_cast<u32>(id)] = sampler;
}

} // namespace nvn
