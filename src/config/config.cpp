#include "config/config.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "sys/sys.hpp"
#include "utf8/utf8.hpp"

namespace sorvane {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The number of code points in the valid UTF-8 text `s`.
std::size_t code_point_count(std::string_view s) {
  std::size_t count = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Line `number` (from 1) of `text`: its characters without the line end,
// and whether a line feed ends it. Empty and unended when the text has
// fewer lines (the end of a text that ends in a line feed lies on the empty
// line after it).
struct SourceLine {
  std::string_view content;
  bool ended = false;
};

SourceLine line_of(std::string_view text, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t line = 1; line < number; ++line) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  const std::size_t feed = text.find('\n', start);
  if (feed == std::string_view::npos) return {text.substr(start), false};
  return {text.substr(start, feed - start), true};
}

// The parser's error in five lines: the position, an empty gutter, the
// source line, carets under the erroneous stretch, and the description.
// Columns count characters; there is always at least one caret.
std::string parse_error_text(std::string_view text, const toml::parse_error& error) {
  const auto& begin = error.source().begin;
  const auto& end = error.source().end;
  std::size_t line_number = begin.line == 0 ? 1 : begin.line;
  std::size_t column = begin.column == 0 ? 1 : begin.column;
  SourceLine line = line_of(text, line_number);
  // The parser puts the end of a text that ends in a line feed one column
  // past that line feed, on the line it ends; it lies at the start of the
  // next line.
  if (line.ended && column > code_point_count(line.content) + 1) {
    column -= code_point_count(line.content) + 1;
    ++line_number;
    line = line_of(text, line_number);
  }
  // A CRLF line end is not part of the line's text.
  std::string_view shown = line.content;
  if (line.ended && !shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
  const std::size_t line_length = code_point_count(shown);
  std::size_t marks = 1;
  if (end.line == begin.line && end.column > begin.column) {
    marks = end.column - begin.column;
    const std::size_t room = line_length >= column ? line_length - column + 1 : 0;
    if (marks > room) marks = room;
    if (marks == 0) marks = 1;
  }
  const std::string number_text = std::to_string(line_number);
  const std::string gutter(number_text.size() + 1, ' ');
  std::string out = "TOML parse error at line " + number_text + ", column " + std::to_string(column) + "\n";
  out += gutter + "|\n";
  out += number_text + " | ";
  out += shown;
  out += "\n";
  out += gutter + "|" + std::string(column, ' ') + std::string(marks, '^') + "\n";
  out += error.description();
  out += "\n";
  return out;
}

// A string in TOML basic-string syntax, between double quotes.
void append_toml_string(std::string& out, std::string_view s) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out.push_back('"');
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// A key as written before "=": bare when it can be, else quoted.
void append_toml_key(std::string& out, std::string_view key) {
  bool bare = !key.empty();
  for (const char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      bare = false;
  }
  if (bare) {
    out.append(key);
  } else {
    append_toml_string(out, key);
  }
}

void append_toml_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(digits);
  if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <typename T>
void append_streamed(std::string& out, const T& value) {
  std::ostringstream stream;
  stream << value;
  out += stream.str();
}

// `node` as it would be written after the equals sign of a key. Nesting
// follows the parsed document, whose depth the parser itself bounds.
void append_toml_value(std::string& out, const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      append_toml_string(out, node.as_string()->get());
      return;
    case toml::node_type::integer:
      out += std::to_string(node.as_integer()->get());
      return;
    case toml::node_type::floating_point:
      append_toml_float(out, node.as_floating_point()->get());
      return;
    case toml::node_type::boolean:
      out += node.as_boolean()->get() ? "true" : "false";
      return;
    case toml::node_type::date:
      append_streamed(out, node.as_date()->get());
      return;
    case toml::node_type::time:
      append_streamed(out, node.as_time()->get());
      return;
    case toml::node_type::date_time:
      append_streamed(out, node.as_date_time()->get());
      return;
    case toml::node_type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : *node.as_array()) {
        if (!first) out += ", ";
        first = false;
        append_toml_value(out, element);
      }
      out.push_back(']');
      return;
    }
    case toml::node_type::table: {
      const auto& table = *node.as_table();
      if (table.empty()) {
        out += "{}";
        return;
      }
      // The table keeps its members by key; show them in the order the file
      // writes them.
      std::vector<std::pair<std::string_view, const toml::node*>> members;
      for (const auto& [key, value] : table) members.emplace_back(key.str(), &value);
      std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.second->source().begin;
        const auto& pb = b.second->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
      });
      out += "{ ";
      bool first = true;
      for (const auto& [key, value] : members) {
        if (!first) out += ", ";
        first = false;
        append_toml_key(out, key);
        out += " = ";
        append_toml_value(out, *value);
      }
      out += " }";
      return;
    }
    case toml::node_type::none:
      return;
  }
}

std::string toml_value_text(const toml::node& node) {
  std::string out;
  append_toml_value(out, node);
  return out;
}

// The list of strings under `key`: empty when the key is absent.
std::expected<std::vector<std::string>, std::string> string_list(const toml::table& table, std::string_view key) {
  std::vector<std::string> list;
  const toml::node* node = table.get(key);
  if (node == nullptr) return list;
  const toml::array* array = node->as_array();
  if (array == nullptr)
    return std::unexpected("`" + std::string(key) + "` is " + toml_value_text(*node) + ", and is a list of strings");
  for (const auto& element : *array) {
    const auto* text = element.as_string();
    if (text == nullptr)
      return std::unexpected("`" + std::string(key) + "` holds " + toml_value_text(element) + ", and holds strings");
    list.push_back(text->get());
  }
  return list;
}

std::expected<CorpusSpec, std::string> spec_from(const std::string& config_path, std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(sys::path_text(config_path) + ": " + parse_error_text(text, error));
  }
  const toml::node* corpus = table.get("corpus");
  if (corpus == nullptr || !corpus->is_string()) return std::unexpected(sys::path_text(config_path) + ": no `corpus`");
  const toml::node* path = table.get("path");
  if (path == nullptr || !path->is_string()) return std::unexpected(std::string("this corpus needs a `path`"));
  CorpusSpec corpus_spec;
  corpus_spec.path = path->as_string()->get();
  auto include = string_list(table, "include");
  if (!include) return std::unexpected(std::move(include).error());
  corpus_spec.include = std::move(*include);
  auto exclude = string_list(table, "exclude");
  if (!exclude) return std::unexpected(std::move(exclude).error());
  corpus_spec.exclude = std::move(*exclude);
  return corpus_spec;
}

}  // namespace

std::expected<CorpusSpec, std::string> load_corpus_spec(const std::string& config_path) {
  auto bytes = sys::read_named_file(config_path);
  if (!bytes) return std::unexpected(sys::path_text(config_path) + ": " + bytes.error());
  if (!utf8::is_valid(*bytes)) return std::unexpected(sys::path_text(config_path) + ": stream did not contain valid UTF-8");
  std::string_view text(*bytes);
  if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) text.remove_prefix(UTF8_BOM.size());
  // The parser throws only its own error type for bad documents; anything
  // else it might throw (memory) is left to the program's last resort.
  return spec_from(config_path, text);
}

}  // namespace sorvane
