#include "companion/platform/linux/key_codes.h"

#include <array>

namespace tarnwick::linux {
namespace {

// Virtual key code → Linux input event code of the same physical key.
struct KeyPlace {
  uint16_t virtualKeyCode;
  uint16_t evdevCode;
};

constexpr KeyPlace kKeyPlaces[] = {
    // Letters and digits of the main block.
    {0, 30}, {1, 31}, {2, 32}, {3, 33}, {4, 35}, {5, 34}, {6, 44}, {7, 45}, {8, 46}, {9, 47},
    {11, 48}, {12, 16}, {13, 17}, {14, 18}, {15, 19}, {16, 21}, {17, 20}, {18, 2}, {19, 3}, {20, 4},
    {21, 5}, {22, 7}, {23, 6}, {24, 13}, {25, 10}, {26, 8}, {27, 12}, {28, 9}, {29, 11}, {30, 27},
    {31, 24}, {32, 22}, {33, 26}, {34, 23}, {35, 25}, {36, 28}, {37, 38}, {38, 36}, {39, 40}, {40, 37},
    {41, 39}, {42, 43}, {43, 51}, {44, 53}, {45, 49}, {46, 50}, {47, 52}, {48, 15}, {49, 57}, {50, 41},
    {10, 86},   // the key left of Z on ISO keyboards
    {51, 14},   // delete backwards
    {53, 1},    // escape
    {54, 126},  // right command: right meta
    {55, 125},  // command: left meta
    {56, 42},   // shift
    {57, 58},   // caps lock
    {58, 56},   // option: left alt
    {59, 29},   // control
    {60, 54},   // right shift
    {61, 100},  // right option: right alt
    {62, 97},   // right control
    // Keypad.
    {65, 83}, {67, 55}, {69, 78}, {71, 69}, {75, 98}, {76, 96}, {78, 74}, {81, 117}, {82, 82}, {83, 79},
    {84, 80}, {85, 81}, {86, 75}, {87, 76}, {88, 77}, {89, 71}, {91, 72}, {92, 73}, {95, 95},
    // Media keys.
    {72, 115}, {73, 114}, {74, 113},
    // Function keys.
    {122, 59}, {120, 60}, {99, 61}, {118, 62}, {96, 63}, {97, 64}, {98, 65}, {100, 66}, {101, 67},
    {109, 68}, {103, 87}, {111, 88}, {105, 183}, {107, 184}, {113, 185}, {106, 186}, {64, 187},
    {79, 188}, {80, 189}, {90, 190},
    // Japanese keyboards.
    {93, 124}, {94, 89}, {102, 123}, {104, 122},
    // Navigation.
    {110, 127},  // context menu: the compose (menu) key
    {114, 110},  // help: insert, at the same place
    {115, 102}, {116, 104}, {117, 111}, {119, 107}, {121, 109}, {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

constexpr std::array<uint16_t, 128> buildTable() {
  std::array<uint16_t, 128> table{};
  for (const KeyPlace& place : kKeyPlaces) table[place.virtualKeyCode] = place.evdevCode;
  return table;
}

constexpr std::array<uint16_t, 128> kEvdevCodes = buildTable();

}  // namespace

std::optional<uint32_t> evdevCodeFor(uint16_t virtualKeyCode) {
  if (virtualKeyCode >= kEvdevCodes.size() || kEvdevCodes[virtualKeyCode] == 0) return std::nullopt;
  return kEvdevCodes[virtualKeyCode];
}

std::optional<uint8_t> xKeycodeFor(uint16_t virtualKeyCode) {
  std::optional<uint32_t> evdev = evdevCodeFor(virtualKeyCode);
  if (!evdev) return std::nullopt;
  return static_cast<uint8_t>(*evdev + kXkbOffset);
}

uint32_t keyCodeIn(KeyNumbering numbering, uint32_t evdevCode) {
  return numbering == KeyNumbering::Xkb ? evdevCode + kXkbOffset : evdevCode;
}

Modifier modifierOf(uint32_t code, KeyNumbering numbering) {
  struct Place {
    uint32_t evdevCode;
    Modifier modifier;
  };
  constexpr Place kModifierKeys[] = {
      {kEvdevLeftShift, Modifier::Shift}, {kEvdevRightShift, Modifier::Shift},
      {kEvdevLeftControl, Modifier::Control}, {kEvdevRightControl, Modifier::Control},
      {kEvdevLeftAlt, Modifier::Alt}, {kEvdevRightAlt, Modifier::Alt},
  };
  for (const Place& place : kModifierKeys) {
    if (keyCodeIn(numbering, place.evdevCode) == code) return place.modifier;
  }
  return Modifier::None;
}

uint32_t buttonCodeFor(const Event& event) {
  switch (event.type) {
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventLeftMouseDragged: return kButtonLeft;
    case kCGEventRightMouseDown: case kCGEventRightMouseUp: return kButtonLeft + 1;
    default: break;
  }
  // Other buttons: the middle one, then side, extra, forward, back.
  if (event.button >= 2 && event.button <= 7) return kButtonLeft + static_cast<uint32_t>(event.button);
  return kButtonLeft + 2;
}

}  // namespace tarnwick::linux
