#include "extract/extract.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "extract/extracted_text.hpp"
#include "extract/html.hpp"
#include "extract/markdown.hpp"
#include "extract/text_file.hpp"
#include "office/office.hpp"
#include "pdf/pdf.hpp"
#include "sys/sys.hpp"
#include "utf8/utf8.hpp"

namespace sorvane {
namespace {

// Writes the normalised form of `text` to `out` and returns its length.
// `out` may be `text`'s own first byte: the result is never longer than the
// input, and no byte is written ahead of the bytes still to be read, since
// every run of whitespace inside a line shrinks to one space and line feeds
// are only ever kept between lines of words, never added.
std::size_t normalize_into(char* out, std::string_view text) {
  std::size_t written = 0;
  const auto put = [&](std::string_view bytes) {
    std::memmove(out + written, bytes.data(), bytes.size());
    written += bytes.size();
  };
  // Separators are written lazily, just before the next word, so nothing
  // leads or trails the result and no final trim is needed. A carriage
  // return before a line feed needs no rule of its own: it is whitespace,
  // so it never reaches a word.
  bool any_line = false;       // a line of words has been written
  bool line_has_words = false;  // the current line has a word
  bool space_pending = false;   // whitespace seen since the last word of this line
  bool empty_since = false;     // an empty line since the last line of words
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n) {
    if (text[pos] == '\n') {
      if (!line_has_words) empty_since = true;
      line_has_words = false;
      space_pending = false;
      ++pos;
      continue;
    }
    if (const std::size_t ws = utf8::white_space_at(text, pos)) {
      space_pending = true;
      pos += ws;
      continue;
    }
    // A word: the bytes up to the next whitespace character or line feed.
    std::size_t end = pos + 1;
    while (end < n && utf8::white_space_at(text, end) == 0) ++end;
    if (!line_has_words) {
      if (any_line) put(empty_since ? "\n\n" : "\n");
      any_line = true;
      line_has_words = true;
      empty_since = false;
    } else if (space_pending) {
      put(" ");
    }
    space_pending = false;
    put(text.substr(pos, end - pos));
    pos = end;
  }
  return written;
}

// `normalize_whitespace` in the text's own buffer, so that the text of a
// large document is never held twice.
void normalize_in_place(std::string& text) { text.resize(normalize_into(text.data(), text)); }

// Runs the extractor the extension names. Text files go from the read
// buffer into the result by move, and so do PDF and package texts, whose
// whitespace is normalised in place; the converters each build their one
// new text and let the old one go.
std::expected<ExtractedText, ExtractionFailure> run_route(const std::string& path, const std::string& extension) {
  const std::string_view ext = extension;
  if (ext.empty() || ext == "txt" || ext == "text") {
    auto text = read_text_file(path);
    if (!text) return std::unexpected(std::move(text).error());
    return ExtractedText{std::move(*text), std::nullopt};
  }
  const bool markdown = ext == "md" || ext == "markdown";
  if (markdown || ext == "htm" || ext == "html") {
    auto source = read_text_file(path);
    if (!source) return std::unexpected(std::move(source).error());
    return markdown ? markdown_to_text(*source) : html_to_text(*source);
  }
  if (ext == "pdf") {
    auto text = extract_pdf_text(path);
    if (!text) return std::unexpected(std::move(text).error());
    normalize_in_place(*text);
    return ExtractedText{std::move(*text), std::nullopt};
  }
  if (package_profile_for(ext) != nullptr) {
    auto package = extract_package(path, ext);
    if (!package) return std::unexpected(std::move(package).error());
    normalize_in_place(package->text);
    return ExtractedText{std::move(package->text), std::move(package->title)};
  }
  return std::unexpected("no text extractor for ." + extension);
}

// Removes leading and trailing whitespace from `s` in place, without a
// second buffer.
void trim_in_place(std::string& s) {
  const std::string_view kept = utf8::trim(s);
  const std::size_t start = static_cast<std::size_t>(kept.data() - s.data());
  s.erase(start + kept.size());
  s.erase(0, start);
}

// Appends `value` in decimal, zero-padded on the left to `width` digits.
void append_padded(std::string& out, std::int64_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// The modification time of the file at `path` in seconds since the epoch,
// following links; absent when the metadata cannot be read.
std::optional<std::int64_t> modification_seconds(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // tv_sec is the floor of the time, so the fraction of a second is dropped
  // and every time before the epoch is negative.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// The size of the file at `path` in bytes, following links; 0 when the
// metadata cannot be read.
std::uint64_t size_in_bytes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::string extension_of(std::string_view address) {
  const std::size_t dot = address.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(address.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::string normalize_whitespace(std::string_view text) {
  std::string out;
  out.resize_and_overwrite(text.size(), [text](char* buffer, std::size_t) { return normalize_into(buffer, text); });
  return out;
}

std::optional<std::string> format_utc_seconds(std::int64_t seconds) {
  if (seconds < 0) return std::nullopt;
  const std::int64_t days = seconds / 86400;
  const std::int64_t second_of_day = seconds % 86400;
  // Days since 1970-01-01 to a civil date, counted in 400-year eras that
  // start on 0000-03-01 (H. Hinnant, "chrono-Compatible Low-Level Date
  // Algorithms", civil_from_days). `days` is not negative, so neither are z
  // and era.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  std::string out;
  out.reserve(24);
  append_padded(out, year, 4);
  out += '-';
  append_padded(out, month, 2);
  out += '-';
  append_padded(out, day, 2);
  out += 'T';
  append_padded(out, second_of_day / 3600, 2);
  out += ':';
  append_padded(out, second_of_day / 60 % 60, 2);
  out += ':';
  append_padded(out, second_of_day % 60, 2);
  out += 'Z';
  return out;
}

std::expected<ExtractedDocument, ExtractionFailure> extract_document(const std::string& path,
                                                                     std::string_view address) {
  std::string extension = extension_of(address);
  std::expected<ExtractedText, ExtractionFailure> route = std::unexpected(ExtractionFailure());
  try {
    route = run_route(path, extension);
  } catch (const std::bad_alloc&) {
    // A file too large for memory fails alone; the run goes on.
    return std::unexpected(sys::os_error_text(ENOMEM));
  } catch (const std::length_error&) {
    return std::unexpected(sys::os_error_text(ENOMEM));
  }
  if (!route) return std::unexpected(std::move(route).error());

  ExtractedDocument doc;
  doc.text = std::move(route->text);
  trim_in_place(doc.text);
  if (doc.text.empty()) return std::unexpected(std::string("no extractable text"));

  doc.address = std::string(address);
  if (route->title) {
    doc.title = std::move(route->title);
  } else {
    doc.title = std::string(address.substr(address.rfind('/') + 1));
  }
  if (const auto seconds = modification_seconds(path)) doc.published = format_utc_seconds(*seconds);
  // The size is read by its own metadata call: a failure of either leaves
  // the other unaffected.
  doc.extra.emplace("bytes", JsonValue(size_in_bytes(path)));
  doc.extra.emplace("extension", JsonValue(std::move(extension)));
  return doc;
}

}  // namespace sorvane
