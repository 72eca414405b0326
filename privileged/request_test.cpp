/*
 * Drives readRequest with whole encoded requests and never calls its helpers directly. Many cases
 * take validRequest, change it and send it through readJson; requestCodeOf then folds the outcome
 * into one string, so acceptance and refusal are compared in the same way. Many limits are tested
 * in pairs, the last accepted value beside the first refused one. The process id and paths need
 * not exist, since this stage does not ask the system about them.
 */
#include "privileged/request.h"

#include <functional>

#include <gtest/gtest.h>

#include "common/base64.h"

namespace tarnwick {
namespace {

// Builds a new object on each call, so a case may change it freely. "inputFiles" is left out
// because a request is valid without it.
Json validRequest() {
  return Json{{"argv", {"/bin/ls", "-l"}},
              {"cwd", "/"},
              {"cancelPath", "/private/tmp/owner/cancel"},
              {"parentPid", 1234},
              {"parentIdentity", "Mon Jan  1 12:00:00 2024"},
              {"timeoutMs", 5000},
              {"outputLimitBytes", 4096}};
}

// The returned view outlives the argument: it refers to a constant from refusal.h or to the
// literal. "accepted" is not a refusal code, so the two outcomes cannot be confused.
std::string_view requestCodeOf(const Checked<Request>& checked) {
  const Refusal* refusal = refusalOf(checked);
  return refusal ? refusal->code : "accepted";
}

// Goes through JSON text and base64, so each case also passes the decoding and parsing steps.
Checked<Request> readJson(const Json& request) {
  return readRequest(base64Encode(request.dump()));
}

// One change to the valid request and the outcome it must have.
struct KeyCase {
  const char* name;
  // Edits the request in place before it is encoded.
  std::function<void(Json&)> change;
  // A refusal code, or "accepted" as requestCodeOf spells it.
  std::string_view expected;
};

TEST(ReadRequest, AppliesEveryKeyRule) {
  // Exactly at the byte limit; the refused case appends one more byte to reach 2001. Two of the
  // lambdas hold a reference to it, so it must live as long as the table.
  const std::string longest(2000, 'a');
  const KeyCase cases[] = {
      {"valid", [](Json&) {}, "accepted"},
      {"argv missing", [](Json& r) { r.erase("argv"); }, kCommandInvalid},
      {"argv not an array", [](Json& r) { r["argv"] = "/bin/ls"; }, kCommandInvalid},
      {"argv empty", [](Json& r) { r["argv"] = Json::array(); }, kCommandInvalid},
      {"argv 65 elements", [](Json& r) { r["argv"] = Json(std::vector<std::string>(65, "x")); }, kCommandInvalid},
      {"argv 64 elements", [](Json& r) { r["argv"] = Json(std::vector<std::string>(64, "x")); }, "accepted"},
      {"argv empty element", [](Json& r) { r["argv"][1] = ""; }, kCommandInvalid},
      {"argv element of 2000 bytes", [&](Json& r) { r["argv"][1] = longest; }, "accepted"},
      {"argv element of 2001 bytes", [&](Json& r) { r["argv"][1] = longest + "b"; }, kCommandInvalid},
      {"argv element 2000 bytes in 1000 characters", [](Json& r) {
         std::string twoByte;
         // 1001 characters of two bytes each make 2002 bytes. That is over the limit of 2000
         // bytes, while a rule counting characters would let it pass.
         for (int i = 0; i < 1001; ++i) twoByte += "\xc3\xa9";
         r["argv"][1] = twoByte;
       }, kCommandInvalid},
      {"argv element with NUL", [](Json& r) { r["argv"][1] = std::string("a\0b", 3); }, kCommandInvalid},
      {"argv non-string element", [](Json& r) { r["argv"][1] = 5; }, kCommandInvalid},
      {"cwd relative", [](Json& r) { r["cwd"] = "tmp"; }, kCommandInvalid},
      {"cwd not a string", [](Json& r) { r["cwd"] = Json::array({"/"}); }, kCommandInvalid},
      {"cancelPath missing", [](Json& r) { r.erase("cancelPath"); }, kCommandInvalid},
      {"cancelPath under /tmp", [](Json& r) { r["cancelPath"] = "/tmp/owner/cancel"; }, kCancelPathInvalid},
      {"cancelPath under folders", [](Json& r) { r["cancelPath"] = "/private/var/folders/x/c"; }, "accepted"},
      {"cancelPath prefix without slash", [](Json& r) { r["cancelPath"] = "/private/tmpx/c"; }, kCancelPathInvalid},
      {"parentPid 1", [](Json& r) { r["parentPid"] = 1; }, kCommandInvalid},
      {"parentPid 2", [](Json& r) { r["parentPid"] = 2; }, "accepted"},
      {"parentPid 2.0", [](Json& r) { r["parentPid"] = 2.0; }, "accepted"},
      {"parentPid fraction", [](Json& r) { r["parentPid"] = 2.5; }, kCommandInvalid},
      {"parentPid above int32", [](Json& r) { r["parentPid"] = 2147483648LL; }, kCommandInvalid},
      {"parentPid int32 max", [](Json& r) { r["parentPid"] = 2147483647LL; }, "accepted"},
      {"parentPid string", [](Json& r) { r["parentPid"] = "1234"; }, kCommandInvalid},
      {"parentPid boolean", [](Json& r) { r["parentPid"] = true; }, kCommandInvalid},
      {"parentIdentity empty", [](Json& r) { r["parentIdentity"] = ""; }, kCommandInvalid},
      {"parentIdentity 128 characters", [](Json& r) { r["parentIdentity"] = std::string(128, 'x'); }, "accepted"},
      {"parentIdentity 129 characters", [](Json& r) { r["parentIdentity"] = std::string(129, 'x'); }, kCommandInvalid},
      {"parentIdentity 128 clusters of many bytes", [](Json& r) {
         std::string text;
         // Each round adds three bytes, so the text has 384 bytes and 256 code points but only 128
         // characters, which is the limit.
         for (int i = 0; i < 128; ++i) text += "e\xcc\x81";  // e + combining acute: one character
         r["parentIdentity"] = text;
       }, "accepted"},
      {"timeoutMs 999", [](Json& r) { r["timeoutMs"] = 999; }, kCommandInvalid},
      {"timeoutMs 1000", [](Json& r) { r["timeoutMs"] = 1000; }, "accepted"},
      {"timeoutMs 120000", [](Json& r) { r["timeoutMs"] = 120000; }, "accepted"},
      {"timeoutMs 120001", [](Json& r) { r["timeoutMs"] = 120001; }, kCommandInvalid},
      {"timeoutMs 1e300", [](Json& r) { r["timeoutMs"] = 1e300; }, kCommandInvalid},
      {"outputLimitBytes 1023", [](Json& r) { r["outputLimitBytes"] = 1023; }, kCommandInvalid},
      {"outputLimitBytes 1024", [](Json& r) { r["outputLimitBytes"] = 1024; }, "accepted"},
      {"outputLimitBytes 32768", [](Json& r) { r["outputLimitBytes"] = 32768; }, "accepted"},
      {"outputLimitBytes 32769", [](Json& r) { r["outputLimitBytes"] = 32769; }, kCommandInvalid},
      {"outputLimitBytes missing", [](Json& r) { r.erase("outputLimitBytes"); }, kCommandInvalid},
      {"unknown key ignored", [](Json& r) { r["extra"] = {1, 2}; }, "accepted"},
      // A broken key refuses as invalid even when the cancel path is outside its prefixes.
      {"bad key before bad prefix", [](Json& r) {
         r["cancelPath"] = "/tmp/c";
         // Below the minimum of 1000, which readKeys finds before the prefix is looked at.
         r["timeoutMs"] = 1;
       }, kCommandInvalid},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so one change cannot leak into the next.
    Json request = validRequest();
    c.change(request);
    EXPECT_EQ(requestCodeOf(readJson(request)), c.expected);
  }
}

TEST(ReadRequest, RefusesWhatIsNotBase64OfAnObject) {
  // The text is valid as it stands, so in the whitespace cases below the added character alone
  // must cause the refusal.
  const std::string encoded = base64Encode(validRequest().dump());
  // The last three rows are proper base64 and fail later: "cut JSON" in the parser, the array and
  // the string because the top level must be an object.
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty argument"},
      {encoded + "\n", "trailing line break"},
      {encoded.substr(0, 8) + "\n" + encoded.substr(8), "line break inside"},
      {" " + encoded, "leading space"},
      {base64Encode(std::string_view("[1,2]")), "array at top level"},
      {base64Encode(std::string_view("{\"argv\":")), "cut JSON"},
      {base64Encode(std::string_view("\"text\"")), "string at top level"},
  };
  for (const auto& [argument, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(requestCodeOf(readRequest(argument)), kCommandInvalid);
  }
}

// Pads the request with an ignored key to exactly `size` bytes of JSON.
std::string requestOfSize(size_t size) {
  // The size must be at least that of the request with an empty pad, or the subtraction below
  // would wrap around.
  Json request = validRequest();
  request["pad"] = "";
  // Measured with the empty key already in place, so its name and quotes are counted. The letter p
  // needs no escaping in JSON, so each one adds exactly one byte.
  size_t base = request.dump().size();
  request["pad"] = std::string(size - base, 'p');
  return request.dump();
}

// The encoded text is longer than the limit in both cases, about 21848 characters for 16384 bytes,
// which shows that only the decoded size counts.
TEST(ReadRequest, LimitsTheDecodedRequestTo16384Bytes) {
  std::string exact = requestOfSize(16384);
  // Checks the helper itself: with a wrong size the "accepted" below would prove nothing about the
  // limit.
  ASSERT_EQ(exact.size(), 16384u);
  EXPECT_EQ(requestCodeOf(readRequest(base64Encode(exact))), "accepted");
  std::string over = requestOfSize(16385);
  EXPECT_EQ(requestCodeOf(readRequest(base64Encode(over))), kCommandInvalid);
}

TEST(ReadRequest, KeepsInputFilesOnlyWhenAnArrayOfObjects) {
  // The number is how many entries must survive. In the third row a single non-object also drops
  // the valid entry beside it, and the request is still accepted.
  const std::pair<Json, size_t> cases[] = {
      {Json::array({Json::object({{"index", 2}})}), 1},
      {Json::array({Json::object(), Json::object()}), 2},
      {Json::array({Json::object(), 1}), 0},
      {Json("file"), 0},
      {Json::object({{"index", 2}}), 0},
  };
  for (const auto& [value, count] : cases) {
    SCOPED_TRACE(value.dump());
    Json request = validRequest();
    request["inputFiles"] = value;
    Checked<Request> read = readJson(request);
    // Must stop the test on failure, because std::get throws when the variant holds a Refusal.
    ASSERT_EQ(requestCodeOf(read), "accepted");
    EXPECT_EQ(std::get<Request>(read).inputFiles.size(), count);
  }
}

TEST(ReadRequest, CarriesTheValuesOfAValidRequest) {
  Checked<Request> read = readJson(validRequest());
  ASSERT_EQ(requestCodeOf(read), "accepted");
  const Request& request = std::get<Request>(read);
  EXPECT_EQ(request.argv, (std::vector<std::string>{"/bin/ls", "-l"}));
  EXPECT_EQ(request.cwd, "/");
  EXPECT_EQ(request.cancelPath, "/private/tmp/owner/cancel");
  EXPECT_EQ(request.parentPid, 1234);
  EXPECT_EQ(request.parentIdentity, "Mon Jan  1 12:00:00 2024");
  EXPECT_EQ(request.timeoutMs, 5000);
  EXPECT_EQ(request.outputLimitBytes, 4096);
  // The key is absent from validRequest, which is the same as an empty list.
  EXPECT_TRUE(request.inputFiles.empty());
}

}  // namespace
}  // namespace tarnwick
