// The request reader: what it takes, what it refuses and when, fed whole
// and a byte at a time.
#include "tools/web/request_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using belumira::HttpLimits;
using belumira::RequestHead;
using belumira::RequestReader;
using State = RequestReader::State;

// A picture with this header gets the big cap, as the operator's token does.
std::size_t Cap(const HttpLimits& l, const RequestHead& h) {
  // The value must be exactly "yes"; a missing or different one gets the small cap. The cases
  // below pin the two caps at 16384 and 33554432 bytes.
  return h.Header("X-Big") == "yes" ? l.maxPicture : l.maxBody;
}

// What one run of the reader ended with. The input may go on past the request, so the bytes used
// can be fewer than the bytes given.
struct Fed {
  State state;
  int status;
  std::string request;  // Take() when done
  std::size_t used;     // bytes taken of the input
  std::size_t kept;     // the most the reader held at once (line and body)
};

// Drives a new reader until it is done, has failed or the input runs out. A request cut short is
// no error here: it ends in Head or Body, and cases such as bodyUnfinished expect just that.
Fed Feed(const std::string& in, bool byteAtATime) {
  HttpLimits l;
  // The callback refers to the limits above, so they are declared first and outlive the reader.
  RequestReader r(l, [&l](const RequestHead& h) { return Cap(l, h); });
  std::size_t used = 0;
  if (byteAtATime) {
    while (used < in.size() && (r.Current() == State::Head || r.Current() == State::Body))
      used += r.Feed(in.data() + used, 1);
  } else {
    // The reader stops once at the end of the head.
    while (used < in.size() && (r.Current() == State::Head || r.Current() == State::Body)) {
      const std::size_t took = r.Feed(in.data() + used, in.size() - used);
      used += took;
      // No progress ends the loop instead of repeating the same call forever; the state reached so
      // far is what gets reported.
      if (took == 0) break;
    }
  }
  Fed f{r.Current(), r.FailStatus(), {}, used, 0};
  // Take is only for a finished request, and it readies the reader for the next one, so the state
  // and status are copied out first.
  if (f.state == State::Done) f.request = r.Take();
  return f;
}

// The status is compared only for Failed, the request only for Done and only when it isn't empty.
// An expected Body state therefore checks the state alone.
struct Case {
  const char* name;
  std::string in;
  State state;
  int status;           // Failed: the answer's status
  std::string request;  // Done: what the library gets (empty: not checked)
};

// The size is that of the value, not of the line: with 500, the first line is "X-0: ", 500 bytes
// and the line end, 507 in all. Forty such lines come to 20310 bytes while staying under the caps
// on line length and line count, so they test the cap on the whole head. No empty line is added; a
// case that wants the head to end adds its own.
std::string Lines(int n, std::size_t each) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "X-" + std::to_string(i) + ": " + std::string(each, 'v') + "\r\n";
  return s;
}

class ReaderTest : public ::testing::TestWithParam<Case> {};

// Both ways of feeding must end the same. A byte at a time, every line end, header and chunk size
// is split between calls, which shows up a reader that counts on seeing them whole.
TEST_P(ReaderTest, WholeAndByteAtATime) {
  const Case& c = GetParam();
  for (bool bytewise : {false, true}) {
    const Fed f = Feed(c.in, bytewise);
    EXPECT_EQ(f.state, c.state) << (bytewise ? "byte at a time" : "whole");
    if (c.state == State::Failed) EXPECT_EQ(f.status, c.status) << (bytewise ? "byte at a time" : "whole");
    if (c.state == State::Done && !c.request.empty()) EXPECT_EQ(f.request, c.request);
  }
}

// Left without the empty line that ends a head, so each case can add headers of its own before
// closing it.
const std::string kPost = "POST /api/guest/messages HTTP/1.1\r\nHost: x\r\n";

