// The geometry buffer's writer and a reader drawn through GL: the material's key bit 21 writes
// the four targets unlit and unfogged (a forward draw fogs by the scene's parameters alone), and
// the point and spot light volumes light what the buffer holds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ks/gfx/DeviceFixture.h"
#include "nvn/GlContext.h"
#include "shaders/ShaderTool.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using nvn::detail::gl;

// A triangle over the whole target whose varyings are the material vertex stage's: a colour,
// the view position and normal, and the place on the screen.
constexpr const char* kVertex = R"(#version 450
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vTexCoord;
layout(location = 2) out vec3 vViewPos;
layout(location = 3) out vec3 vViewNormal;
layout(location = 4) out vec4 vScreenPos;
out gl_PerVertex { vec4 gl_Position; };
void main() {
    const vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    vColor = vec4(0.8, 0.4, 0.2, 1.0);
    vTexCoord = vec4(0.0);
    vViewPos = vec3(0.0, 0.0, -2.0);
    vViewNormal = vec3(0.0, 0.0, 1.0);
    vScreenPos = gl_Position;
}
)";

// The same triangle as the light volumes' vertex stage gives it: only the place on the screen.
constexpr const char* kVolumeVertex = R"(#version 450
layout(location = 0) out vec4 vScreenPos;
out gl_PerVertex { vec4 gl_Position; };
void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
    vScreenPos = gl_Position;
}
)";

GLuint separable(GLenum type, const std::string& source) {
    const GLuint shader = gl.CreateShader(type);
    const char* text = source.c_str();
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    const GLuint program = gl.CreateProgram();
    gl.ProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    gl.AttachShader(program, shader);
    gl.LinkProgram(program);
    gl.DetachShader(program, shader);
    gl.DeleteShader(shader);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        char log[2048] = {};
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    return program;
}

struct Values {
    f32 ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    f32 emission[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    f32 fog[16] = {};
    u32 lightCount[4] = {};
    u32 alphaTest[4] = {7, 0, 0, 0};
};

// A block of the program's first block's size (16 bytes when a variant reads none of its
// members and so has none), with members written at the offsets the tool's reflection gives.
struct Block {
    explicit Block(const kivo::tools::ShpProgram& p)
        : program(p), bytes(p.blocks.empty() ? 16 : static_cast<std::size_t>(p.blocks[0].size), 0) {}
    Block& put(const char* name, const void* data, std::size_t size) {
        for (const kivo::tools::ShpUniform& u : program.uniforms)
            if (u.kind == 0 && u.name.rfind(name, 0) == 0 && u.offset >= 0 &&
                static_cast<std::size_t>(u.offset) + size <= bytes.size())
                std::memcpy(bytes.data() + u.offset, data, size);
        return *this;
    }
    const kivo::tools::ShpProgram& program;
    std::vector<u8> bytes;
};

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The view inverse is the identity: the view position is the world position.
std::vector<u8> blockBytes(const kivo::tools::ShpProgram& p, const Values& v) {
    Block b(p);
    b.put("vAmbientColor", v.ambient, 16).put("vEmissionColor", v.emission, 16).put("vFogParam", v.fog, 64);
    b.put("sLightCount", v.lightCount, 16).put("vAtest", v.alphaTest, 16).put("mVI", kIdentity, 64);
    return b.bytes;
}

struct Drawn {
    u8 targets[4][4];
};

struct Input {
    GLuint unit;
    GLenum format;
    f32 texel[4];
};

std::string source(const char* file, const std::vector<std::string>& defines) {
    std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR "/shaders/") + file);
    std::stringstream text;
    text << in.rdbuf();
    return kivo::tools::withDefines(text.str(), defines);
}

