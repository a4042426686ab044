// The adapter protocol: the records the adapter sends to the indexing host
// and the one writer that puts them on standard output, each as one line of
// compact JSON. The writer owns its own output buffer (no stdio) and hands
// every complete line to the operating system at its line feed; it keeps no
// state between calls. It never reads standard input and never exits.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane {

// The protocol version this adapter speaks.
inline constexpr std::uint32_t INTERFACE_VERSION = 1;

struct JsonValue;

// A JSON object: members in ascending unsigned byte order of their keys
// (std::string's comparison goes through char_traits<char>, which compares
// as unsigned char).
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

// One JSON value as carried in a document's `extra` map.
struct JsonValue {
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string,
                               JsonArray, JsonObject>;
  Storage value;

  JsonValue() : value(nullptr) {}
  JsonValue(std::nullptr_t) : value(nullptr) {}
  JsonValue(bool b) : value(b) {}
  JsonValue(std::uint64_t n) : value(n) {}
  JsonValue(std::int64_t n) : value(n) {}
  JsonValue(double d) : value(d) {}
  JsonValue(std::string s) : value(std::move(s)) {}
  JsonValue(const char* s) : value(std::string(s)) {}
  JsonValue(JsonArray a) : value(std::move(a)) {}
  JsonValue(JsonObject o) : value(std::move(o)) {}
};

// The scope of the adapter's addresses.
enum class AddressSpace { global, per_corpus };

// How the host should index the adapter's documents: by a number of keyword
// terms, or by their full text.
struct IndexingMode {
  struct Keywords {
    std::uint64_t terms = 0;
  };
  struct FullText {};
  std::variant<Keywords, FullText> mode = FullText{};
};

// The adapter's self-description, sent once, first.
struct Hello {
  std::uint32_t interface = INTERFACE_VERSION;
  std::string adapter;
  bool ends = true;
  bool divisible = false;
  AddressSpace address_space = AddressSpace::per_corpus;
  IndexingMode indexing;
  std::string catalog_version;
};

// The hello message this adapter sends.
[[nodiscard]] Hello folder_hello();

// One extracted document. Absent optional members and an empty `extra` are
// left out of the line.
struct Doc {
  std::string address;
  std::string text;
  std::optional<std::string> title;
  std::optional<std::string> published;
  std::optional<std::string> language;
  std::optional<std::string> url;
  JsonObject extra;
};

struct Delete {
  std::string address;
};

// A file that yields no document, with the reason why.
struct Skip {
  std::string address;
  std::string reason;
};

struct Mark {
  std::string cursor;
};

struct Done {
  bool complete = true;
};

// Everything the adapter writes on standard output.
using Record = std::variant<Hello, Doc, Delete, Skip, Mark, Done>;

// Writes `message` as one line of compact JSON followed by a line feed to
// standard output, handing the line to the system at its line feed. On the
// first failing write it stops (no line feed) and returns the error as
// "{description} (os error {number})".
[[nodiscard]] std::expected<void, std::string> write_message(const Record& message);

// Appends `text` to `out` as a JSON string literal, quotes included, with
// the adapter's escaping rules. Exposed for tests and for writers of other
// streams.
void append_json_string(std::string& out, std::string_view text);

// Appends the JSON form of `value` to `out` (compact, objects in key order,
// non-finite numbers as null).
void append_json_value(std::string& out, const JsonValue& value);

// Appends the compact JSON line of `message` to `out`, without the line feed.
// This is the exact text `write_message` sends before its line feed.
void append_record(std::string& out, const Record& message);

}  // namespace sorvane
