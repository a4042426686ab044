#include "protocol/protocol.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unistd.h>

#include "sys/sys.hpp"

namespace sorvane {

namespace {

// Output buffer for one line. A line longer than this is handed to the
// system in several writes; a shorter one in exactly one, at its line feed.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;

// A sink that collects the line in memory (for tests and callers that want
// the text).
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void put(std::string_view piece) { out_.append(piece); }
  void put(char c) { out_.push_back(c); }

 private:
  std::string& out_;
};

// A sink on a file descriptor with a fixed buffer owned by one message. The
// first failing write is remembered and every later piece is dropped, so a
// failed message never leaves bytes behind that another one could send.
class DescriptorSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}

  void put(std::string_view piece) {
    if (error_ != 0) return;
    if (piece.size() <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, piece.data(), piece.size());
      used_ += piece.size();
      return;
    }
    flush();
    if (error_ != 0) return;
    if (piece.size() >= buffer_.size()) {
      // A long run goes out directly rather than through the buffer.
      error_ = sys::write_all(fd_, piece);
      return;
    }
    std::memcpy(buffer_.data(), piece.data(), piece.size());
    used_ = piece.size();
  }

  void put(char c) { put(std::string_view(&c, 1)); }

  void flush() {
    if (error_ != 0 || used_ == 0) return;
    error_ = sys::write_all(fd_, std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::size_t used_ = 0;
  std::array<char, OUTPUT_BUFFER_SIZE> buffer_;  // only the first used_ bytes are meaningful
};

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Writes the escape of one byte that may not stand for itself in a JSON
// string.
template <typename Sink>
void put_escaped(Sink& sink, unsigned char c) {
  switch (c) {
    case '"': sink.put("\\\""); return;
    case '\\': sink.put("\\\\"); return;
    case '\b': sink.put("\\b"); return;
    case '\t': sink.put("\\t"); return;
    case '\n': sink.put("\\n"); return;
    case '\f': sink.put("\\f"); return;
    case '\r': sink.put("\\r"); return;
    default: break;
  }
  const char escape[6] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0x0F]};
  sink.put(std::string_view(escape, sizeof escape));
}

constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

template <typename Sink>
void put_string(Sink& sink, std::string_view text) {
  sink.put('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    if (i > run_start) sink.put(text.substr(run_start, i - run_start));
    put_escaped(sink, c);
    run_start = i + 1;
  }
  if (run_start < text.size()) sink.put(text.substr(run_start));
  sink.put('"');
}

template <typename Sink, typename Integer>
void put_integer(Sink& sink, Integer n) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), n);
  sink.put(std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
}

// The shortest round-trip form of a finite double, laid out the way the Ryu
// reference printer does it: plain digits with ".0" for integral values up
// to 16 digits before the point, "0.000ddd" down to 1e-5, and "de±x" or
// "d.ddde±x" (no plus sign, no padding) beyond.
template <typename Sink>
void put_double(Sink& sink, double value) {
  if (!std::isfinite(value)) {
    sink.put("null");
    return;
  }
  std::array<char, 40> scientific{};
  const auto result = std::to_chars(scientific.data(), scientific.data() + scientific.size(), value,
                                    std::chars_format::scientific);
  const std::string_view form(scientific.data(), static_cast<std::size_t>(result.ptr - scientific.data()));
  // form is [-]d[.ddd]e(+|-)xx
  std::size_t pos = 0;
  const bool negative = !form.empty() && form[0] == '-';
  if (negative) pos = 1;
  const std::size_t e = form.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e; ++i)
    if (form[i] != '.') digits.push_back(form[i]);
  int exponent = 0;
  std::from_chars(form.data() + e + 1 + (form[e + 1] == '+' ? 1 : 0), form.data() + form.size(), exponent);
  // Drop trailing zeros of the significand (to_chars gives none except for 0).
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int length = static_cast<int>(digits.size());
  // value = 0.digits * 10^point, i.e. the decimal point sits after `point`
  // digits.
  const int point = exponent + 1;
  const int k = point - length;  // value = digits * 10^k

  std::string out;
  if (negative) out.push_back('-');
  if (digits == "0") {
    out += "0.0";
  } else if (k >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
  sink.put(out);
}

template <typename Sink>
void put_value(Sink& sink, const JsonValue& value);

template <typename Sink>
void put_object(Sink& sink, const JsonObject& object) {
  sink.put('{');
  bool first = true;
  for (const auto& [key, member] : object) {
    if (!first) sink.put(',');
    first = false;
    put_string(sink, key);
    sink.put(':');
    put_value(sink, member);
  }
  sink.put('}');
}

