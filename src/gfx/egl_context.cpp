#include "gfx/egl_context.h"

#include <epoxy/egl.h>

#include <cstdio>
#include <string>

#include "base/log.h"

namespace gfx {
namespace {

void LogEglFailure(const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  LogLine(std::string("gfx: headless EGL: ") + step + " failed (" + code + ")");
}

}  // namespace

std::unique_ptr<EglHeadlessContext> EglHeadlessContext::Create() {
  // Workaround (Mesa 22 with libepoxy): the EGL 1.5 core eglGetPlatformDisplay aborts
  // inside libepoxy's dispatch, so the display comes from the EXT entry point, which
  // needs the client extension to be present.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (clientExtensions == nullptr ||
      std::string(clientExtensions).find("EGL_MESA_platform_surfaceless") == std::string::npos ||
      std::string(clientExtensions).find("EGL_EXT_platform_base") == std::string::npos) {
    LogLine("gfx: headless EGL: the surfaceless platform is not available");
    return nullptr;
  }
  EGLDisplay display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    LogEglFailure("eglGetPlatformDisplayEXT");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    LogEglFailure("eglInitialize");
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    LogEglFailure("eglBindAPI");
    eglTerminate(display);
    return nullptr;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
    config = nullptr;  // a context without a config serves when surfaces never appear
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    LogEglFailure("eglCreateContext");
    eglTerminate(display);
    return nullptr;
  }
  std::unique_ptr<EglHeadlessContext> result(new EglHeadlessContext);
  result->display_ = display;
  result->context_ = context;
  if (!result->MakeCurrent()) {
    return nullptr;
  }
  return result;
}

EglHeadlessContext::~EglHeadlessContext() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  // The display stays initialised: EGL displays are process-wide and not counted, so
  // terminating it would pull the contexts of any other provider from under them.
}

bool EglHeadlessContext::MakeCurrent() {
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    LogEglFailure("eglMakeCurrent");
    return false;
  }
  return true;
}

}  // namespace gfx
