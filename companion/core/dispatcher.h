#pragma once
// Turns one parsed request into exactly one reply: finds the method's row,
// reads and checks its parameters, calls its handler and writes the reply.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "companion/core/params.h"
#include "companion/core/protocol.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// An error reply's code and message.
struct ErrorReply {
  std::string code;
  std::string message;
};

// A result already written as compact JSON text: an answer that never
// changes, or one written directly because it is asked for often.
struct SerializedResult {
  std::string text;
};

// What a first-group row answers: a result for a success reply, or an error.
using RowReply = std::variant<Json, ErrorReply, SerializedResult>;

inline RowReply badParams(std::string message) { return ErrorReply{"bad-params", std::move(message)}; }

// A method of the first group: it reads and checks its own parameters.
struct MethodRow {
  std::string_view method;
  RowReply (*run)(Platform& platform, const Params& params);
};

// A method of the second group: its handler takes the raw params (or none)
// and always answers with a result object.
using Dc16Reply = std::variant<Json, SerializedResult>;
struct Dc16Row {
  std::string_view method;
  Dc16Reply (*run)(Platform& platform, const Json* params);
};

// The methods the dispatcher answers, handed to it by the program that
// serves: the first group's rows, then the second group's, each in the order
// the names are tried.
struct MethodTable {
  std::span<const MethodRow> methods;
  std::span<const Dc16Row> dc16;
};

// The row of "info", the one method of the dispatcher's own.
std::span<const MethodRow> infoRows();

// The capability names that the second group adds, built on first use.
const std::vector<std::string>& dc16Capabilities();

// The "info" result: version, platform and capabilities, and the same
// serialised once.
Json info();
std::string_view infoText();

// Answers one request from the table's rows, or as an unknown method.
void dispatch(const MethodTable& table, Platform& platform, Wire& wire, int64_t id, const std::string& method,
              const Json* params);

}  // namespace tarnwick
