// The window's icon, embedded in the program: 32 x 32 pixels of 8-bit RGBA with straight (not
// premultiplied) alpha, rows from the top, made at build time from the icon's artwork by
// brindlemar-icon-pixels. The title bar and, under X11, the task bar show it.
#pragma once

#include <cstddef>
#include <span>

namespace brindlemar {

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = std::size_t{kWindowIconSize} * kWindowIconSize * 4;

std::span<const unsigned char, kWindowIconBytes> window_icon_rgba();

}  // namespace brindlemar
