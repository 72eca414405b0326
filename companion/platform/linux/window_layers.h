#pragma once
// Window layers as the window list reports them, from the window types
// that X11 window managers and GNOME's shell both use (the suffixes of
// _NET_WM_WINDOW_TYPE_).

#include <string>

namespace tarnwick::linux {

inline constexpr int kNormalLayer = 0;
inline constexpr int kDockLayer = 20;
inline constexpr int kPopUpLayer = 101;
inline constexpr int kDesktopLayer = -2147483623;

// The layer of a window of that type ("DOCK", "POPUP_MENU"; empty for
// none), override-redirect windows being pop-ups.
int layerFor(const std::string& windowType, bool overrideRedirect);

}  // namespace tarnwick::linux
