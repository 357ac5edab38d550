/*
 * Pins down the text that a failure response turns into, comparing whole messages. Complete bodies
 * from a plain reader settle which shapes count as an error object and how the rest is shown.
 * Bodies fed in steps by a TrickleReader then settle when the reading ends, and there the counts
 * of reads and of bytes consumed matter as much as the text.
 */
#include "client/server_error.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/readers.h"

namespace client {
namespace {

using testing_support::TrickleReader;

// A body of white space alone is not empty, so the status keeps its ": " with nothing after it. An
// object followed by " trailing" fails ExpectEnd, so the bytes are shown as they came instead of
// the message x.
TEST(ReadServerError, FollowsTheBodyRules) {
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {R"({"error":"domain not found"})", "404 Not Found: domain not found"},
      {"", "404 Not Found"},
      {" \r\n\t ", "404 Not Found: "},
      {"<html>\n<b>bad gateway</b>\n</html>\n",
       "404 Not Found: <html>\n<b>bad gateway</b>\n</html>"},
      {R"({"error":""})", R"(404 Not Found: {"error":""})"},
      {R"({"message":"x"})", R"(404 Not Found: {"message":"x"})"},
      {R"( {"ERROR":"any case"} )", "404 Not Found: any case"},
      {R"({"error":"first","Error":"last"})", "404 Not Found: last"},
      {R"({"error":"kept","error":null})", "404 Not Found: kept"},
      {R"({"error":5})", R"(404 Not Found: {"error":5})"},
      {R"({"error":"x","other":{"error":1}})", "404 Not Found: x"},
      {R"({"nested":{"error":"x"}})", R"(404 Not Found: {"nested":{"error":"x"}})"},
      {R"({"error":"x"} trailing)", R"(404 Not Found: {"error":"x"} trailing)"},
      {R"(["error"])", R"(404 Not Found: ["error"])"},
      {"null", "404 Not Found: null"},
      {R"("error")", R"(404 Not Found: "error")"},
      {"\xC2\xA0 nbsp and ideographic \xE3\x80\x80", "404 Not Found: nbsp and ideographic"},
      {"{\"error\":\"x\"} \r\n", "404 Not Found: x"},
      // Bad text is repaired as in every other answer: U+FFFD for each bad byte or surrogate.
      {"{\"error\":\"bad \xFF byte\"}", "404 Not Found: bad \uFFFD byte"},
      {R"({"error":"lone \ud800 and \udc00"})", "404 Not Found: lone \uFFFD and \uFFFD"},
      {"{\"Error\":\"\xED\xA0\x80\"}", "404 Not Found: \uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    base::StringReader body(c.body);
    EXPECT_EQ(readServerError("404 Not Found", body).message(), c.want) << c.body;
  }
}

// A body that arrives 7 bytes at a time, then ends or fails.
TrickleReader Trickle(std::string data, bool fail) {
  return TrickleReader(std::move(data), 7, fail ? "connection reset" : "");
}

TEST(ReadServerError, ReadsAtMost4096Bytes) {
  // As 585 steps of 7 bytes make 4095, the last read has room for a single byte.
  TrickleReader body = Trickle(std::string(10000, 'x'), false);
  EXPECT_EQ(readServerError("502 Bad Gateway", body).message(),
            "502 Bad Gateway: " + std::string(4096, 'x'));
  EXPECT_EQ(body.consumed(), 4096u);
}

// A server may keep the body open after the message: the reading stops as soon as the bytes so
// far are an error object, whatever may follow later. Bytes that came with it still count.
TEST(ReadServerError, StopsOnceTheMessageIsKnown) {
  // A second read would fail, but read errors are swallowed, so only the read count proves that
  // the loop stopped.
  TrickleReader open(R"({"error":"gone"} )", TrickleReader::kAnyStep, "read past the message");
  EXPECT_EQ(readServerError("404 Not Found", open).message(), "404 Not Found: gone");
  EXPECT_EQ(open.reads(), 1);

  // The object is exactly 16 bytes long, so the first step ends on its closing brace and the rest
  // stays unread.
  TrickleReader later(R"({"error":"gone"}, then more)", 16);
  EXPECT_EQ(readServerError("404 Not Found", later).message(), "404 Not Found: gone");
  EXPECT_EQ(later.consumed(), 16u);

  // In one step the bytes end in "more", not in a brace, and the final parse rejects what follows
  // the object.
  TrickleReader together(R"({"error":"gone"}, then more)", TrickleReader::kAnyStep);
  EXPECT_EQ(readServerError("404 Not Found", together).message(),
            R"(404 Not Found: {"error":"gone"}, then more)");

  TrickleReader no_message(R"({"error":""})", TrickleReader::kAnyStep, "connection reset");
  EXPECT_EQ(readServerError("404 Not Found", no_message).message(),
            R"(404 Not Found: {"error":""})");
  // An empty message does not end the loop, so a second read takes place and meets the error.
  EXPECT_EQ(no_message.reads(), 2);
}

TEST(ReadServerError, UsesWhatArrivedBeforeAReadError) {
  TrickleReader json = Trickle(R"({"error":"partial ok"})", true);
  EXPECT_EQ(readServerError("500 Internal Server Error", json).message(),
            "500 Internal Server Error: partial ok");
  TrickleReader nothing = Trickle("", true);
  EXPECT_EQ(readServerError("500 Internal Server Error", nothing).message(),
            "500 Internal Server Error");
}

}  // namespace
}  // namespace client
