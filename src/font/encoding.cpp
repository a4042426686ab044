#include "font/encoding.hpp"

#include <cstddef>

namespace sorvane::font {
namespace {

#include "font/tables/encodings.inc"

const std::array<std::string_view, 256>& table_of(NamedEncoding encoding) {
  switch (encoding) {
    case NamedEncoding::standard: return STANDARD_ENCODING;
    case NamedEncoding::mac_roman: return MAC_ROMAN_ENCODING;
    case NamedEncoding::win_ansi: return WIN_ANSI_ENCODING;
    case NamedEncoding::mac_expert: return MAC_EXPERT_ENCODING;
    case NamedEncoding::symbol: return SYMBOL_ENCODING;
    case NamedEncoding::zapf_dingbats: return ZAPF_DINGBATS_ENCODING;
    case NamedEncoding::tex_t1: return TEX_T1_ENCODING;
  }
  return STANDARD_ENCODING;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '/' || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')' || c == '<' ||
         c == '>' || c == '%';
}

// Whitespace-separated PostScript tokens of the cleartext, just enough for
// the encoding: a name keeps its slash; delimiters other than the slash are
// single-character tokens; comments and string contents are not
// interpreted (a Type 1 encoding holds neither).
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token, or an empty view at the end.
  std::string_view next() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return {};
    const std::size_t start = pos_;
    if (text_[pos_] == '/') {
      ++pos_;
    } else if (is_delimiter(text_[pos_])) {
      ++pos_;
      return text_.substr(start, 1);
    }
    while (pos_ < text_.size() && !is_space(text_[pos_]) && !is_delimiter(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The value of a decimal code token in 0..255, or -1.
int code_value(std::string_view token) {
  if (token.empty() || token.size() > 3) return -1;
  int v = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 255 ? v : -1;
}

}  // namespace

std::optional<NamedEncoding> named_encoding(std::string_view name) {
  if (name == "StandardEncoding") return NamedEncoding::standard;
  if (name == "MacRomanEncoding") return NamedEncoding::mac_roman;
  if (name == "WinAnsiEncoding") return NamedEncoding::win_ansi;
  if (name == "MacExpertEncoding") return NamedEncoding::mac_expert;
  return std::nullopt;
}

std::string_view encoding_glyph_name(NamedEncoding encoding, std::uint8_t code) { return table_of(encoding)[code]; }

GlyphNames encoding_glyph_names(NamedEncoding encoding) {
  GlyphNames names;
  const auto& table = table_of(encoding);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = table[i];
  return names;
}

std::optional<GlyphNames> type1_builtin_encoding(std::string_view cleartext) {
  // The encoding is defined once, as "/Encoding" followed by either a named
  // encoding or an array filled by "dup <code> /<name> put" and closed by
  // "def" (usually "readonly def").
  const std::size_t at = cleartext.find("/Encoding");
  if (at == std::string_view::npos) return std::nullopt;
  Tokens tokens(cleartext.substr(at + 9));
  std::string_view token = tokens.next();
  if (token == "StandardEncoding") return encoding_glyph_names(NamedEncoding::standard);
  GlyphNames names;
  bool any = false;
  // The last four tokens, to recognise "dup <code> /<name> put".
  std::string_view window[4];
  for (; !token.empty(); token = tokens.next()) {
    if (token == "def") break;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = token;
    if (token == "put" && window[0] == "dup" && window[2].size() > 1 && window[2][0] == '/') {
      const int code = code_value(window[1]);
      if (code >= 0) {
        const std::string_view name = window[2].substr(1);
        names[static_cast<std::size_t>(code)] = name == ".notdef" ? std::string_view{} : name;
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  return names;
}

}  // namespace sorvane::font
