#pragma once
// Small operations on one accessibility element, shared by every handler
// that reads or acts on another application's user interface, and the role
// sets that decide what a tree snapshot shows. Nothing here fails loudly: an
// absent value is an empty optional or an empty list.
//
// The dc16* operations are a second generation that behaves like its older
// twin except where noted.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "companion/platform/accessibility.h"

namespace tarnwick {

// Roles that make an element eligible for a tree snapshot.
const std::set<std::string>& axInteractiveRoles();
// Roles whose "AXValue" a snapshot shows.
const std::set<std::string>& axValueRoles();
// Roles for which a snapshot asks whether "AXValue" can be set.
const std::set<std::string>& axSettableRoles();
// Roles that a snapshot never enters.
const std::set<std::string>& axSkipRoles();
// Builds the four sets; called once at start-up.
void buildAxRoleSets();

std::optional<AxValue> axCopy(Accessibility& ax, const Element& element, const std::string& attribute);

// A text attribute as text; a number as its decimal text; anything else
// gives nothing.
std::optional<std::string> axString(Accessibility& ax, const Element& element, const std::string& attribute);
std::optional<std::string> dc16String(Accessibility& ax, const Element& element, const std::string& attribute);

// Control characters become blanks, the ends are trimmed, and the text is
// cut to max user-perceived characters; nothing when it ends up empty.
std::optional<std::string> axClip(const std::optional<std::string>& text, size_t max);

// Most characters of a title, label or value in an element's brief form.
inline constexpr size_t kBriefTextMax = 120;
// As axClip, and trims again after cutting.
std::optional<std::string> dc16Clip(const std::optional<std::string>& text, size_t max);

// "AXPosition" and "AXSize" as a rectangle, when both are geometry values.
std::optional<Rect> axFrame(Accessibility& ax, const Element& element);
std::optional<Rect> dc16AxFrame(Accessibility& ax, const Element& element);

ElementList axChildren(Accessibility& ax, const Element& element);
ElementList dc16Children(Accessibility& ax, const Element& element, const std::string& attribute = "AXChildren");

std::vector<std::string> axActions(Accessibility& ax, const Element& element);
bool axSettable(Accessibility& ax, const Element& element, const std::string& attribute);

// The focused window, else the main window, else the first window; null
// when there is none.
Element axFrontWindow(Accessibility& ax, const Element& application);

bool axIsSecure(const std::string& role, const std::optional<std::string>& subrole);

// 32-bit FNV-1a of role|title|label as 8 lower-case hexadecimal digits.
std::string axSignature(const std::string& role, const std::optional<std::string>& title,
                        const std::optional<std::string>& label);

// The matching form of a text: NFKC, lower-cased, without white space,
// punctuation or symbols.
std::string dc16Normalize(const std::string& text);

// The decimal text of a number value.
std::string numberText(double value);

}  // namespace tarnwick
