#pragma once
// Textures, samplers and the descriptor pools the engine registers them in. A texture's texels
// live in a GL texture; the pool range the engine gives it is kept for its accounting.
#include <vector>

#include "nvn/Types.h"

namespace nvn {

// A host flag of the builder: the target keeps what is drawn into it from frame to frame, so a
// frame that is not drawn still runs the draws and clears into it.
constexpr u32 kTextureFlagKeepsContent = 0x80000000u;

struct TextureBuilder {
    Device* device = nullptr;
    TextureTarget target = TextureTarget::Target2D;
    Format format = Format::RGBA8;
    u32 width = 1;
    u32 height = 1;
    u32 depth = 1;
    u32 levels = 1;
    u32 samples = 0;
    MemoryPool* pool = nullptr;
    u64 offset = 0;
    u32 flags = 0; // kept only: the driver decides how to lay a texture out

    void setDefaults() { *this = TextureBuilder{}; }
    void setFlags(u32 f) { flags = f; }
    void setDevice(Device* d) { device = d; }
    void setTarget(TextureTarget t) { target = t; }
    void setFormat(Format f) { format = f; }
    void setSize2D(u32 w, u32 h) {
        width = w;
        height = h;
        depth = 1;
    }
    void setSize3D(u32 w, u32 h, u32 d) {
        width = w;
        height = h;
        depth = d;
    }
    void setLevels(u32 n) { levels = n; }
    void setSamples(u32 n) { samples = n; }
    void setStorage(MemoryPool* p, u64 off) {
        pool = p;
        offset = off;
    }
    // Bytes of storage the texture takes in its pool (all levels, 512-byte aligned).
    u64 getStorageSize() const;
};

// Bits per texel of a format (block formats: per texel of a 4x4 block); 0 for unknown ones.
u32 getFormatBitsPerTexel(Format f);
bool isBlockFormat(Format f);
bool isDepthFormat(Format f);

class Texture {
public:
    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // False for a format or size the host cannot make.
    bool initialize(const TextureBuilder& builder);
    void finalize();
    bool isInitialized() const { return name != 0; }

    // Writes tightly packed texels of one level (row stride 0) or rows `rowStride` bytes apart.
    bool writeTexelsStrided(u32 level, u32 x, u32 y, u32 z, u32 w, u32 h, u32 d, const void* data, u64 rowStride);

    u32 getWidth() const { return width; }
    u32 getHeight() const { return height; }
    u32 getDepth() const { return depth; }
    u32 getLevels() const { return levels; }
    Format getFormat() const { return format; }
    TextureTarget getTarget() const { return target; }
    u32 glName() const { return name; }
    bool keepsContent() const { return (flags & kTextureFlagKeepsContent) != 0; }

private:
    u32 name = 0;
    u32 flags = 0;
    TextureTarget target = TextureTarget::Target2D;
    Format format = Format::None;
    u32 width = 0;
    u32 height = 0;
    u32 depth = 0;
    u32 levels = 0;
};

// Filters: the minification values carry the mipmap mode.
enum class MinFilter : u32 {
    Nearest = 0,
    Linear = 1,
    NearestMipmapNearest = 2,
    LinearMipmapNearest = 3,
    NearestMipmapLinear = 4,
    LinearMipmapLinear = 5,
};
enum class MagFilter : u32 {
    Nearest = 0,
    Linear = 1,
};
enum class WrapMode : u32 {
    Clamp = 0,
    Repeat = 1,
    MirrorClampToEdge = 2,
    MirroredRepeat = 3,
    ClampToBorder = 4,
    ClampToEdge = 5,
};

struct SamplerBuilder {
    Device* device = nullptr;
    MinFilter minFilter = MinFilter::Linear;
    MagFilter magFilter = MagFilter::Linear;
    WrapMode wrap[3] = {WrapMode::Repeat, WrapMode::Repeat, WrapMode::Repeat};
    f32 lodBias = 0.0f;
    f32 minLod = -1000.0f;
    f32 maxLod = 1000.0f;
    f32 maxAnisotropy = 1.0f;
    f32 borderColor[4] = {0, 0, 0, 0};
    u8 compareEnable = 0;
    CompareFunc compareFunc = CompareFunc::LessEqual;

    void setDefaults() { *this = SamplerBuilder{}; }
    void setDevice(Device* d) { device = d; }
    void setMinMagFilter(MinFilter mn, MagFilter mg) {
        minFilter = mn;
        magFilter = mg;
    }
    void setWrapMode(WrapMode s, WrapMode t, WrapMode r) {
        wrap[0] = s;
        wrap[1] = t;
        wrap[2] = r;
    }
    void setLodBias(f32 b) { lodBias = b; }
    void setMaxAnisotropy(f32 a) { maxAnisotropy = a; }
    void setBorderColor(const f32 c[4]) {
        for (u32 i = 0; i < 4; ++i)
            borderColor[i] = c[i];
    }
    void setCompare(bool enable, CompareFunc f) {
        compareEnable = enable ? 1 : 0;
        compareFunc = f;
    }
};

class Sampler {
public:
    Sampler() = default;
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    bool initialize(const SamplerBuilder& builder);
    void finalize();
    bool isInitialized() const { return name != 0; }
    u32 glName() const { return name; }

private:
    u32 name = 0;
};

// Descriptor tables: the engine hands out indices and registers objects under them.
class TexturePool {
public:
    bool initialize(u32 count);
    void finalize() { entries.clear(); }
    void registerTexture(i32 id, const Texture* texture);
    const Texture* getTexture(i32 id) const {
        return id >= 0 && static_cast<u32>(id) < entries.size() ? entries[static_cast<u32>(id)] : nullptr;
    }
    u32 getSize() const { return static_cast<u32>(entries.size()); }

private:
    std::vector<const Texture*> entries;
};

class SamplerPool {
public:
    bool initialize(u32 count);
    void finalize() { entries.clear(); }
    void registerSampler(i32 id, const Sampler* sampler);
    const Sampler* getSampler(i32 id) const {
        return id >= 0 && static_cast<u32>(id) < entries.size() ? entries[static_cast<u32>(id)] : nullptr;
    }
    u32 getSize() const { return static_cast<u32>(entries.size()); }

private:
    std::vector<const Sampler*> entries;
};

namespace detail {
// GL internal format, transfer format and type of a format; false when GL has none.
struct GlFormat {
    u32 internalFormat;
    u32 format;
    u32 type;
    bool compressed;
};
bool toGlFormat(Format f, GlFormat* out);
} // namespace detail

} // namespace nvn