// In the chunked row, chunks of 5 and 1 bytes come out as one body with Content-Length 6, and the
// chunk extension and trailer are gone. Chunk sizes are hex: 4001 is 16385, one over the cap, and
// 2000 plus 2001 reaches the same sum in two steps. The DELETE and PATCH rows announce 32505856
// bytes, under the big cap but without the header that earns it, so the small cap holds for those
// methods too. Several rows end right after the line that must be refused, which proves that no
// body byte was needed.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderTest,
    ::testing::Values(
        Case{"get", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", State::Done, 0, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        Case{"bareLineEnds", "GET / HTTP/1.0\nHost: x\n\n", State::Done, 0, "GET / HTTP/1.0\r\nHost: x\r\n\r\n"},
        Case{"leadingEmptyLine", "\r\nGET / HTTP/1.1\r\n\r\n", State::Done, 0, "GET / HTTP/1.1\r\n\r\n"},
        Case{"body", kPost + "Content-Length: 5\r\n\r\nhello", State::Done, 0,
             kPost + "Content-Length: 5\r\n\r\nhello"},
        Case{"chunked", kPost + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\nT: v\r\n\r\n",
             State::Done, 0, kPost + "Content-Length: 6\r\n\r\nhello!"},
        Case{"expectContinueDropped", kPost + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\nhi", State::Done, 0,
             kPost + "Content-Length: 2\r\n\r\nhi"},
        Case{"bodyUnfinished", kPost + "Content-Length: 10\r\n\r\nhel", State::Body, 0, ""},
        Case{"bodyAtTheCap", kPost + "Content-Length: 16384\r\n\r\n" + std::string(16384, 'a'), State::Done, 0, ""},
        Case{"bodyOverTheCap", kPost + "Content-Length: 16385\r\n\r\n", State::Failed, 413, ""},
        Case{"deleteOverTheCap", "DELETE /x HTTP/1.1\r\nContent-Length: 32505856\r\n\r\n", State::Failed, 413, ""},
        Case{"patchOverTheCap", "PATCH /x HTTP/1.1\r\nContent-Length: 32505856\r\n\r\n", State::Failed, 413, ""},
        Case{"bigCapEarned", kPost + "X-Big: yes\r\nContent-Length: 33554432\r\n\r\n", State::Body, 0, ""},
        Case{"bigCapExceeded", kPost + "X-Big: yes\r\nContent-Length: 33554433\r\n\r\n", State::Failed, 413, ""},
        // Refused at the chunk size line, before the chunk's bytes.
        Case{"chunkOverTheCap", kPost + "Transfer-Encoding: chunked\r\n\r\n4001\r\n", State::Failed, 413, ""},
        Case{"chunksAddUpOverTheCap",
             kPost + "Transfer-Encoding: chunked\r\n\r\n2000\r\n" + std::string(0x2000, 'a') + "\r\n2001\r\n",
             State::Failed, 413, ""},
        Case{"chunkHugeSize", kPost + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", State::Failed, 413,
             ""},
        Case{"chunkNotHex", kPost + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", State::Failed, 400, ""},
        Case{"chunkWithoutLineEnd", kPost + "Transfer-Encoding: chunked\r\n\r\n1\r\naXY\r\n", State::Failed, 400, ""},
        Case{"chunkSizeLineEndless", kPost + "Transfer-Encoding: chunked\r\n\r\n1" + std::string(2000, ' '),
             State::Failed, 400, ""},
        Case{"trailersOverTheHeadCap", kPost + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + Lines(40, 500),
             State::Failed, 431, ""},
        Case{"otherCoding", kPost + "Transfer-Encoding: gzip, chunked\r\n\r\n", State::Failed, 501, ""},
        Case{"lengthAndChunked", kPost + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", State::Failed, 400,
             ""},
        Case{"twoLengths", kPost + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", State::Failed, 400, ""},
        Case{"sameLengthTwice", kPost + "Content-Length: 2\r\ncontent-length: 2\r\n\r\nok", State::Done, 0, ""},
        Case{"lengthNotANumber", kPost + "Content-Length: 1e3\r\n\r\n", State::Failed, 400, ""},
        Case{"lengthNegative", kPost + "Content-Length: -1\r\n\r\n", State::Failed, 400, ""},
        Case{"otherExpectation", kPost + "Expect: teapot\r\n\r\n", State::Failed, 417, ""},
        Case{"headerLinesAtTheCap", "GET / HTTP/1.1\r\n" + Lines(64, 10) + "\r\n", State::Done, 0, ""},
        Case{"headerLinesOverTheCap", "GET / HTTP/1.1\r\n" + Lines(65, 10) + "\r\n", State::Failed, 431, ""},
        Case{"headerLineTooLong", "GET / HTTP/1.1\r\nX: " + std::string(8200, 'v') + "\r\n\r\n", State::Failed, 431,
             ""},
        Case{"headerLineEndless", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'v'), State::Failed, 431, ""},
        Case{"headOverTheCap", "GET / HTTP/1.1\r\n" + Lines(40, 500), State::Failed, 431, ""},
        Case{"requestLineTooLong", "GET /" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n", State::Failed, 414, ""},
        Case{"endlessEmptyLines", std::string(20000, '\n'), State::Failed, 431, ""},
        Case{"notHttp", "HELLO\r\n\r\n", State::Failed, 400, ""},
        Case{"http2", "GET / HTTP/2.0\r\n\r\n", State::Failed, 505, ""},
        Case{"absoluteTarget", "GET http://x/ HTTP/1.1\r\n\r\n", State::Failed, 400, ""},
        Case{"foldedHeader", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", State::Failed, 400, ""},
        Case{"spaceBeforeColon", "GET / HTTP/1.1\r\nX : a\r\n\r\n", State::Failed, 400, ""}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// A line that never ends is refused once it passes its cap: the reader
// holds at most a line, whatever arrives.
TEST(ReaderTest, HoldsAtMostALine) {
  HttpLimits l;
  RequestReader r(l, nullptr);
  // The head stops inside a header value, so every byte fed after it lengthens that same line.
  const std::string head = "GET / HTTP/1.1\r\nX: ";
  r.Feed(head.data(), head.size());
  const std::string block(1024, 'v');
  std::size_t fed = 0;
  while (r.Current() == State::Head && fed < 64 * 1024 * 1024) fed += r.Feed(block.data(), block.size());
  // The loop above also ends at 64 MiB, so this tells a refusal from a reader that went on taking
  // bytes.
  EXPECT_EQ(r.Current(), State::Failed);
  // The input comes in blocks of 1024, so the refusal may come up to one block after the cap is
  // passed, but no later.
  EXPECT_LE(fed, l.maxLineBytes + block.size());
}

// Two requests in one read: the first is taken, the rest left for the next.
TEST(ReaderTest, PipelinedRequestsOneAtATime) {
  HttpLimits l;
  RequestReader r(l, nullptr);
  const std::string one = kPost + "Content-Length: 2\r\n\r\nhi";
  const std::string two = "GET /next HTTP/1.1\r\n\r\n";
  const std::string both = one + two;
  // The whole input is on offer, yet the call stops at the end of the head. The two bytes missing
  // from the count are the body, "hi".
  std::size_t used = r.Feed(both.data(), both.size());
  EXPECT_EQ(used, one.size() - 2);  // the head alone first
  // Takes those two bytes and stops again, though the second request follows directly. The caller
  // must keep its own position, as the reader doesn't hold what it didn't take.
  used += r.Feed(both.data() + used, both.size() - used);
  EXPECT_EQ(used, one.size());
  ASSERT_EQ(r.Current(), State::Done);
  // There is no chunked body or Expect header to rewrite here, so the request comes back byte for
  // byte.
  EXPECT_EQ(r.Take(), one);
  // The second request is already in the input, but the reader has seen none of it, so it counts
  // as not started.
  EXPECT_FALSE(r.Started());
  EXPECT_EQ(r.Feed(both.data() + used, both.size() - used), two.size());  // no body: done at its head
  ASSERT_EQ(r.Current(), State::Done);
  EXPECT_EQ(r.Head().target, "/next");
}

// The client asks for the interim answer in both rounds. With a length of 0 there is no body to
// wait for, so the reader doesn't want it sent; with 5 it does, as only the head has been fed.
TEST(ReaderTest, ContinueOnlyWhenABodyIsAwaited) {
  HttpLimits l;
  for (const auto& [length, wants] : {std::pair<int, bool>{0, false}, {5, true}}) {
    RequestReader r(l, nullptr);
    const std::string head = kPost + "Expect: 100-continue\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    r.Feed(head.data(), head.size());
    EXPECT_EQ(r.WantsContinue(), wants) << length;
    // The header is dropped from the head in both rounds, whether or not the interim answer is
    // wanted.
    EXPECT_EQ(r.HeadText().find("Expect"), std::string::npos);
  }
}

}  // namespace
