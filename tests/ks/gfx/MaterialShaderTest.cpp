// The material's fragment program drawn through GL: key bit 21 writes the four geometry-buffer
// targets unlit and unfogged, and a forward draw fogs by the scene's fog parameters alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ks/gfx/DeviceFixture.h"
#include "nvn/GlContext.h"
#include "shaders/ShaderTool.h"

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

// The block's bytes at the offsets the tool's reflection gives (the view inverse is the
// identity: the view position is the world position).
std::vector<u8> blockBytes(const kivo::tools::ShpProgram& p, const Values& v) {
    // A variant that reads none of the block's members has no block.
    std::vector<u8> bytes(p.blocks.empty() ? 16 : static_cast<std::size_t>(p.blocks[0].size), 0);
    auto put = [&](const char* name, const void* data, std::size_t size) {
        for (const kivo::tools::ShpUniform& u : p.uniforms)
            if (u.kind == 0 && u.name.rfind(name, 0) == 0 && u.offset >= 0 &&
                static_cast<std::size_t>(u.offset) + size <= bytes.size())
                std::memcpy(bytes.data() + u.offset, data, size);
    };
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    put("vAmbientColor", v.ambient, 16);
    put("vEmissionColor", v.emission, 16);
    put("vFogParam", v.fog, 64);
    put("sLightCount", v.lightCount, 16);
    put("vAtest", v.alphaTest, 16);
    put("mVI", identity, 64);
    return bytes;
}

struct Drawn {
    u8 targets[4][4];
};

Drawn draw(u32 key, const Values& values) {
    std::ifstream in(KIVO_CONTENT_SOURCE_DIR "/shaders/material.frag");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> defines;
    for (u32 bit = 0; bit < 32; ++bit)
        if ((key >> bit & 1u) != 0) defines.push_back("KEY_BIT_" + std::to_string(bit));
    const std::string source = kivo::tools::withDefines(text.str(), defines);
    const kivo::tools::ShpProgram reflected = kivo::tools::compileShaderSource(source, 2, "material.frag");
    const GLuint vs = separable(GL_VERTEX_SHADER, kVertex), fs = separable(GL_FRAGMENT_SHADER, source);
    GLuint pipeline = 0, vao = 0, fbo = 0, block = 0, textures[4] = {};
    gl.CreateProgramPipelines(1, &pipeline);
    gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fs);
    gl.CreateVertexArrays(1, &vao);
    gl.CreateTextures(GL_TEXTURE_2D, 4, textures);
    gl.CreateFramebuffers(1, &fbo);
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                               GL_COLOR_ATTACHMENT3};
    for (u32 i = 0; i < 4; ++i) {
        gl.TextureStorage2D(textures[i], 1, GL_RGBA8, 4, 4);
        gl.NamedFramebufferTexture(fbo, buffers[i], textures[i], 0);
    }
    gl.NamedFramebufferDrawBuffers(fbo, 4, buffers);
    const std::vector<u8> bytes = blockBytes(reflected, values);
    gl.CreateBuffers(1, &block);
    gl.NamedBufferStorage(block, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), 0);
    gl.BindBufferRange(GL_UNIFORM_BUFFER, 2, block, 0, static_cast<GLsizeiptr>(bytes.size()));
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    const f32 clear[4] = {0, 0, 0, 0};
    for (GLint i = 0; i < 4; ++i)
        gl.ClearNamedFramebufferfv(fbo, GL_COLOR, i, clear);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_SCISSOR_TEST);
    for (GLuint i = 0; i < 4; ++i)
        gl.ColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ViewportIndexedf(0, 0, 0, 4, 4);
    gl.BindProgramPipeline(pipeline);
    gl.BindVertexArray(vao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    Drawn d{};
    for (u32 i = 0; i < 4; ++i) {
        std::vector<u8> pixels(64);
        gl.GetTextureSubImage(textures[i], 0, 0, 0, 0, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, 64, pixels.data());
        std::memcpy(d.targets[i], pixels.data() + (2 * 4 + 2) * 4, 4);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindProgramPipeline(0);
    gl.BindVertexArray(0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(4, textures);
    gl.DeleteBuffers(1, &block);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgramPipelines(1, &pipeline);
    gl.DeleteProgram(vs);
    gl.DeleteProgram(fs);
    return d;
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

TEST(MaterialShaderTest, TheGeometryBufferBitWritesFourTargetsAndFogIsTheScenesAlone) {
    if (!kivo::test::GfxDevice::get().isReady()) GTEST_SKIP() << "no OpenGL 4.5 context";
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
    // Colour (0.8, 0.4, 0.2), lit by the ambient 0.5 (bit 4), emission (0.1, 0.2, 0.3) (bit 18).
    const Case cases[] = {
        {"forward, fogged at distance 2", 0x0, &fogged, {{0, 0, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"forward, the device's cleared fog", 0x0, &cleared,
         {{204, 102, 51, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"forward lit, emission", 0x40010, &cleared, {{128, 102, 102, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"geometry buffer, lit, emission: no fog, no light",
         0x240010,
         &fogged,
         {{204, 102, 51, 255}, {128, 128, 255, 255}, {26, 51, 77, 255}, {0, 255, 255, 255}}},
        {"geometry buffer, unlit", 0x200000, &fogged,
         {{204, 102, 51, 255}, {128, 128, 255, 0}, {0, 0, 0, 255}, {0, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d = draw(c.key, *c.values);
        for (u32 t = 0; t < 4; ++t)
            EXPECT_TRUE(near(d.targets[t], c.targets[t])) << "target " << t;
    }
}

} // namespace
} // namespace ks::gfx