// Values come from the adapter's own code, never from a document, so their
// nesting is shallow and recursion is safe.
template <typename Sink>
void put_value(Sink& sink, const JsonValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          sink.put("null");
        } else if constexpr (std::is_same_v<T, bool>) {
          sink.put(v ? "true" : "false");
        } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t>) {
          put_integer(sink, v);
        } else if constexpr (std::is_same_v<T, double>) {
          put_double(sink, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          put_string(sink, v);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          sink.put('[');
          bool first = true;
          for (const auto& element : v) {
            if (!first) sink.put(',');
            first = false;
            put_value(sink, element);
          }
          sink.put(']');
        } else {
          put_object(sink, v);
        }
      },
      value.value);
}

// One member: ,"key":"text"
template <typename Sink>
void put_text_member(Sink& sink, std::string_view key, std::string_view text) {
  sink.put(",\"");
  sink.put(key);
  sink.put("\":");
  put_string(sink, text);
}

template <typename Sink>
void put_optional_member(Sink& sink, std::string_view key, const std::optional<std::string>& text) {
  if (text) put_text_member(sink, key, *text);
}

template <typename Sink>
void put_record(Sink& sink, const Record& message) {
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Hello>) {
          sink.put("{\"t\":\"hello\",\"interface\":");
          put_integer(sink, m.interface);
          put_text_member(sink, "adapter", m.adapter);
          sink.put(m.ends ? ",\"ends\":true" : ",\"ends\":false");
          sink.put(m.divisible ? ",\"divisible\":true" : ",\"divisible\":false");
          sink.put(m.address_space == AddressSpace::global ? ",\"address_space\":\"global\""
                                                           : ",\"address_space\":\"per-corpus\"");
          if (const auto* keywords = std::get_if<IndexingMode::Keywords>(&m.indexing.mode)) {
            sink.put(",\"indexing\":{\"mode\":\"keywords\",\"terms\":");
            put_integer(sink, keywords->terms);
            sink.put('}');
          } else {
            sink.put(",\"indexing\":{\"mode\":\"full_text\"}");
          }
          put_text_member(sink, "catalog_version", m.catalog_version);
          sink.put('}');
        } else if constexpr (std::is_same_v<T, Doc>) {
          sink.put("{\"t\":\"doc\"");
          put_text_member(sink, "address", m.address);
          put_text_member(sink, "text", m.text);
          put_optional_member(sink, "title", m.title);
          put_optional_member(sink, "published", m.published);
          put_optional_member(sink, "language", m.language);
          put_optional_member(sink, "url", m.url);
          if (!m.extra.empty()) {
            sink.put(",\"extra\":");
            put_object(sink, m.extra);
          }
          sink.put('}');
        } else if constexpr (std::is_same_v<T, Delete>) {
          sink.put("{\"t\":\"delete\"");
          put_text_member(sink, "address", m.address);
          sink.put('}');
        } else if constexpr (std::is_same_v<T, Skip>) {
          sink.put("{\"t\":\"skip\"");
          put_text_member(sink, "address", m.address);
          put_text_member(sink, "reason", m.reason);
          sink.put('}');
        } else if constexpr (std::is_same_v<T, Mark>) {
          sink.put("{\"t\":\"mark\"");
          put_text_member(sink, "cursor", m.cursor);
          sink.put('}');
        } else {
          sink.put(m.complete ? "{\"t\":\"done\",\"complete\":true}" : "{\"t\":\"done\",\"complete\":false}");
        }
      },
      message);
}

}  // namespace

Hello folder_hello() {
  Hello hello;
  hello.interface = INTERFACE_VERSION;
  hello.adapter = "morvek/folder";
  hello.ends = true;
  hello.divisible = false;
  hello.address_space = AddressSpace::per_corpus;
  hello.indexing = IndexingMode{IndexingMode::FullText{}};
  hello.catalog_version = "folder-2";
  return hello;
}

void append_json_string(std::string& out, std::string_view text) {
  StringSink sink(out);
  put_string(sink, text);
}

void append_json_value(std::string& out, const JsonValue& value) {
  StringSink sink(out);
  put_value(sink, value);
}

void append_record(std::string& out, const Record& message) {
  StringSink sink(out);
  put_record(sink, message);
}

std::expected<void, std::string> write_message(const Record& message) {
  // The program has one thread and writes standard output only through this
  // function, so the line is contiguous without taking a lock.
  DescriptorSink sink(STDOUT_FILENO);
  put_record(sink, message);
  sink.put('\n');
  sink.flush();
  if (sink.error() != 0) return std::unexpected(sys::os_error_text(sink.error()));
  return {};
}

}  // namespace sorvane
