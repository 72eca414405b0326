#pragma once
// Keyboard layouts by name, as every Linux desktop names them after XKB:
// the identifiers the input-source service gives them ("us", "de",
// "us(dvorak)") and the layouts the rules know of.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::linux {

// XKB has at most this many groups, so at most this many layouts.
inline constexpr size_t kMostLayouts = 4;

// "us" or "us(dvorak)".
std::string layoutId(const std::string& layout, const std::string& variant);
// The layout and variant of an identifier ("us(dvorak)" → "us", "dvorak").
std::pair<std::string, std::string> splitLayoutId(const std::string& id);

// The layouts that type every ASCII character where the US layout types it,
// in order of preference: "us", and the variants of it that differ only on
// the AltGr levels. Variants with dead keys on the plain levels ("intl") or
// another arrangement of the letters ("dvorak", "colemak") are not among them.
std::vector<std::string> usLayoutIds();

// The identifiers of every layout and variant a rules list file (evdev.lst)
// names. Lines are read up to a bound; anything unexpected is skipped.
std::vector<std::string> parseInstalledLayouts(std::string_view lst);

// The installed layouts as the list file of those rules ("evdev") names
// them; a rules name that is empty or could name a path reads "evdev".
std::vector<std::string> readInstalledLayouts(const std::string& rules);

}  // namespace tarnwick::linux
