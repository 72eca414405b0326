#include "mcp/app_guard.h"

#include <cstdlib>

namespace tarnwick::mcp {
namespace {

// One application a call would reach.
struct Reached {
  int64_t pid = 0;
  std::string bundleId;
};

bool digits(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos; }

int64_t pidOf(const Json& object) { return object.value("pid", int64_t{0}); }

// The applications a pid or an id names: the running ones that have it,
// and the name itself.
std::optional<std::vector<Reached>> named(Session& session, const Json& params, std::string& error) {
  Answer apps = session.ask({"list-applications", Json::object()});
  if (!apps.ok() || !apps.result.is_array()) {
    error = apps.error.empty() ? "no application list" : apps.error;
    return std::nullopt;
  }
  int64_t pid = pidOf(params);
  std::string bundleId = params.value("bundleId", "");
  std::vector<Reached> reached = {{pid, bundleId}};
  for (const Json& app : apps.result) {
    std::string id = app.value("bundleId", "");
    if ((pid > 0 && pidOf(app) == pid) || (!bundleId.empty() && id == bundleId)) reached.push_back({pidOf(app), id});
  }
  return reached;
}

std::optional<std::vector<Reached>> front(Session& session, std::string& error) {
  Answer app = session.ask({"frontmost-app", Json::object()});
  if (!app.ok()) {
    // Nothing in front receives nothing.
    if (app.error.starts_with("no-frontmost-app")) return std::vector<Reached>{};
    error = app.error;
    return std::nullopt;
  }
  return std::vector<Reached>{{pidOf(app.result), app.result.value("bundleId", "")}};
}

std::optional<std::vector<Reached>> underPoints(Session& session, const Tool& tool, const Json& params,
                                                std::string& error) {
  Answer list = session.ask({"windows-list", Json::object()});
  if (!list.ok()) {
    error = list.error;
    return std::nullopt;
  }
  std::vector<Reached> reached;
  for (const PointArgs& point : tool.points) {
    double x = params.value(point.x, 0.0), y = params.value(point.y, 0.0);
    for (const Json& w : list.result.value("windows", Json::array())) {
      double left = w.value("x", 0.0), top = w.value("y", 0.0);
      if (x >= left && y >= top && x < left + w.value("w", 0.0) && y < top + w.value("h", 0.0)) {
        reached.push_back({pidOf(w), w.value("bundleId", "")});
        break;  // the frontmost window there takes the point
      }
    }
  }
  return reached;
}

// An element reference names its application's pid: "ax1:PID:...".
std::optional<std::vector<Reached>> ofElement(Session& session, const Json& params, std::string& error) {
  std::string ref = params.value("ref", "");
  size_t start = ref.find(':'), end = start == std::string::npos ? start : ref.find(':', start + 1);
  if (end == std::string::npos || !digits(ref.substr(start + 1, end - start - 1))) return front(session, error);
  Json owner = {{"pid", std::atoll(ref.substr(start + 1, end - start - 1).c_str())}};
  return named(session, owner, error);
}

}  // namespace

bool isDenied(const std::vector<std::string>& denied, int64_t pid, const std::string& bundleId) {
  for (const std::string& entry : denied) {
    if (digits(entry) ? pid > 0 && std::atoll(entry.c_str()) == pid : !bundleId.empty() && entry == bundleId) return true;
  }
  return false;
}

std::optional<std::string> refusal(Session& session, const Tool& tool, const CompanionRequest& request) {
  const std::vector<std::string>& denied = session.safety().deniedApps;
  if (denied.empty() || tool.target == Target::None) return std::nullopt;
  std::string error;
  std::optional<std::vector<Reached>> reached;
  bool names = request.params.contains("pid") || request.params.contains("bundleId");
  switch (tool.target) {
    case Target::Named: reached = names ? named(session, request.params, error) : front(session, error); break;
    case Target::Point: reached = underPoints(session, tool, request.params, error); break;
    case Target::Front: reached = front(session, error); break;
    case Target::Element: reached = ofElement(session, request.params, error); break;
    case Target::None: break;
  }
  if (!reached) return "refused: with --deny-app set, the application this call would act on must be known, and it could not be told (" + error + ")";
  for (const Reached& app : *reached) {
    if (isDenied(denied, app.pid, app.bundleId)) {
      std::string who = app.bundleId.empty() ? "pid " + std::to_string(app.pid) : app.bundleId + (app.pid > 0 ? " (pid " + std::to_string(app.pid) + ")" : "");
      return "refused: tarnwick-mcp was started with --deny-app for " + who + ", the application this call would act on";
    }
  }
  return std::nullopt;
}

}  // namespace tarnwick::mcp
