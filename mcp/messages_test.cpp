#include "mcp/messages.h"

#include <gtest/gtest.h>

#include "mcp/screen_views.h"

namespace tarnwick::mcp {
namespace {

// Reads a line that must be answered at once and returns the parsed response. It also checks that
// no job was queued and that the line feed framing is there.
Json reply(std::string_view line) {
  Incoming incoming = readMessage(line);
  EXPECT_TRUE(incoming.reply) << line;
  EXPECT_FALSE(incoming.job) << line;
  // EXPECT lets the function go on, so this return keeps the lines below from dereferencing an
  // empty optional.
  if (!incoming.reply) return nullptr;
  EXPECT_EQ(incoming.reply->back(), '\n');
  return Json::parse(*incoming.reply);
}

TEST(Messages, InitializeChoosesTheClientsVersionWhenSupportedElseTheNewest) {
  // Pairs of the version asked for and the version answered. The last two rows, one older and one
  // newer than the supported range, both get the newest.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
      {"2024-11-05", "2025-11-25"}, {"2099-01-01", "2025-11-25"},
  };
  for (const auto& [asked, answered] : cases) {
    Json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                    {"params", {{"protocolVersion", asked}, {"capabilities", Json::object()},
                                {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
    // The request is built as JSON and dumped, so it takes the same path through the parser as a
    // client's line.
    Json response = reply(request.dump());
    EXPECT_EQ(response["id"], 1);
    EXPECT_EQ(response["result"]["protocolVersion"], answered) << asked;
    EXPECT_EQ(response["result"]["serverInfo"]["name"], "tarnwick-mcp");
    EXPECT_EQ(response["result"]["serverInfo"]["version"], "0.1.0");
    EXPECT_TRUE(response["result"]["capabilities"]["tools"].is_object());
  }
}

TEST(Messages, AnswersPingAndListsTools) {
  Json ping = reply(R"({"jsonrpc":"2.0","id":"p-1","method":"ping"})");
  // A string id must come back as a string, unchanged.
  EXPECT_EQ(ping["id"], "p-1");
  EXPECT_EQ(ping["result"], Json::object());
  Json list = reply(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})");
  // Compared with the table itself rather than a fixed number, so adding a tool does not break
  // this test.
  EXPECT_EQ(list["result"]["tools"].size(), tools().size());
}

// A request of the 2026-07-28 era: its version and capabilities in _meta.
Json modern(const char* method, Json params = Json::object(), Json version = "2026-07-28", bool capabilities = true) {
  params["_meta"] = {{"io.modelcontextprotocol/protocolVersion", version}};
  if (capabilities) params["_meta"]["io.modelcontextprotocol/clientCapabilities"] = Json::object();
  return {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
}

TEST(Messages, DiscoverAndTheNewErasResults) {
  Json discover = reply(modern("server/discover").dump())["result"];
  EXPECT_EQ(discover["resultType"], "complete");
  EXPECT_EQ(discover["supportedVersions"][0], "2026-07-28");
  EXPECT_TRUE(discover["capabilities"]["tools"].is_object());
  EXPECT_EQ(discover["serverInfo"]["name"], "tarnwick-mcp");
  EXPECT_EQ(discover["_meta"]["io.modelcontextprotocol/serverInfo"]["name"], "tarnwick-mcp");
  EXPECT_TRUE(discover["ttlMs"].is_number_integer() && discover["ttlMs"] >= 0);
  EXPECT_TRUE(discover["cacheScope"] == "private" || discover["cacheScope"] == "public");

  Json list = reply(modern("tools/list").dump())["result"];
  EXPECT_EQ(list["resultType"], "complete");
  EXPECT_TRUE(list.contains("ttlMs") && list.contains("cacheScope"));
  Json legacy = reply(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")["result"];
  EXPECT_FALSE(legacy.contains("resultType"));

  Json bad = reply(modern("tools/call", {{"name", "click"}, {"arguments", {{"x", 1}}}}).dump())["result"];
  EXPECT_EQ(bad["resultType"], "complete");
  EXPECT_EQ(bad["isError"], true);
  Incoming call = readMessage(modern("tools/call", {{"name", "list_windows"}}).dump());
  ASSERT_TRUE(call.job);
  EXPECT_TRUE(call.job->modern);
  EXPECT_EQ(Json::parse(responseLine(1, errorResult("x"), true))["result"]["resultType"], "complete");
}

TEST(Messages, EveryRequestOfTheNewEraIsChecked) {
  struct Case {
    Json request;
    int code;
  };
  const Case cases[] = {
      {modern("server/discover", Json::object(), "2099-01-01"), kUnsupportedVersion},
      {modern("tools/list", Json::object(), "2025-11-25"), kUnsupportedVersion},
      {modern("tools/call", {{"name", "list_windows"}}, 7), kUnsupportedVersion},
      {modern("tools/list", Json::object(), "2026-07-28", false), kInvalidParams},
      {modern("server/discover", Json::object(), "2026-07-28", false), kInvalidParams},
      {{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "server/discover"}}, kInvalidParams},
  };
  for (const Case& c : cases) {
    Json error = reply(c.request.dump())["error"];
    EXPECT_EQ(error["code"], c.code) << c.request.dump();
    if (c.code != kUnsupportedVersion) continue;
    EXPECT_EQ(error["data"]["supported"][0], "2026-07-28") << c.request.dump();
    EXPECT_EQ(error["data"]["requested"], c.request["params"]["_meta"]["io.modelcontextprotocol/protocolVersion"]);
  }
}

TEST(Messages, ReadOnlyOffersOnlyTheToolsThatLook) {
  Safety readOnly{{}, true, ""};
  Incoming list = readMessage(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", readOnly);
  Json listed = Json::parse(*list.reply);
  for (const Json& tool : listed["result"]["tools"]) {
    EXPECT_EQ(tool["annotations"]["readOnlyHint"], true) << tool["name"];
  }
  Incoming click = readMessage(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"click","arguments":{"x":1,"y":2}}})", readOnly);
  EXPECT_FALSE(click.job);
  EXPECT_EQ(Json::parse(*click.reply)["error"]["code"], kInvalidParams);
}

TEST(Messages, JsonRpcErrors) {
  struct Case {
    const char* line;
    int code;
    // The id expected in the response: null where none could be read, otherwise the request's own.
    Json id;
  };
  // The first row lacks its closing brace, so its id is lost with the rest of the line. The id 1.5
  // is refused as neither string nor integer, hence null. The last row shows that params are
  // checked before the method is chosen: ping needs none, yet an array is refused.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list")", kParseError, nullptr},
      {"not json", kParseError, nullptr},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", kInvalidRequest, nullptr},
      {R"("ping")", kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", kInvalidRequest, nullptr},
      {R"({"jsonrpc":"1.0","id":3,"method":"ping"})", kInvalidRequest, 3},
      {R"({"jsonrpc":"2.0","id":4,"method":7})", kInvalidRequest, 4},
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})", kMethodNotFound, 5},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"rm_rf"}})", kInvalidParams, 6},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{}})", kInvalidParams, 7},
      {R"({"jsonrpc":"2.0","id":8,"method":"ping","params":[1]})", kInvalidParams, 8},
  };
  for (const Case& c : cases) {
    Json response = reply(c.line);
    EXPECT_EQ(response["jsonrpc"], "2.0") << c.line;
    EXPECT_EQ(response["id"], c.id) << c.line;
    EXPECT_EQ(response["error"]["code"], c.code) << c.line;
  }
}

