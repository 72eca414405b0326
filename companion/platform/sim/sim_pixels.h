#pragma once
// Pixels of simulated displays and windows: a PNG file, a fill colour or a
// generated pattern.

#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick::sim {

// Builds a width x height image from a scene's pixel description; nothing (with a message)
// when a PNG cannot be read.
std::optional<Image> makePixels(const Json& desc, int width, int height, const std::string& baseDir,
                                std::string& error);

// Decodes a PNG file to RGBA.
std::optional<Image> readPng(const std::string& path);

// Resamples an image to another size (nearest pixel).
Image resample(const Image& image, int width, int height);

}  // namespace tarnwick::sim
