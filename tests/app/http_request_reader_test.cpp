// The editor's request reader: what it takes from a connection's bytes, how it frames bodies, and
// where it refuses, whatever pieces the bytes come in.

#include <app/editor/http/request_reader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nightdust::app::editor::http::HttpLimits;
using nightdust::app::editor::http::RequestReader;
using Step = RequestReader::Step;

namespace {

// These limits are low enough for short literals to cross them: a fifth header line, a seventeenth
// body byte, or a header value of 300 characters. The status codes in CASES depend on these
// numbers, so changing one means checking the cases beside it.
HttpLimits smallLimits() {
    HttpLimits limits;
    limits.headBytes = 256;
    limits.headerLines = 4;
    limits.bodyBytes = 16;
    return limits;
}

// Feeds `bytes` in pieces of `piece` bytes (0: whole), going on past the head as the server does, and
// returns where the request came to.
Step feed(RequestReader& reader, const std::string& bytes, std::size_t piece = 0) {
    // The step starts as More, so empty `bytes` return More without a call to take(). The loop
    // also ends at Whole or Refused, and whatever is left of `bytes` is then never handed over.
    Step step = Step::More;
    for (std::size_t at = 0; at < bytes.size() && step == Step::More;) {
        // With `piece` 0 the first pass takes everything. Otherwise the last piece is cut to what
        // is left: 10 bytes in pieces of 7 go in as 7 and 3.
        const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        step = reader.take(std::string_view(bytes).substr(at, n));
        at += n;
        // HeadRead is a stop between head and body. An empty take() makes the reader go on with
        // bytes it already holds; without this the outer loop would end at HeadRead and the body
        // would stay unread.
        while (step == Step::HeadRead)
            step = reader.take({});
    }
    return step;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    Step step;
    int status = 0;        // of a refusal
    std::string body = {}; // of a whole request
};

// All cases are read under smallLimits(). The chunks of 9 and 8 bytes make 17 against a limit of
// 16, and the input ends right after the second size line, so the refusal has to come from the
// announced size and not from data that arrived.
const std::vector<ReadCase> CASES = {
    {"a GET", "GET /api/state HTTP/1.1\r\nHost: a\r\n\r\n", Step::Whole},
    {"bare line ends", "GET / HTTP/1.1\nHost: a\n\n", Step::Whole},
    {"a sized body", "POST /api/set HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", Step::Whole, 0, "hello"},
    {"a chunked body with an extension and a trailer",
     "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nX-T: 1\r\n\r\n",
     Step::Whole, 0, "hello"},
    {"a sized body beyond the limit", "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n", Step::Refused, 413},
    {"a length beyond any number", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
     Step::Refused, 413},
    {"chunks beyond the limit together",
     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n8\r\n", Step::Refused, 413},
    {"a chunk size beyond any number",
     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffffff\r\n", Step::Refused, 413},
    {"a chunk longer than its size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n",
     Step::Refused, 400},
    {"a chunk size that is no number", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
     Step::Refused, 400},
    {"too many header lines", "GET / HTTP/1.1\r\nA: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\n\r\n", Step::Refused,
     431},
    {"a head beyond its bytes", "GET / HTTP/1.1\r\nA: " + std::string(300, 'a') + "\r\n\r\n", Step::Refused,
     431},
    {"both a length and chunks", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
     Step::Refused, 400},
    {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", Step::Refused, 400},
    {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", Step::Refused, 400},
    {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", Step::Refused, 400},
    {"another transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", Step::Refused, 501},
    {"a folded header", "GET / HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n", Step::Refused, 400},
    {"a header without a colon", "GET / HTTP/1.1\r\nA 1\r\n\r\n", Step::Refused, 400},
    {"a control character in a header", std::string("GET / HTTP/1.1\r\nA: 1\x01\r\n\r\n"), Step::Refused,
     400},
    {"a method in lower case", "get / HTTP/1.1\r\n\r\n", Step::Refused, 400},
    {"a target that is no path", "GET http://a/ HTTP/1.1\r\n\r\n", Step::Refused, 400},
    {"a NUL escaped in the path", "GET /a%00b HTTP/1.1\r\n\r\n", Step::Refused, 400},
    {"a NUL escaped in the query", "GET /a?x=%00 HTTP/1.1\r\n\r\n", Step::Refused, 400},
    {"a cut escape", "GET /a?x=%4 HTTP/1.1\r\n\r\n", Step::Refused, 400},
    {"another version", "GET / HTTP/2.0\r\n\r\n", Step::Refused, 505},
    {"three words and more", "GET / HTTP/1.1 x\r\n\r\n", Step::Refused, 400},
};

// Each case is read three times by a new reader: whole, byte by byte, and in sevens. The small
// pieces cut line ends, header names, chunk sizes and escapes at many places, and the outcome must
// not depend on where.
TEST(RequestReaderTest, ReadsOrRefusesAlikeWhateverPiecesTheBytesComeIn) {
    for (const ReadCase& c : CASES) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            RequestReader reader(smallLimits());
            // This is an assertion that stops the test, because the checks below read either the
            // refusal or the request, depending on the step reached.
            ASSERT_EQ(feed(reader, c.bytes, piece), c.step);
            if (c.step == Step::Refused) {
                EXPECT_EQ(reader.refusal().status, c.status) << reader.refusal().message;
                EXPECT_FALSE(reader.refusal().message.empty());
                // This holds for HTTP/1.1 heads too, which would otherwise keep the connection by
                // default.
                EXPECT_FALSE(reader.keepAlive());
            } else {
                EXPECT_EQ(reader.request().body, c.body);
            }
        }
    }
}

TEST(RequestReaderTest, TheTargetIsDecodedAndTheHeadersKept) {
    RequestReader reader(smallLimits());
    // The path's %2E becomes a dot. In the query %41 becomes A and the plus a space, so x reads "A
    // b", while `flag` counts as present without an equals sign.
    ASSERT_EQ(feed(reader, "GET /api/a%2Eb?width=5&x=%41+b&width=6&flag HTTP/1.0\r\nHost:  h:1 \r\n"
                           "connection: Keep-Alive\r\n\r\n"),
              Step::Whole);
    const auto& request = reader.request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/a.b");
    EXPECT_EQ(request.param("width"), "5"); // the first of two
    EXPECT_EQ(request.param("x"), "A b");
    EXPECT_TRUE(request.hasParam("flag"));
    EXPECT_FALSE(request.hasParam("y"));
    // The name is found whatever its case, and the spaces around the value are gone.
    EXPECT_EQ(request.header("HOST"), "h:1");
    EXPECT_EQ(request.minorVersion, 0);
    // HTTP/1.0 closes by default, so only the client's Connection header can make this true, and
    // it is matched though both its name and its value are written in another case.
    EXPECT_TRUE(reader.keepAlive());
}

TEST(RequestReaderTest, KeepingTheConnectionFollowsTheVersionAndTheClient) {
    struct Case {
        std::string head;
        bool keepAlive;
        bool expectsContinue;
    };
    for (const Case& c :
         {Case{"GET / HTTP/1.1\r\n\r\n", true, false},
          Case{"GET / HTTP/1.1\r\nConnection: foo, close\r\n\r\n", false, false},
          Case{"GET / HTTP/1.0\r\n\r\n", false, false},
          Case{"POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n", true, true}}) {
        SCOPED_TRACE(c.head);
        RequestReader reader(smallLimits());
        // take() is called directly, not through feed(), to stop at HeadRead. Both answers must be
        // there before the body is: the last case announces one byte that is never sent.
        ASSERT_EQ(reader.take(c.head), Step::HeadRead);
        EXPECT_EQ(reader.keepAlive(), c.keepAlive);
        EXPECT_EQ(reader.expectsContinue(), c.expectsContinue);
    }
}

// A connection that pipelines its requests gets each in turn: the bytes after one are the next's.
TEST(RequestReaderTest, RequestsThatCameTogetherAreReadInTurn) {
    RequestReader reader(smallLimits());
    ASSERT_EQ(feed(reader, "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET /b HTTP/1.1\r\n\r\n"),
              Step::Whole);
    EXPECT_EQ(reader.request().path, "/a");
    EXPECT_EQ(reader.request().body, "hi");
    reader.next();
    // The second request's bytes came with the first and are still held after next(), so the
    // reader counts as started before anything more arrives.
    EXPECT_TRUE(reader.started());
    // An empty string makes feed() return More without calling the reader. The take({}) after it
    // is what moves on to the held bytes of the second request.
    ASSERT_EQ(feed(reader, std::string()), Step::More);
    Step step = reader.take({});
    while (step == Step::HeadRead)
        step = reader.take({});
    ASSERT_EQ(step, Step::Whole);
    EXPECT_EQ(reader.request().path, "/b");
    EXPECT_TRUE(reader.request().body.empty());
    reader.next();
    EXPECT_FALSE(reader.started());
}

// A flood of head bytes is refused once it passes the limit, not once it ends: what the reader holds
// stays within the limit and one piece.
TEST(RequestReaderTest, AHeadFloodIsRefusedAsItPassesTheLimit) {
    // One flood is a single line that never ends, the other an endless run of short header lines,
    // so neither shape can grow unchecked.
    for (const std::string& flood : {std::string(1024, 'a'), std::string("X: 1\r\n")}) {
        SCOPED_TRACE(flood.substr(0, 6));
        RequestReader reader(smallLimits());
        Step step = reader.take("GET / HTTP/1.1\r\n");
        int pieces = 0;
        // The cap of 1000 pieces turns a reader that never refuses into a failed test instead of
        // an endless loop.
        for (; step == Step::More && pieces < 1000; ++pieces)
            step = reader.take(flood);
        EXPECT_EQ(step, Step::Refused);
        EXPECT_EQ(reader.refusal().status, 431);
        // For the six-byte line the bound is 256 + 6 = 262 bytes, so at most 43 pieces may go in.
        // For the 1024-byte piece it is 1280, so the first one must be refused.
        EXPECT_LE(static_cast<std::size_t>(pieces) * flood.size(), smallLimits().headBytes + flood.size());
    }
}

} // namespace
