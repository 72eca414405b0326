#pragma once
// Screenshots as an agent gets them: scaled down to fit the limits and the
// byte budget, with where they lie on the screen; and observe, a
// screenshot with the front window's controls boxed in its pixels.

#include <optional>
#include <string>

#include "common/json.h"
#include "mcp/call_result.h"
#include "mcp/downscale.h"
#include "mcp/session.h"

namespace tarnwick::mcp {

// The largest PNG a result carries: in base64 it stays under 1 MB, the
// cap of many hosts.
inline constexpr size_t kMaxPngBytes = 700000;

// The default number of controls observe lists.
inline constexpr int kDefaultObserveElements = 150;

// A screenshot ready for an agent.
struct Shot {
  std::string base64;  // the PNG
  Size size;           // in pixels
  View view;           // where its pixels lie on the screen
  double screenWidth = 0;
  double screenHeight = 0;
  Json facts = Json::object();  // width, height, scale, screenWidth, screenHeight (and a window's id and bounds)
};

// The capture's image fitted to the limits; nothing, with the reason, when
// the capture cannot be read.
std::optional<Shot> prepareShot(const Answer& capture, const SizeLimits& limits, std::string& error);

// A capture request's answer made into the observe result: the image
// scaled down as screenshot's default, the front window's controls listed.
// `lead` opens the text and `extra` joins the structured content (for an
// action that settled).
CallResult observeResult(Session& session, const Answer& capture, int maxElements, const std::string& lead = "",
                         const Json& extra = Json::object());

// A one-line description of the image for the text block.
std::string describeShot(const Shot& shot);

}  // namespace tarnwick::mcp