TEST(Messages, ArgumentErrorsAreToolErrorResults) {
  // The tool exists and only "y" is missing, so the response has a "result" with isError set
  // rather than a JSON-RPC "error".
  Json response = reply(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"click","arguments":{"x":1}}})");
  EXPECT_EQ(response["result"]["isError"], true);
  EXPECT_EQ(response["result"]["content"][0]["text"], "invalid arguments: missing argument 'y'");
}

TEST(Messages, ToolCallsBecomeJobsAndCancellationsName) {
  Incoming call = readMessage(
      R"({"jsonrpc":"2.0","id":"c1","method":"tools/call","params":{"name":"press_keys","arguments":{"keys":"cmd+a"}}})");
  // ASSERT, because the checks below dereference the job.
  ASSERT_TRUE(call.job);
  EXPECT_FALSE(call.reply);
  // The key is the id as JSON text, so it includes the quotation marks; the cancellation below
  // must produce the very same text to match.
  EXPECT_EQ(call.job->key, "\"c1\"");
  EXPECT_EQ(call.job->request.method, "press-key");

  Incoming cancel = readMessage(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"c1","reason":"user"}})");
  EXPECT_EQ(cancel.cancel, "\"c1\"");
  EXPECT_FALSE(cancel.reply);
}

TEST(Messages, NotificationsAndClientResponsesGetNoAnswer) {
  // Covers an unknown notification, a response to a request the server did not send, an empty
  // line, and a line of blanks with a carriage return. Each must leave all three fields of
  // Incoming empty.
  for (const char* line : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","method":"notifications/whatever","params":{}})",
                           R"({"jsonrpc":"2.0","id":1,"result":{}})", "", "  \r"}) {
    Incoming incoming = readMessage(line);
    EXPECT_FALSE(incoming.reply) << line;
    EXPECT_FALSE(incoming.job) << line;
    EXPECT_FALSE(incoming.cancel) << line;
  }
}