// One triangle (the vertex program's) over a target of 1 x 1 texels with `targets` colour targets, cleared to 0, the
// fragment program's block at `binding`, each input a 1 x 1 texture at its unit.
Drawn draw(const char* vertex, const std::string& fragment, GLuint binding, const std::vector<u8>& bytes,
           u32 targets, const std::vector<Input>& inputs = {}) {
    // The device's queue binds its vertex array and program pipeline once and keeps them: they
    // are bound again at the end, with the framebuffers, for the tests that draw through it.
    GLint keptVao = 0, keptPipeline = 0, keptDraw = 0, keptRead = 0;
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &keptVao);
    gl.GetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &keptPipeline);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &keptDraw);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &keptRead);
    const GLuint vs = separable(GL_VERTEX_SHADER, vertex), fs = separable(GL_FRAGMENT_SHADER, fragment);
    GLuint pipeline = 0, vao = 0, fbo = 0, block = 0, textures[4] = {};
    gl.CreateProgramPipelines(1, &pipeline);
    gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fs);
    gl.CreateVertexArrays(1, &vao);
    gl.CreateTextures(GL_TEXTURE_2D, 4, textures);
    gl.CreateFramebuffers(1, &fbo);
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                               GL_COLOR_ATTACHMENT3};
    for (u32 i = 0; i < targets; ++i) {
        gl.TextureStorage2D(textures[i], 1, GL_RGBA8, 1, 1);
        gl.NamedFramebufferTexture(fbo, buffers[i], textures[i], 0);
    }
    gl.NamedFramebufferDrawBuffers(fbo, static_cast<GLsizei>(targets), buffers);
    std::vector<GLuint> sources(inputs.size());
    gl.CreateTextures(GL_TEXTURE_2D, static_cast<GLsizei>(sources.size()), sources.data());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        gl.TextureStorage2D(sources[i], 1, inputs[i].format, 1, 1);
        gl.TextureSubImage2D(sources[i], 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, inputs[i].texel);
        gl.TextureParameteri(sources[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TextureParameteri(sources[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.BindSampler(inputs[i].unit, 0);
        gl.BindTextureUnit(inputs[i].unit, sources[i]);
    }
    gl.CreateBuffers(1, &block);
    gl.NamedBufferStorage(block, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), 0);
    gl.BindBufferRange(GL_UNIFORM_BUFFER, binding, block, 0, static_cast<GLsizeiptr>(bytes.size()));
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    const f32 clear[4] = {0, 0, 0, 0};
    for (GLint i = 0; i < static_cast<GLint>(targets); ++i)
        gl.ClearNamedFramebufferfv(fbo, GL_COLOR, i, clear);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_SCISSOR_TEST);
    // The device's queue keeps its states between command buffers: an earlier test left line
    // polygons on (nothing of this 1 x 1 triangle drew), and these others can stay on as well.
    gl.Disable(GL_RASTERIZER_DISCARD);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (GLuint i = 0; i < 4; ++i)
        gl.ColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ViewportIndexedf(0, 0, 0, 1, 1);
    gl.BindProgramPipeline(pipeline);
    gl.BindVertexArray(vao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    Drawn d{};
    for (u32 i = 0; i < targets; ++i)
        gl.GetTextureSubImage(textures[i], 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, d.targets[i]);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(keptDraw));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(keptRead));
    gl.BindProgramPipeline(static_cast<GLuint>(keptPipeline));
    gl.BindVertexArray(static_cast<GLuint>(keptVao));
    for (const Input& in : inputs)
        gl.BindTextureUnit(in.unit, 0);
    gl.DeleteTextures(static_cast<GLsizei>(sources.size()), sources.data());
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(4, textures);
    gl.DeleteBuffers(1, &block);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgramPipelines(1, &pipeline);
    gl.DeleteProgram(vs);
    gl.DeleteProgram(fs);
    return d;
}

Drawn drawMaterial(u32 key, const Values& values) {
    std::vector<std::string> defines;
    for (u32 bit = 0; bit < 32; ++bit)
        if ((key >> bit & 1u) != 0) defines.push_back("KEY_BIT_" + std::to_string(bit));
    const std::string fragment = source("material.frag", defines);
    const kivo::tools::ShpProgram reflected = kivo::tools::compileShaderSource(fragment, 2, "material.frag");
    return draw(kVertex, fragment, 2, blockBytes(reflected, values), 4);
}

::testing::AssertionResult near(const u8* got, std::initializer_list<int> want) {
    int i = 0;
    for (int w : want) {
        if (std::abs(got[i] - w) > 2)
            return ::testing::AssertionFailure() << "channel " << i << " is " << int(got[i]) << ", not " << w;
        ++i;
    }
    return ::testing::AssertionSuccess();
}

