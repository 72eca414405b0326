/*
 * Compares the hand-written request reader with a reference that parses the whole document. The
 * first test runs valid and broken lines through both and wants the same verdict and the same
 * request, so no expected result is written down per line. The second spells out the expected
 * fields, which catches a mistake that both readers would share.
 */
#include "companion/core/request_reader.h"

#include <gtest/gtest.h>

#include "companion/testing/reference_request.h"

namespace tarnwick {
namespace {

// nested(2) is "[[]]". levels must not be negative, as it becomes an unsigned string length.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Lines the reader must judge exactly as the whole-document parse does:
// where it reads JSON by hand it is most likely to differ.
TEST(RequestReader, AgreesWithTheWholeDocumentParse) {
  const std::string lines[] = {
      // keys and strings with escapes
      R"({"\u0069d":1,"m\u0065thod":"in\u0066o"})",
      R"({"id":1,"method":"\ud83d\ude00 \u00E9 \" \\ \/ \b \f \n \r \t"})",
      R"({"id":1,"method":"\u0000"})",
      R"({"id":1,"method":"\ud83d"})",
      R"({"id":1,"method":"\ude00"})",
      R"({"id":1,"method":"\ud83d\u0041"})",
      R"({"id":1,"method":"\ud83dx"})",
      R"({"id":1,"method":"\u12"})",
      R"({"id":1,"method":"\x"})",
      R"({"id":1,"method":"\u-123"})",
      R"({"id":1,"method":"\u+123"})",
      "{\"id\":1,\"method\":\"a\x01\"}",
      std::string("{\"id\":1,\"method\":\"a\0\"}", 20),
      "{\"id\":1,\"method\":\"\xf0\x9f\x98\x80\"}",
      "{\"id\":1,\"method\":\"\xc0\xaf\"}",
      "{\"id\":1,\"method\":\"\xed\xa0\x80\"}",
      "{\"id\":1,\"method\":\"\xe2\x82\"}",
      // duplicate keys count by their last value
      R"({"id":1,"id":"x","method":"a"})",
      R"({"id":"x","id":2,"method":"a"})",
      R"({"id":1,"method":"a","method":5})",
      R"({"id":1,"method":"a","params":{"x":1},"params":[]})",
      R"({"id":1,"method":"a","params":[],"params":{"y":[1,{"z":null}]}})",
      // numbers, as ids and elsewhere
      R"({"id":-0,"method":"a"})",
      R"({"id":0.0,"method":"a"})",
      R"({"id":1e2,"method":"a"})",
      R"({"id":1E+2,"method":"a"})",
      R"({"id":-1.0e0,"method":"a"})",
      R"({"id":1e-400,"method":"a"})",
      R"({"id":01,"method":"a"})",
      R"({"id":1.,"method":"a"})",
      R"({"id":.5,"method":"a"})",
      R"({"id":-,"method":"a"})",
      R"({"id":1e,"method":"a"})",
      R"({"id":+1,"method":"a"})",
      R"({"id":-9223372036854775808,"method":"a"})",
      R"({"id":-9223372036854775809,"method":"a"})",
      R"({"id":9223372036854775807,"method":"a"})",
      R"({"id":18446744073709551615,"method":"a"})",
      R"({"id":18446744073709551616,"method":"a"})",
      R"({"id":4611686018427387904e1,"method":"a"})",
      "{\"id\":1" + std::string(400, '0') + ",\"method\":\"a\"}",
      R"({"id":1,"method":"a","x":1e400})",
      R"({"id":1,"method":"a","params":{"x":-1e400}})",
      R"({"id":1,"method":"a","x":[1.5e-3,-0,0]})",
      // other values and structure
      R"({"id":true,"method":"a"})",
      R"({"id":1,"method":"a","x":[true,false,null,"s",{}]})",
      R"({"id":1,"method":"a","x":tru})",
      R"({"id":1,"method":"a","x":nulll})",
      R"({"id":1,"method":"a",})",
      R"({"id":1,"method":"a","x":[1,]})",
      R"({"id":1,"method":"a","x":[,1]})",
      R"({"id" 1,"method":"a"})",
      R"({id:1,"method":"a"})",
      R"({"id":1 "method":"a"})",
      R"({"id":1,"method":"a"}})",
      R"({"id":1,"method":"a")",
      R"({"id":1,"method":"a","params":{}})",
      R"({"id":1,"method":"a","params":{"a":{"b":[1,2,{"c":"\u00e9"}]}}})",
      "{}",
      "[]",
      "\"id\"",
      "5",
      "",
      // blanks and the byte order mark
      " \t\r\n{ \"id\" : 1 , \"method\" : \"a\" } \r\n\t",
      "{\"id\":1,\"method\":\"a\"}\f",
      "\xEF\xBB\xBF{\"id\":1,\"method\":\"a\"}",
      "\xEF\xBB\xBF\xEF\xBB\xBF{\"id\":1,\"method\":\"a\"}",
      " \xEF\xBB\xBF{\"id\":1,\"method\":\"a\"}",
      std::string("{\"id\":1,\"method\":\"a\"}\0", 23),
      // nesting at and past the limit
      "{\"id\":1,\"method\":\"a\",\"x\":" + nested(kMaxJsonDepth - 1) + "}",
      "{\"id\":1,\"method\":\"a\",\"x\":" + nested(kMaxJsonDepth) + "}",
      "{\"id\":1,\"method\":\"a\",\"params\":{\"x\":" + nested(kMaxJsonDepth - 2) + "}}",
      "{\"id\":1,\"method\":\"a\",\"params\":{\"x\":" + nested(kMaxJsonDepth - 1) + "}}",
  };
  // A mismatch does not stop the loop, so one run reports every line on which the two readers
  // differ.
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::optional<RequestLine> expected = testing::referenceRequestLine(line);
    std::optional<RequestLine> actual = readRequestLine(line);
    // Checked apart from the contents, so a failure shows which of the two accepted the line.
    EXPECT_EQ(actual.has_value(), expected.has_value());
    EXPECT_TRUE(testing::sameRequest(actual, expected));
  }
}

TEST(RequestReader, ReadsTheFields) {
  // The fields come out of their usual order, one key is escaped, and the "id" inside "other" must
  // not count: value(2) steps over that object without storing anything. -7.0 is read as a double
  // and accepted because its value is integral.
  std::optional<RequestLine> request =
      readRequestLine(R"({"params":{"n":[1,2.5]},"m\u0065thod":"caf\u00e9","id":-7.0,"other":{"id":3}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->id, -7);
  // 0xC3 0xA9 is the UTF-8 form of U+00E9.
  EXPECT_EQ(request->method, "caf\xc3\xa9");
  EXPECT_EQ(request->params, Json::parse(R"({"n":[1,2.5]})"));
  // Params of another type leave the request well formed, only without params.
  EXPECT_FALSE(readRequestLine(R"({"id":1,"method":"a","params":"x"})")->params);
}

}  // namespace
}  // namespace tarnwick
