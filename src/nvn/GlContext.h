#pragma once
// The one OpenGL context of the process, made through EGL without a window, and the GL entry
// points, fetched by name once the context exists. Only the host graphics layer includes this.
#include <GL/glcorearb.h>

#include "common/Types.h"

namespace nvn::detail {

#define NVN_GL_FUNCTIONS(X)                                                                                            \
    X(GetString, GETSTRING)                                                                                            \
    X(GetIntegerv, GETINTEGERV)                                                                                        \
    X(GetInteger64v, GETINTEGER64V)                                                                                    \
    X(GetError, GETERROR)                                                                                              \
    X(Enable, ENABLE)                                                                                                  \
    X(Disable, DISABLE)                                                                                                \
    X(Enablei, ENABLEI)                                                                                                \
    X(Disablei, DISABLEI)                                                                                              \
    X(PixelStorei, PIXELSTOREI)                                                                                        \
    X(CreateBuffers, CREATEBUFFERS)                                                                                    \
    X(NamedBufferStorage, NAMEDBUFFERSTORAGE)                                                                          \
    X(NamedBufferSubData, NAMEDBUFFERSUBDATA)                                                                          \
    X(GetNamedBufferSubData, GETNAMEDBUFFERSUBDATA)                                                                    \
    X(CopyNamedBufferSubData, COPYNAMEDBUFFERSUBDATA)                                                                  \
    X(DeleteBuffers, DELETEBUFFERS)                                                                                    \
    X(BindBuffer, BINDBUFFER)                                                                                          \
    X(BindBufferRange, BINDBUFFERRANGE)                                                                                \
    X(CreateVertexArrays, CREATEVERTEXARRAYS)                                                                          \
    X(BindVertexArray, BINDVERTEXARRAY)                                                                                \
    X(DeleteVertexArrays, DELETEVERTEXARRAYS)                                                                          \
    X(VertexArrayVertexBuffer, VERTEXARRAYVERTEXBUFFER)                                                                \
    X(VertexArrayElementBuffer, VERTEXARRAYELEMENTBUFFER)                                                              \
    X(VertexArrayAttribFormat, VERTEXARRAYATTRIBFORMAT)                                                                \
    X(VertexArrayAttribIFormat, VERTEXARRAYATTRIBIFORMAT)                                                              \
    X(VertexArrayAttribBinding, VERTEXARRAYATTRIBBINDING)                                                              \
    X(VertexArrayBindingDivisor, VERTEXARRAYBINDINGDIVISOR)                                                            \
    X(EnableVertexArrayAttrib, ENABLEVERTEXARRAYATTRIB)                                                                \
    X(DisableVertexArrayAttrib, DISABLEVERTEXARRAYATTRIB)                                                              \
    X(CreateTextures, CREATETEXTURES)                                                                                  \
    X(TextureStorage2D, TEXTURESTORAGE2D)                                                                              \
    X(TextureStorage3D, TEXTURESTORAGE3D)                                                                              \
    X(TextureStorage2DMultisample, TEXTURESTORAGE2DMULTISAMPLE)                                                        \
    X(TextureSubImage2D, TEXTURESUBIMAGE2D)                                                                            \
    X(TextureSubImage3D, TEXTURESUBIMAGE3D)                                                                            \
    X(CompressedTextureSubImage2D, COMPRESSEDTEXTURESUBIMAGE2D)                                                        \
    X(CompressedTextureSubImage3D, COMPRESSEDTEXTURESUBIMAGE3D)                                                        \
    X(GetTextureSubImage, GETTEXTURESUBIMAGE)                                                                          \
    X(TextureParameteri, TEXTUREPARAMETERI)                                                                            \
    X(DeleteTextures, DELETETEXTURES)                                                                                  \
    X(BindTextureUnit, BINDTEXTUREUNIT)                                                                                \
    X(CreateSamplers, CREATESAMPLERS)                                                                                  \
    X(SamplerParameteri, SAMPLERPARAMETERI)                                                                            \
    X(SamplerParameterf, SAMPLERPARAMETERF)                                                                            \
    X(SamplerParameterfv, SAMPLERPARAMETERFV)                                                                          \
    X(DeleteSamplers, DELETESAMPLERS)                                                                                  \
    X(BindSampler, BINDSAMPLER)                                                                                        \
    X(CreateFramebuffers, CREATEFRAMEBUFFERS)                                                                          \
    X(NamedFramebufferTexture, NAMEDFRAMEBUFFERTEXTURE)                                                                \
    X(NamedFramebufferDrawBuffers, NAMEDFRAMEBUFFERDRAWBUFFERS)                                                        \
    X(CheckNamedFramebufferStatus, CHECKNAMEDFRAMEBUFFERSTATUS)                                                        \
    X(BindFramebuffer, BINDFRAMEBUFFER)                                                                                \
    X(DeleteFramebuffers, DELETEFRAMEBUFFERS)                                                                          \
    X(BlitNamedFramebuffer, BLITNAMEDFRAMEBUFFER)                                                                      \
    X(IsEnabled, ISENABLED)                                                                                            \
    X(ClearNamedFramebufferfv, CLEARNAMEDFRAMEBUFFERFV)                                                                \
    X(ClearNamedFramebufferfi, CLEARNAMEDFRAMEBUFFERFI)                                                                \
    X(CreateShader, CREATESHADER)                                                                                      \
    X(ShaderSource, SHADERSOURCE)                                                                                      \
    X(CompileShader, COMPILESHADER)                                                                                    \
    X(GetShaderiv, GETSHADERIV)                                                                                        \
    X(GetShaderInfoLog, GETSHADERINFOLOG)                                                                              \
    X(DeleteShader, DELETESHADER)                                                                                      \
    X(CreateProgram, CREATEPROGRAM)                                                                                    \
    X(ProgramParameteri, PROGRAMPARAMETERI)                                                                            \
    X(AttachShader, ATTACHSHADER)                                                                                      \
    X(DetachShader, DETACHSHADER)                                                                                      \
    X(LinkProgram, LINKPROGRAM)                                                                                        \
    X(GetProgramiv, GETPROGRAMIV)                                                                                      \
    X(GetProgramInfoLog, GETPROGRAMINFOLOG)                                                                            \
    X(DeleteProgram, DELETEPROGRAM)                                                                                    \
    X(GetProgramResourceIndex, GETPROGRAMRESOURCEINDEX)                                                                \
    X(GetProgramResourceiv, GETPROGRAMRESOURCEIV)                                                                      \
    X(GetProgramResourceLocation, GETPROGRAMRESOURCELOCATION)                                                          \
    X(GetUniformLocation, GETUNIFORMLOCATION)                                                                          \
    X(GetUniformiv, GETUNIFORMIV)                                                                                      \
    X(UniformBlockBinding, UNIFORMBLOCKBINDING)                                                                        \
    X(GetProgramInterfaceiv, GETPROGRAMINTERFACEIV)                                                                    \
    X(CreateProgramPipelines, CREATEPROGRAMPIPELINES)                                                                  \
    X(UseProgramStages, USEPROGRAMSTAGES)                                                                              \
    X(BindProgramPipeline, BINDPROGRAMPIPELINE)                                                                        \
    X(DeleteProgramPipelines, DELETEPROGRAMPIPELINES)                                                                  \
    X(ViewportIndexedf, VIEWPORTINDEXEDF)                                                                              \
    X(ScissorIndexed, SCISSORINDEXED)                                                                                  \
    X(BlendFuncSeparatei, BLENDFUNCSEPARATEI)                                                                          \
    X(BlendEquationSeparatei, BLENDEQUATIONSEPARATEI)                                                                  \
    X(BlendColor, BLENDCOLOR)                                                                                          \
    X(ColorMaski, COLORMASKI)                                                                                          \
    X(DepthFunc, DEPTHFUNC)                                                                                            \
    X(DepthMask, DEPTHMASK)                                                                                            \
    X(StencilFuncSeparate, STENCILFUNCSEPARATE)                                                                        \
    X(StencilOpSeparate, STENCILOPSEPARATE)                                                                            \
    X(StencilMaskSeparate, STENCILMASKSEPARATE)                                                                        \
    X(CullFace, CULLFACE)                                                                                              \
    X(FrontFace, FRONTFACE)                                                                                            \
    X(PolygonMode, POLYGONMODE)                                                                                        \
    X(PolygonOffset, POLYGONOFFSET)                                                                                    \
    X(ClipControl, CLIPCONTROL)                                                                                        \
    X(DrawArrays, DRAWARRAYS)                                                                                          \
    X(DrawArraysInstancedBaseInstance, DRAWARRAYSINSTANCEDBASEINSTANCE)                                                \
    X(DrawElementsInstancedBaseVertexBaseInstance, DRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCE)                        \
    X(DrawElements, DRAWELEMENTS)                                                                                      \
    X(FenceSync, FENCESYNC)                                                                                            \
    X(ClientWaitSync, CLIENTWAITSYNC)                                                                                  \
    X(DeleteSync, DELETESYNC)                                                                                          \
    X(Flush, FLUSH)                                                                                                    \
    X(Finish, FINISH)                                                                                                  \
    X(CreateQueries, CREATEQUERIES)                                                                                    \
    X(QueryCounter, QUERYCOUNTER)                                                                                      \
    X(GetQueryObjectui64v, GETQUERYOBJECTUI64V)                                                                        \
    X(DeleteQueries, DELETEQUERIES)                                                                                    \
    X(MemoryBarrier, MEMORYBARRIER)                                                                                    \
    X(TextureBarrier, TEXTUREBARRIER)                                                                                  \
    X(CreateTransformFeedbacks, CREATETRANSFORMFEEDBACKS)                                                              \
    X(DeleteTransformFeedbacks, DELETETRANSFORMFEEDBACKS)                                                              \
    X(BindTransformFeedback, BINDTRANSFORMFEEDBACK)                                                                    \
    X(TransformFeedbackBufferRange, TRANSFORMFEEDBACKBUFFERRANGE)                                                      \
    X(BeginTransformFeedback, BEGINTRANSFORMFEEDBACK)                                                                  \
    X(EndTransformFeedback, ENDTRANSFORMFEEDBACK)                                                                      \
    X(DrawTransformFeedback, DRAWTRANSFORMFEEDBACK)                                                                    \
    X(ClearNamedBufferSubData, CLEARNAMEDBUFFERSUBDATA)                                                                \
    X(BeginQuery, BEGINQUERY)                                                                                          \
    X(EndQuery, ENDQUERY)                                                                                              \
    X(GetQueryObjectuiv, GETQUERYOBJECTUIV)

struct GlFunctions {
#define NVN_GL_MEMBER(name, upper) PFNGL##upper##PROC name = nullptr;
    NVN_GL_FUNCTIONS(NVN_GL_MEMBER)
#undef NVN_GL_MEMBER
};

extern GlFunctions gl;

// Makes the context current on the calling thread. False with `error` naming the EGL (or GL)
// call that failed; the message stays valid for the life of the process.
bool createContext(const char** error);
// As createContext, on a native (SDL) window: the context renders off-screen and the window
// shows what is presented.
bool createWindowContext(void* sdlWindow, const char** error);
// Shows the window's back buffer (after a blit into framebuffer 0).
void swapWindow();
bool hasWindowContext();
void destroyContext();
bool hasContext();
// Drops errors left by earlier calls, so the next check sees only its own.
inline void clearErrors() {
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}
// True when the driver reports GPU timestamps.
bool hasTimerQueries();

} // namespace nvn::detail
