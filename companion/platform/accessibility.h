#pragma once
// The accessibility services: elements of other applications' user
// interfaces, their attributes, actions and hit testing. Every call can fail
// with an integer error code (0 = success) as the handlers expect.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "companion/platform/geometry.h"

namespace tarnwick {

using AxError = int32_t;

// Error codes the services report.
inline constexpr AxError kAXErrorSuccess = 0;
inline constexpr AxError kAXErrorFailure = -25200;
inline constexpr AxError kAXErrorIllegalArgument = -25201;
inline constexpr AxError kAXErrorInvalidUIElement = -25202;
inline constexpr AxError kAXErrorCannotComplete = -25204;
inline constexpr AxError kAXErrorAttributeUnsupported = -25205;
inline constexpr AxError kAXErrorActionUnsupported = -25206;
inline constexpr AxError kAXErrorAPIDisabled = -25211;
inline constexpr AxError kAXErrorNoValue = -25212;

// An opaque element handle. Backends derive from it; handles are shared,
// and two handles may denote the same element (see sameElement).
class ElementObject {
 public:
  virtual ~ElementObject() = default;
  // Whether both handles denote the same user-interface element.
  virtual bool denotesSameAs(const ElementObject& other) const = 0;
  // Seconds after which calls on this element give up; 0 means the
  // backend's default. Set through Accessibility::setMessagingTimeout.
  float messagingTimeout = 0;
};
using Element = std::shared_ptr<ElementObject>;

// Element identity: both absent, or both denoting the same element.
inline bool sameElement(const Element& a, const Element& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->denotesSameAs(*b);
}

// A value of a type the logic does not read (dates, URLs, mixed lists).
struct AxOther {
  std::string typeName;
};

// A number value; the services do not tell integers from fractions.
struct AxNumber {
  double value = 0;
};

using ElementList = std::vector<Element>;

// An attribute value: text, number, boolean, element, list of elements,
// point, size, or another type.
using AxValue = std::variant<AxOther, std::string, AxNumber, bool, Element, ElementList, Point, Size>;

// An error code and, on success, a value (which may still be missing).
template <typename T>
struct AxResult {
  AxError error = kAXErrorSuccess;
  std::optional<T> value;
};

// The accessibility operations.
class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // Whether this process may use the services; with prompt, the system may
  // ask the user to grant it (the answer is still the current state).
  virtual bool isProcessTrusted(bool prompt) = 0;
  virtual Element createApplication(int32_t pid) = 0;
  virtual Element createSystemWide() = 0;
  virtual void setMessagingTimeout(const Element& element, float seconds) = 0;
  virtual AxResult<AxValue> copyAttributeValue(const Element& element, const std::string& attribute) = 0;
  virtual AxError setAttributeValue(const Element& element, const std::string& attribute, const AxValue& value) = 0;
  virtual AxResult<bool> isAttributeSettable(const Element& element, const std::string& attribute) = 0;
  virtual AxError performAction(const Element& element, const std::string& action) = 0;
  virtual AxResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;
  // Hit test at a global position; the element under it, if any.
  virtual AxResult<Element> copyElementAtPosition(const Element& systemWide, float x, float y) = 0;
  virtual AxResult<int32_t> getPid(const Element& element) = 0;
  // Called after every request: what was learned about other applications'
  // interfaces during it may be stale by the next.
  virtual void requestDone() {}
};

}  // namespace tarnwick
