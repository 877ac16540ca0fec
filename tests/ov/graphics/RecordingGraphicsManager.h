#pragma once
// A graphics manager that writes every operation the executor calls, with its arguments, as
// one line "Name(a,b,...)" to a log. Pointers print as hex, blocks as their bytes in hex.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ov/graphics/GraphicsManager.h"

namespace kivo::test {

inline std::string HexBytes(const void* data, std::size_t size) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", static_cast<const u8*>(data)[i]);
        out += two;
    }
    return out;
}

class RecordingGraphicsManager : public Ov::Graphics::GraphicsManager {
public:
    using Texture = Ov::Graphics::Texture;

    std::vector<std::string> log;
    // Addresses of the blocks handed over, to check they are copies and not the record.
    std::vector<const void*> blocks;

    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }

    void ApplyLayoutColorOffset() override { Log("ApplyLayoutColorOffset"); }
    void ChangeRenderTarget(Texture* t) override { Log("ChangeRenderTarget", t); }
    void SetAuxResource(const void* p) override { Log("SetAuxResource", p); }
    void SetClearColor(const f32 c[4]) override { Log("SetClearColor", F4(c)); }
    void SetClearDepth(f32 v) override { Log("SetClearDepth", v); }
    void SetClearStencil(i32 v) override { Log("SetClearStencil", v); }
    void ClearSurface(i32 v) override { Log("ClearSurface", v); }
    void SetTextureSlot(i32 slot, Texture* t) override { Log("SetTextureSlot", slot, t); }
    void SetVertexData(const void* p) override { Log("SetVertexData", p); }
    void SetIndexData(const void* p) override { Log("SetIndexData", p); }
    void SetAuxDataA(const void* p) override { Log("SetAuxDataA", p); }
    void SetAuxDataB(const void* p) override { Log("SetAuxDataB", p); }
    void SetActiveTextureSlot(i32 v) override { Log("SetActiveTextureSlot", v); }
    void CopyTexture(Texture* d, Texture* s) override { Log("CopyTexture", d, s); }
    void CopyTextureChain(Texture* d, Texture* s) override { Log("CopyTextureChain", d, s); }
    void CopyTextureRegion(Texture* d, i32 dx, i32 dy, Texture* s, i32 sx, i32 sy, i32 w, i32 h, bool flag) override {
        Log("CopyTextureRegion", d, dx, dy, s, sx, sy, w, h, flag);
    }
    void SetColorTable(const u8 (*table)[4], i32 count) override {
        Log("SetColorTable", static_cast<const void*>(table), count);
    }
    void SetUserParam(i32 i, i32 v) override { Log("SetUserParam", i, v); }
    void SetDepthFlags(i32 a, i32 b) override { Log("SetDepthFlags", a, b); }
    void SetProjectionMatrix(const f32 m[16]) override { Log("SetProjectionMatrix", Block(m, 64)); }
    void SetViewMatrix(const f32 m[16]) override { Log("SetViewMatrix", Block(m, 64)); }
    void SetModelMatrix(const f32 m[16]) override { Log("SetModelMatrix", Block(m, 64)); }
    void SetTextureMatrix(const f32 m[16]) override { Log("SetTextureMatrix", Block(m, 64)); }
    void SetBlendOperation(i32 mode, const f32 a[4], const f32 b[4]) override {
        Log("SetBlendOperation", mode, F4(a), F4(b));
    }
    void SetConstantColor(const f32 c[4]) override { Log("SetConstantColor", F4(c)); }
    void SetSecondaryColor(const f32 c[4]) override { Log("SetSecondaryColor", F4(c)); }
    void SetAlphaReference(f32 v) override { Log("SetAlphaReference", v); }
    void SetAlphaFunction(i32 v) override { Log("SetAlphaFunction", v); }
    void SetTextureMapMode(i32 a, i32 b) override { Log("SetTextureMapMode", a, b); }
    void SetTexCoordScaleU(f32 v) override { Log("SetTexCoordScaleU", v); }
    void SetTexCoordScaleV(f32 v) override { Log("SetTexCoordScaleV", v); }
    void SetTexCoordOffsetU(f32 v) override { Log("SetTexCoordOffsetU", v); }
    void SetTexCoordOffsetV(f32 v) override { Log("SetTexCoordOffsetV", v); }
    void SetTextureFilter(i32 v) override { Log("SetTextureFilter", v); }
    void SetDepthRange(f32 a, f32 b) override { Log("SetDepthRange", a, b); }
    void SetDepthScaleBias(f32 a, f32 b) override { Log("SetDepthScaleBias", a, b); }
    void SetStencil(i32 f, i32 o3, i32 o1, i32 o2, u8 ref, u8 mask, i32 unused) override {
        Log("SetStencil", f, o3, o1, o2, static_cast<int>(ref), static_cast<int>(mask), unused);
    }
    void Draw(i32 primitive, i32 count) override { Log("Draw", primitive, count); }
    void DrawModel(Ov::Graphics::Model* m) override { Log("DrawModel", static_cast<const void*>(m)); }
    void ApplyDepthOfField(bool half, i32 kind, i32 strength, f32 a, f32 b) override {
        Log("ApplyDepthOfField", half, kind, strength, a, b);
    }
    void DrawBlurredBackground(const f32 c[4]) override { Log("DrawBlurredBackground", F4(c)); }
    void DrawMovieFrame(Texture* a, Texture* b) override { Log("DrawMovieFrame", a, b); }
    void SetScreenViewport(f32 x, f32 y, f32 w, f32 h) override { Log("SetScreenViewport", x, y, w, h); }
    void SetVertexFormat(i32 v) override { Log("SetVertexFormat", v); }
    void SetStateFlags(u32 v) override {
        Log("SetStateFlags", v);
        GraphicsManager::SetStateFlags(v);
    }
    void SetShaderType(i32 v) override { Log("SetShaderType", v); }
    void SetUnitEffectColors(const void* b) override { Log("SetUnitEffectColors", Block(b, 96)); }
    void SetBgParams(const void* b) override { Log("SetBgParams", Block(b, 96)); }
    void SetEffectParameter(const void* b) override { Log("SetEffectParameter", Block(b, 160)); }
    void SetReservedWord(i32 v) override { Log("SetReservedWord", v); }
    void BeginDistortion() override { Log("BeginDistortion"); }
    void EndDistortion() override { Log("EndDistortion"); }
    void DrawText(const void* t) override { Log("DrawText", t); }
    void DrawDunmar(u32 id, bool option) override { Log("DrawDunmar", id, option); }
    void DrawRipple(Texture* d, Texture* s, i32 x, i32 y, i32 w, i32 h, const f32 color[4], Texture* pattern,
                    const f32* ratio, i32 variant) override {
        Log("DrawRipple", d, s, x, y, w, h, F4(color), pattern, F4(ratio), variant);
    }
    void SetRippleParams(const f32 c[4], const f32 r[4]) override { Log("SetRippleParams", F4(c), F4(r)); }
    void SetStencilPreset(i32 v) override { Log("SetStencilPreset", v); }
    void SetColorWriteMask(u8 v) override { Log("SetColorWriteMask", static_cast<int>(v)); }

private:
    struct Raw {
        std::string text;
    };

    Raw F4(const f32* c) {
        blocks.push_back(c);
        std::ostringstream s;
        s << "[" << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << "]";
        return {s.str()};
    }
    Raw Block(const void* p, std::size_t n) {
        blocks.push_back(p);
        return {HexBytes(p, n)};
    }

    static void Put(std::ostringstream& s, const Raw& r) { s << r.text; }
    static void Put(std::ostringstream& s, bool v) { s << (v ? "true" : "false"); }
    static void Put(std::ostringstream& s, const void* p) {
        s << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(p) << std::dec;
    }
    static void Put(std::ostringstream& s, Texture* p) { Put(s, static_cast<const void*>(p)); }
    template <typename T> static void Put(std::ostringstream& s, T v) { s << v; }

    template <typename... A> void Log(const char* name, A... args) {
        std::ostringstream s;
        s << name << "(";
        bool firstArg = true;
        ((s << (firstArg ? "" : ","), Put(s, args), firstArg = false), ...);
        s << ")";
        log.push_back(s.str());
    }
};

} // namespace kivo::test
