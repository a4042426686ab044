/*
 * Checks the protocol layer's JSON writer and record lines: how strings are escaped, how integers
 * and doubles are written, that object keys come in byte order, and the exact line for each record
 * kind. Small helpers render a string, a value or a record into a fresh buffer. A fixture that
 * captures stdout then checks that write_message emits the same bytes as append_record plus one
 * line feed. It also checks that a reader that has gone away turns into an error value rather than
 * a signal.
 */
#include "protocol/protocol.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Renders one record into an empty buffer with append_record, so the result has no line feed; the
// write_message tests add that themselves.
std::string line_of(const Record& record) {
  std::string out;
  append_record(out, record);
  return out;
}

// Overloaded with the JsonValue form below; a string_view argument picks this one, and the result
// includes the quotes.
std::string json(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string json(const JsonValue& value) {
  std::string out;
  append_json_value(out, value);
  return out;
}

TEST(JsonString, EscapesExactlyTheControlBytesQuoteAndBackslash) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\tb\rc\fd\be\nf", R"("a\tb\rc\fd\be\nf")"},
      {std::string_view("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"reports/2023/q1.pdf", R"("reports/2023/q1.pdf")"},
      {"\x7f caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\x7f caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\n\n", R"("\n\n")"},
  };
  // The streamed text only serves as a diagnostic, so raw control bytes may look odd in a failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(json(c.text), c.written) << c.text;
}

// The 64-bit extremes check that integers are written from their own type, since a double could
// not hold 18446744073709551615 exactly.
TEST(JsonNumbers, IntegersAndShortestDoubles) {
  EXPECT_EQ(json(JsonValue(std::uint64_t{18446744073709551615u})), "18446744073709551615");
  EXPECT_EQ(json(JsonValue(std::int64_t{-9223372036854775807 - 1})), "-9223372036854775808");
  EXPECT_EQ(json(JsonValue(std::uint64_t{0})), "0");
  struct Case {
    double value;
    std::string_view written;
  };
  // The cases pin the switch points: integral doubles keep ".0"; 1e15 is written in full while
  // 1e16 takes exponent form; 1e-5 stays decimal while 1e-6 does not; infinities and NaN become
  // null.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e21, "1e21"},
      {1.5e300, "1.5e300"},
      {1e-5, "0.00001"},
      {2.5e-5, "0.000025"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {1.2345e-7, "1.2345e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json(JsonValue(c.value)), c.written) << c.value;
}

// Keys are ordered by raw bytes: "B" (0x42) before "a" (0x61) before "z", and the key starting
// with byte 0xc3 comes last. The nested object is sorted the same way, and no spaces are written.
TEST(JsonValues, NestedValuesAreCompactAndObjectsSortedByBytes) {
  JsonObject inner{{"b", JsonValue(true)}, {"a", JsonValue(nullptr)}};
  JsonObject object{{"a", JsonValue("x")},
                    {"B", JsonValue(JsonArray{JsonValue(false), JsonValue(std::int64_t{-3}), JsonValue(JsonArray{})})},
                    {"\xc3\xa9", JsonValue(JsonObject{})},
                    {"z", JsonValue(std::move(inner))}};
  EXPECT_EQ(json(JsonValue(std::move(object))),
            R"({"B":[false,-3,[]],"a":"x","z":{"a":null,"b":true},)"
            "\"\xc3\xa9\":{}}");
}

// Record fields come in a fixed order; only the keys of extra are sorted.
TEST(Records, EveryKindHasItsExactLine) {
  EXPECT_EQ(line_of(folder_hello()),
            R"({"t":"hello","interface":1,"adapter":"morvek/folder","ends":true,"divisible":false,)"
            R"("address_space":"per-corpus","indexing":{"mode":"full_text"},"catalog_version":"folder-2"})");
  Hello keywords = folder_hello();
  keywords.address_space = AddressSpace::global;
  keywords.indexing.mode = IndexingMode::Keywords{42};
  keywords.ends = false;
  keywords.divisible = true;
  EXPECT_EQ(line_of(keywords),
            R"({"t":"hello","interface":1,"adapter":"morvek/folder","ends":false,"divisible":true,)"
            R"("address_space":"global","indexing":{"mode":"keywords","terms":42},"catalog_version":"folder-2"})");
  // Empty optionals leave their fields out entirely, but the empty text is still written.
  EXPECT_EQ(line_of(Doc{"a.txt", "", {}, {}, {}, {}, {}}), R"({"t":"doc","address":"a.txt","text":""})");
  // A title that is present but empty is written as "": a field is dropped only when it is absent,
  // not when it is empty.
  EXPECT_EQ(line_of(Doc{"a", "t", "", "2024-03-05T14:07:09Z", "en", "http://x/", {{"k", JsonValue("v")}}}),
            R"({"t":"doc","address":"a","text":"t","title":"","published":"2024-03-05T14:07:09Z",)"
            R"("language":"en","url":"http://x/","extra":{"k":"v"}})");
  // The extra map is written in byte order, so bytes comes before extension whatever order it was
  // built in.
  EXPECT_EQ(line_of(Doc{"a", "t", "T", {}, {}, {},
                        {{"extension", JsonValue("txt")}, {"bytes", JsonValue(std::uint64_t{6})}}}),
            R"({"t":"doc","address":"a","text":"t","title":"T","extra":{"bytes":6,"extension":"txt"}})");
  EXPECT_EQ(line_of(Skip{"n.bin", "no text extractor for .bin"}),
            R"({"t":"skip","address":"n.bin","reason":"no text extractor for .bin"})");
  EXPECT_EQ(line_of(Delete{"x"}), R"({"t":"delete","address":"x"})");
  // The quote in the cursor is escaped like in any other string.
  EXPECT_EQ(line_of(Mark{"c\"1"}), R"({"t":"mark","cursor":"c\"1"})");
  EXPECT_EQ(line_of(Done{true}), R"({"t":"done","complete":true})");
  EXPECT_EQ(line_of(Done{false}), R"({"t":"done","complete":false})");
}

// Points standard output at an unlinked temporary file for the life of the
// object.
class CapturedStdout {
 public:
  // tmpfile gives a file that is already unlinked; dup keeps the real stdout so the destructor can
  // put it back.
  CapturedStdout() {
    file_ = std::tmpfile();
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  // Descriptor 1 is restored before the file is closed, so later output goes to the real stdout.
  ~CapturedStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  // Everything written so far.
  std::string take() {
    std::string out;
    char buffer[65536];
    // pread reads from an explicit offset, so it starts at the beginning wherever the writes left
    // the file position, and it leaves that position alone so later writes still append.
    off_t offset = 0;
    for (;;) {
      const ssize_t n = ::pread(::fileno(file_), buffer, sizeof buffer, offset);
      // Zero marks the end of what has been written so far; an error also ends the loop.
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    return out;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

TEST(WriteMessage, WritesTheLineAndOneLineFeed) {
  CapturedStdout captured;
  // ASSERT, so a failed write stops the test before the captured bytes are compared.
  ASSERT_TRUE(write_message(Skip{"a", "b"}));
  ASSERT_TRUE(write_message(Done{true}));
  EXPECT_EQ(captured.take(), "{\"t\":\"skip\",\"address\":\"a\",\"reason\":\"b\"}\n{\"t\":\"done\",\"complete\":true}\n");
}

TEST(WriteMessage, LongTextWithEscapesSurvivesTheBuffer) {
  // Short runs that fill the buffer several times, then one run longer than
  // the whole buffer.
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "ab\"c\n";
  text += std::string(300000, 'y');
  text += '\x01';
  std::string expected;
  // The expected bytes come from append_record, so the test compares the streamed path of
  // write_message with the in-memory writer.
  append_record(expected, Doc{"big", text, {}, {}, {}, {}, {}});
  expected += '\n';
  CapturedStdout captured;
  ASSERT_TRUE(write_message(Doc{"big", text, {}, {}, {}, {}, {}}));
  EXPECT_EQ(captured.take(), expected);
}

TEST(WriteMessage, ClosedReaderGivesBrokenPipe) {
  // With SIGPIPE ignored, a write to a pipe that has no reader fails with EPIPE instead of ending
  // the test process.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // After the dup2 and the closes, descriptor 1 is the pipe's only write end and its read end is
  // gone, so any write to stdout meets a closed reader.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);
  ::close(fds[0]);
  // Stdout and the signal action are restored before the assertions, so a failure still reports
  // through the real stdout.
  const auto result = write_message(Done{true});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(result);
  // The message is the system's text followed by "(os error N)"; 32 is the errno value of EPIPE on
  // this platform.
  EXPECT_EQ(result.error(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace sorvane