TEST(GBufferShaderTest, TheGeometryBufferBitWritesFourTargetsAndFogIsTheScenesAlone) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    // Fog parameters: [0] the distance fog's colour, [2] start 0, end 1, full strength.
    Values fogged;
    const f32 fog[16] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0};
    std::memcpy(fogged.fog, fog, sizeof fog);
    // The device's cleared parameters: the first eight 1, the rest 0 (a fog whose end is its start).
    Values cleared;
    for (u32 i = 0; i < 8; ++i)
        cleared.fog[i] = 1.0f;
    struct Case {
        const char* what;
        u32 key;
        const Values* values;
        std::initializer_list<int> targets[4];
    };
    // A forward program writes target 0 only (the others are left undefined, so unchecked: {}).
    // Colour (0.8, 0.4, 0.2), lit by the ambient 0.5 (bit 4), emission (0.1, 0.2, 0.3) (bit 18).
    const Case cases[] = {
        {"forward, fogged at distance 2", 0x0, &fogged, {{0, 0, 255, 255}, {}, {}, {}}},
        {"forward, the device's cleared fog", 0x0, &cleared,
         {{204, 102, 51, 255}, {}, {}, {}}},
        {"forward lit, emission", 0x40010, &cleared, {{128, 102, 102, 255}, {}, {}, {}}},
        {"geometry buffer, lit, emission: no fog, no light",
         0x240010,
         &fogged,
         {{204, 102, 51, 255}, {128, 128, 255, 255}, {26, 51, 77, 255}, {0, 255, 255, 255}}},
        {"geometry buffer, unlit", 0x200000, &fogged,
         {{204, 102, 51, 255}, {128, 128, 255, 0}, {0, 0, 0, 255}, {0, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d = drawMaterial(c.key, *c.values);
        for (u32 t = 0; t < 4; ++t)
            EXPECT_TRUE(near(d.targets[t], c.targets[t])) << "target " << t;
    }
}

// A surface facing the eye at view z 0.5 (depth 0.5 through an identity inverse projection:
// the device's depth runs 0 to 1, so read as -1 to 1 it would sit at 0), lit by a light at z 1:
// colour (1, 0.5, 0.25), intensity 1, attenuation 1 - d / 2 (exponent 1, scale -0.5, bias 1), so
// three quarters of the colour reach it.
TEST(GBufferShaderTest, PointAndSpotVolumesLightTheSurfacesTheBufferHolds) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    struct Case {
        const char* what;
        const char* kind;
        f32 direction[3];
        f32 normalAlpha;
        u8 want[4];
    };
    const Case cases[] = {
        {"point", "POINT", {0, 0, 0}, 1, {191, 96, 48, 255}},
        {"spot pointing at the surface", "SPOT", {0, 0, -1}, 1, {191, 96, 48, 255}},
        {"spot pointing away", "SPOT", {0, 0, 1}, 1, {0, 0, 0, 255}},
        {"nothing lit was drawn there", "POINT", {0, 0, 0}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fragment = source("light_volume.frag", {c.kind});
        const kivo::tools::ShpProgram reflected = kivo::tools::compileShaderSource(fragment, 2, "light_volume.frag");
        // Position and source radius, colour and intensity, attenuation, direction, the cone.
        const f32 light[20] = {0, 0, 1, 0, 1, 0.5f, 0.25f, 1, 1, -0.5f, 1, 0, c.direction[0], c.direction[1],
                               c.direction[2], 0, 0, 0.5f, 0, 0};
        Block b(reflected);
        b.put("mPI", kIdentity, 64).put(c.kind[0] == 'S' ? "vSpotLight" : "vPointLight", light, sizeof light);
        const std::vector<Input> buffer = {{68, GL_RGBA8, {0.5f, 0.5f, 1.0f, c.normalAlpha}},
                                           {69, GL_R32F, {0.5f, 0, 0, 0}}};
        const Drawn d = draw(kVolumeVertex, fragment, 1, b.bytes, 1, buffer);
        EXPECT_TRUE(near(d.targets[0], {c.want[0], c.want[1], c.want[2], c.want[3]}));
    }
}

} // namespace
} // namespace ks::gfx
