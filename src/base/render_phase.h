#pragma once

// The show and its views: the show is moved once a frame (slides, live objects, their
// simulation, the random numbers), then each view is laid out and rendered from it. What
// a view does must not move the show, or two views would move it twice and a new view or
// a new size would disturb it. The render host marks a view's turn with a RenderPhase;
// the show's mutators and the random generator assert that they are not called in one
// (assertions are on in the dev build and in tests). Render thread only.

namespace base {

namespace detail {
inline constinit bool g_renderPhase = false;
}  // namespace detail

// True while a view is laid out or rendered.
inline bool InRenderPhase() {
  return detail::g_renderPhase;
}

// A view's turn, for the scope's life. Scopes nest; the outermost one ends the phase.
class RenderPhase {
 public:
  RenderPhase() : previous_(detail::g_renderPhase) { detail::g_renderPhase = true; }
  ~RenderPhase() { detail::g_renderPhase = previous_; }
  RenderPhase(const RenderPhase&) = delete;
  RenderPhase& operator=(const RenderPhase&) = delete;

 private:
  bool previous_;
};

}  // namespace base