TEST(Messages, SmallCaptureImagePassesThroughUntouched) {
  const std::string data = "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAFUlEQVR4AWP8//8/Awww/v//nwEGAGjYBf2nN3tUAAAAAElFTkSuQmCC";
  Answer capture = readAnswer(R"({"id":1,"ok":true,"result":{"at":1700000000000,"bytesBase64":")" + data +
                                  R"(","format":"png","height":2,"width":4}})",
                              true);
  std::string error;
  std::optional<Shot> shot = prepareShot(capture, SizeLimits{}, error);
  ASSERT_TRUE(shot) << error;
  CallResult result = imageResult(shot->base64, describeShot(*shot), shot->facts);
  Json response = Json::parse(responseLine(3, result));
  const Json& content = response["result"]["content"];
  EXPECT_EQ(content[0], Json({{"type", "image"}, {"mimeType", "image/png"}, {"data", data}}));
  EXPECT_TRUE(content[1]["text"].get<std::string>().starts_with("PNG screenshot of the first display, 4x2 pixels"));
  EXPECT_EQ(response["result"]["structuredContent"],
            Json({{"height", 2}, {"width", 4}, {"scale", 1.0}, {"screenWidth", 4.0}, {"screenHeight", 2.0}}));
}

TEST(Messages, CompanionFailuresAreToolErrors) {
  const Tool* press = findTool("press_element");
  CallResult stale = toolResult(*press, readAnswer(R"({"id":1,"ok":true,"result":{"code":"stale-ref","ok":false}})", false));
  EXPECT_EQ(stale.result["isError"], true);
  EXPECT_FALSE(stale.result.contains("structuredContent"));
  EXPECT_EQ(stale.result["content"][0]["text"], R"({"code":"stale-ref","ok":false})");

  CallResult error = toolResult(*findTool("list_windows"),
      readAnswer(R"({"id":2,"ok":false,"error":{"code":"capture-failed","message":"no capturable on-screen window for the app"}})", true));
  EXPECT_EQ(error.result["isError"], true);
  EXPECT_EQ(error.result["content"][0]["text"], "capture-failed: no capturable on-screen window for the app");

  CallResult apps = toolResult(*findTool("list_applications"), readAnswer(R"({"id":3,"ok":true,"result":[{"pid":1}]})", false));
  EXPECT_EQ(apps.result["isError"], false);
  EXPECT_EQ(apps.result["structuredContent"], Json::parse(R"({"applications":[{"pid":1}]})"));
}

}  // namespace
}  // namespace tarnwick::mcp
