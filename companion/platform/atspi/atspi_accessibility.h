#pragma once
// The accessibility services of a live Linux desktop, spoken over the
// AT-SPI accessibility bus. Every call waits at most the element's
// messaging timeout; an application that stops answering costs that once
// per request, and later calls on it in the same request fail at once.
// Used from the request thread only.

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "companion/platform/accessibility.h"
#include "companion/platform/atspi/desktop_windows.h"
#include "companion/platform/atspi/element.h"
#include "companion/platform/atspi/objects.h"
#include "companion/platform/atspi/roles.h"
#include "companion/platform/dbus/bus.h"

namespace tarnwick::atspi {

// Accessibility through AT-SPI, with the window manager for window moves.
class AtspiAccessibility : public Accessibility {
 public:
  explicit AtspiAccessibility(DesktopWindows& windows) : windows_(windows) {}

  bool isProcessTrusted(bool prompt) override;
  Element createApplication(int32_t pid) override;
  Element createSystemWide() override;
  void setMessagingTimeout(const Element& element, float seconds) override;
  AxResult<AxValue> copyAttributeValue(const Element& element, const std::string& attribute) override;
  AxError setAttributeValue(const Element& element, const std::string& attribute, const AxValue& value) override;
  AxResult<bool> isAttributeSettable(const Element& element, const std::string& attribute) override;
  AxError performAction(const Element& element, const std::string& action) override;
  AxResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  AxResult<Element> copyElementAtPosition(const Element& systemWide, float x, float y) override;
  AxResult<int32_t> getPid(const Element& element) override;
  void requestDone() override;

  // Opens the location field of the file chooser in front, if one is; the
  // desktop's answer to the "go to folder" stroke.
  bool showFileLocation();
  // Answers the file dialogs' "go to folder" stroke (command+shift+G), which
  // GTK's file chooser has no key for, by opening its location field; true
  // when it took the stroke.
  bool takeGoToFolderStroke(uint16_t keyCode, uint64_t flags);
  // Method calls sent on the accessibility bus so far (for measurements).
  uint64_t callsSent() const { return objects_ ? objects_->callsSent() : 0; }

 private:
  Objects* objects();
  Element node(const ObjectRef& object, int timeoutMs, HandleKind kind = HandleKind::Node);
  std::optional<ObjectRef> applicationObject(int32_t pid);
  std::optional<int32_t> pidOf(const std::string& busName);

  AxResult<AxValue> applicationAttribute(const AtspiElement& app, const std::string& attribute, int t);
  AxResult<AxValue> nodeAttribute(const AtspiElement& element, const std::string& attribute, int t);
  AxResult<AxValue> menuLevelAttribute(const AtspiElement& element, const std::string& attribute, int t);

  AxResult<AxRoles> rolesOf(const ObjectRef& object, int t);
  AxResult<RoleFacts> roleFactsOf(const ObjectRef& object, int t);
  AxResult<AxValue> valueOf(const ObjectRef& object, int t);
  AxResult<AxValue> childElements(const ObjectRef& object, int t);
  AxResult<AxValue> titleOf(const ObjectRef& object, int t);
  AxResult<AxValue> identifierOf(const ObjectRef& object, int t);
  AxResult<bool> hasStateOf(const ObjectRef& object, int state, int t);
  std::optional<ObjectRef> editableChild(const ObjectRef& object, int t);
  bool isWindow(const ObjectRef& object, int t);

  std::vector<ObjectRef> windowsOf(const ObjectRef& app, int32_t pid, int t);
  std::optional<ObjectRef> focusedWindow(const ObjectRef& app, int32_t pid, int t);
  // The first descendant with all these states (in the toolkit's order).
  std::optional<ObjectRef> firstMatch(const ObjectRef& root, const std::vector<int>& states, int t);
  std::optional<ObjectRef> firstWithRole(const ObjectRef& root, int role, int t);
  // The shown window that an AT-SPI window is: on X11 the one of its owner
  // with the same frame; where positions are window-relative, the one of
  // its owner with its title, or its size, or the only one.
  std::optional<DesktopWindow> desktopWindowFor(const ObjectRef& window, int t);
  std::optional<size_t> shownIndex(const ObjectRef& window, int32_t pid, const std::vector<DesktopWindow>& shown, int t);
  // The application's AT-SPI window that shows as that window.
  std::optional<ObjectRef> windowShownAs(const ObjectRef& app, const DesktopWindow& shown, int t);
  // Where positions are window-relative: where the window's positions
  // count from on screen, and the screen units a position's unit takes.
  struct Placement {
    Point origin;
    double scale = 1;
  };
  std::optional<Placement> originOf(const ObjectRef& window, int t);
  std::optional<Placement> placeWindow(const ObjectRef& window, int t);
  // Where the window's surface proper (its decorations and contents,
  // without the shadow a toolkit may draw around them) lies inside what the
  // toolkit reports for the window.
  Rect surfaceInside(const ObjectRef& window, const Rect& reported, bool clientDecorated, int t);
  // An object's frame in screen coordinates; a window's is its frame on the
  // desktop, decorations included.
  AxResult<Rect> screenFrame(const ObjectRef& object, int t);

  AxError setValue(const ObjectRef& object, const AxValue& value, int t);
  // The top-level window an object is in.
  std::optional<ObjectRef> windowOf(const ObjectRef& object, int t);
  // Waits (at most 2 s) until the file chooser around a field takes its new
  // text, so that Return confirms it.
  void awaitChooserReady(const ObjectRef& field, int t);
  AxError windowWrite(const ObjectRef& object, const std::string& attribute, const AxValue& value, int t);
  AxError press(const ObjectRef& object, int t);
  AxError doAction(const ObjectRef& object, int32_t index, int t);

  dbus::Bus* bus();
  dbus::Bus* session();
  bool accessibilityEnabled();
  void enableAccessibility();

  DesktopWindows& windows_;
  std::unique_ptr<dbus::Bus> bus_;
  std::unique_ptr<dbus::Bus> session_;
  std::unique_ptr<Objects> objects_;
  std::chrono::steady_clock::time_point lastAttempt_{};
  std::map<std::string, int32_t> pids_;  // bus names are never reused, so this stays true
  // The windows' origins found in this request, until it changes something.
  std::map<ObjectRef, std::optional<Placement>> origins_;
  // Surfaces found inside client-decorated windows, kept while the window
  // keeps its size.
  struct Surface {
    Size reported;
    Rect inside;
  };
  std::map<ObjectRef, Surface> surfaces_;
};

}  // namespace tarnwick::atspi
