#pragma once

#include "x_session.h"

namespace shell::test {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 240;

// The X server of this test process, started by main().
extern xtest::Xvfb* g_xvfb;

}  // namespace shell::test
