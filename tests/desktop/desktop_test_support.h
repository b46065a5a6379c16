#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

#include "x_session.h"

namespace desktop::test {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 240;

// The X server of this test process, started by main().
extern xtest::Xvfb* g_xvfb;

// Waits for a condition while Qt handles its events (the window's own traffic).
inline bool WaitWithEvents(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  return xtest::WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return condition();
      },
      timeout);
}

}  // namespace desktop::test
