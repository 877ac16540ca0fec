#include "nvn/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace nvn::detail {

GlFunctions gl;

namespace {

struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool timerQueries = false;
    // With a window: SDL's context (made through EGL) in place of the EGL objects above.
    SDL_Window* window = nullptr;
    SDL_GLContext windowContext = nullptr;
};

Context g_context;
std::string g_error;

const char* eglErrorName(EGLint e) {
    switch (e) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        return "unknown EGL error";
    }
}

void fail(const char* call) {
    const EGLint e = eglGetError();
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s failed (%s, 0x%04X)", call, eglErrorName(e), static_cast<unsigned>(e));
    g_error = buf;
}

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Surfaceless first (no display, no window system), then the first EGL device, then the
// default display, which on a desktop is the window system's.
EGLDisplay openDisplay(bool* surfaceless) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLint major = 0, minor = 0;
    if (getPlatformDisplay != nullptr && hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) {
            *surfaceless = true;
            return d;
        }
        fail("eglInitialize (surfaceless platform)");
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (getPlatformDisplay != nullptr && queryDevices != nullptr &&
        hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        EGLDeviceEXT devices[4];
        EGLint count = 0;
        if (queryDevices(4, devices, &count) && count > 0) {
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
            if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) {
                *surfaceless = true;
                return d;
            }
            fail("eglInitialize (device platform)");
        }
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY) {
        fail("eglGetDisplay");
        return EGL_NO_DISPLAY;
    }
    if (!eglInitialize(d, &major, &minor)) {
        fail("eglInitialize (default display)");
        return EGL_NO_DISPLAY;
    }
    *surfaceless = false;
    return d;
}

bool loadFunctions(bool sdl) {
#define NVN_GL_LOAD(name, upper)                                                                                       \
    gl.name = sdl ? reinterpret_cast<PFNGL##upper##PROC>(SDL_GL_GetProcAddress("gl" #name))                            \
                  : reinterpret_cast<PFNGL##upper##PROC>(eglGetProcAddress("gl" #name));                               \
    if (gl.name == nullptr) {                                                                                          \
        g_error = "eglGetProcAddress(gl" #name ") found no entry point";                                               \
        return false;                                                                                                  \
    }
    NVN_GL_FUNCTIONS(NVN_GL_LOAD)
#undef NVN_GL_LOAD
    return true;
}

} // namespace

bool finishContext(bool sdl, const char** error);

bool createContext(const char** error) {
    if (hasContext()) return true;
    g_error.clear();
    bool surfaceless = false;
    Context c;
    c.display = openDisplay(&surfaceless);
    if (c.display == EGL_NO_DISPLAY) {
        if (g_error.empty()) g_error = "eglInitialize found no usable display";
        *error = g_error.c_str();
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail("eglBindAPI(EGL_OPENGL_API)");
        eglTerminate(c.display);
        *error = g_error.c_str();
        return false;
    }
    const char* displayExtensions = eglQueryString(c.display, EGL_EXTENSIONS);
    const bool noConfig = hasExtension(displayExtensions, "EGL_KHR_no_config_context");
    const bool noSurface = hasExtension(displayExtensions, "EGL_KHR_surfaceless_context");
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!noConfig || !noSurface) {
        const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(c.display, attributes, &config, 1, &count) || count == 0) {
            fail("eglChooseConfig");
            eglTerminate(c.display);
            *error = g_error.c_str();
            return false;
        }
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (c.context == EGL_NO_CONTEXT) {
        fail("eglCreateContext (OpenGL 4.5 core)");
        eglTerminate(c.display);
        *error = g_error.c_str();
        return false;
    }
    if (!noSurface || !surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        c.surface = eglCreatePbufferSurface(c.display, config, pbufferAttributes);
        if (c.surface == EGL_NO_SURFACE) {
            fail("eglCreatePbufferSurface");
            eglDestroyContext(c.display, c.context);
            eglTerminate(c.display);
            *error = g_error.c_str();
            return false;
        }
    }
    if (!eglMakeCurrent(c.display, c.surface, c.surface, c.context)) {
        fail("eglMakeCurrent");
        if (c.surface != EGL_NO_SURFACE) eglDestroySurface(c.display, c.surface);
        eglDestroyContext(c.display, c.context);
        eglTerminate(c.display);
        *error = g_error.c_str();
        return false;
    }
    g_context = c;
    return finishContext(false, error);
}

bool createWindowContext(void* sdlWindow, const char** error) {
    if (hasContext()) return true;
    g_error.clear();
    if (sdlWindow == nullptr) {
        g_error = "SDL_GL_CreateContext was given no window";
        *error = g_error.c_str();
        return false;
    }
    Context c;
    c.window = static_cast<SDL_Window*>(sdlWindow);
    c.windowContext = SDL_GL_CreateContext(c.window);
    if (c.windowContext == nullptr) {
        g_error = std::string("SDL_GL_CreateContext (OpenGL 4.5 core) failed: ") + SDL_GetError();
        *error = g_error.c_str();
        return false;
    }
    if (SDL_GL_MakeCurrent(c.window, c.windowContext) != 0) {
        g_error = std::string("SDL_GL_MakeCurrent failed: ") + SDL_GetError();
        SDL_GL_DeleteContext(c.windowContext);
        *error = g_error.c_str();
        return false;
    }
    g_context = c;
    return finishContext(true, error);
}

void swapWindow() {
    if (g_context.window != nullptr) SDL_GL_SwapWindow(g_context.window);
}

bool hasWindowContext() {
    return g_context.windowContext != nullptr;
}

bool finishContext(bool sdl, const char** error) {
    if (!loadFunctions(sdl)) {
        destroyContext();
        *error = g_error.c_str();
        return false;
    }
    GLint bits = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &bits);
    GLint minor = 0;
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (bits < 4 || (bits == 4 && minor < 5)) {
        g_error = "eglCreateContext gave a context older than OpenGL 4.5";
        destroyContext();
        *error = g_error.c_str();
        return false;
    }
    // Targets of an sRGB format encode what is drawn into them, as the console's do; linear
    // targets are not affected.
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    // Timestamps are core since 3.3; a driver that answers 0 keeps none.
    g_context.timerQueries = true;
    GLint64 probe = 0;
    gl.GetInteger64v(GL_TIMESTAMP, &probe);
    if (gl.GetError() != GL_NO_ERROR || probe == 0) g_context.timerQueries = false;
    return true;
}

void destroyContext() {
    if (g_context.windowContext != nullptr) {
        SDL_GL_MakeCurrent(g_context.window, nullptr);
        SDL_GL_DeleteContext(g_context.windowContext);
        g_context = Context{};
        gl = GlFunctions{};
        return;
    }
    if (g_context.display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(g_context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_context.surface != EGL_NO_SURFACE) eglDestroySurface(g_context.display, g_context.surface);
    if (g_context.context != EGL_NO_CONTEXT) eglDestroyContext(g_context.display, g_context.context);
    eglTerminate(g_context.display);
    g_context = Context{};
    gl = GlFunctions{};
}

bool hasContext() {
    return g_context.context != EGL_NO_CONTEXT || g_context.windowContext != nullptr;
}

bool hasTimerQueries() {
    return g_context.timerQueries;
}

} // namespace nvn::detail
