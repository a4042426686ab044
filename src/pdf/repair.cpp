#include "pdf/repair.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace sorvane::pdf {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_delimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// Whether a token may end before `at` / begin at `at`.
bool ends_token(std::string_view s, std::size_t at) { return at >= s.size() || is_space(s[at]) || is_delimiter(s[at]); }
bool starts_token(std::string_view s, std::size_t at) {
  return at == 0 || is_space(s[at - 1]) || is_delimiter(s[at - 1]);
}

// Whether the keyword `word` stands as a token of its own at `at`.
bool keyword_at(std::string_view s, std::size_t at, std::string_view word) {
  return s.substr(at, word.size()) == word && starts_token(s, at) && ends_token(s, at + word.size());
}

// Object numbers as qpdf holds them (an int), generations as the table
// writes them (five digits).
constexpr std::uint64_t MAX_NUMBER = INT_MAX - 1;
constexpr std::uint64_t MAX_GENERATION = 65535;
// Offsets as the table writes them (ten digits).
constexpr std::size_t MAX_OFFSET = 9'999'999'999;

// The value of the digits s[begin, end), when it is at most `limit`.
std::optional<std::uint64_t> digits_value(std::string_view s, std::size_t begin, std::size_t end, std::uint64_t limit) {
  if (begin == end || end - begin > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) value = value * 10 + static_cast<std::uint64_t>(s[i] - '0');
  if (value > limit) return std::nullopt;
  return value;
}

struct Header {
  std::uint32_t number = 0;
  std::uint32_t generation = 0;
  std::size_t offset = 0;
};

// The "N G" before the keyword "obj" at `obj`. Each step back passes over
// white space and digits only, which the "obj" before it cannot hold, so
// the steps back of all headers together cover the file at most once.
std::optional<Header> header_before(std::string_view s, std::size_t obj) {
  std::size_t i = obj;
  const auto back_over = [&](bool (*kind)(char)) {
    const std::size_t end = i;
    while (i > 0 && kind(s[i - 1])) --i;
    return end - i;
  };
  if (back_over(is_space) == 0) return std::nullopt;
  const std::size_t generation_end = i;
  if (back_over(is_digit) == 0) return std::nullopt;
  const std::size_t generation_begin = i;
  if (back_over(is_space) == 0) return std::nullopt;
  const std::size_t number_end = i;
  if (back_over(is_digit) == 0 || !starts_token(s, i)) return std::nullopt;
  const auto number = digits_value(s, i, number_end, MAX_NUMBER);
  const auto generation = digits_value(s, generation_begin, generation_end, MAX_GENERATION);
  if (!number || *number == 0 || !generation || i > MAX_OFFSET) return std::nullopt;
  return Header{static_cast<std::uint32_t>(*number), static_cast<std::uint32_t>(*generation), i};
}

// What one pass over the file finds.
struct Scan {
  std::vector<Header> headers;  // in file order
  std::optional<Header> catalog;
  // Where the last trailer dictionary or cross-reference stream starts,
  // and whether it is a stream.
  std::optional<std::size_t> trailer;
  bool trailer_is_stream = false;
  std::size_t xref_stream_offset = 0;  // its object header, when it is one
};

Scan scan(std::string_view s) {
  constexpr std::string_view STREAM = "stream";
  constexpr std::string_view END_STREAM = "endstream";
  Scan found;
  std::optional<Header> current;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == 'o' && keyword_at(s, i, "obj")) {
      current = header_before(s, i);
      if (current) found.headers.push_back(*current);
      i += 3;
    } else if (c == 's' && s.substr(i, STREAM.size()) == STREAM && starts_token(s, i) &&
               i + STREAM.size() < s.size() && (s[i + STREAM.size()] == '\r' || s[i + STREAM.size()] == '\n')) {
      // Stream data may hold anything; it ends at the next endstream.
      const std::size_t end = s.find(END_STREAM, i + STREAM.size());
      i = end == std::string_view::npos ? s.size() : end + END_STREAM.size();
      current.reset();
    } else if (c == 't' && keyword_at(s, i, "trailer")) {
      found.trailer = i;
      found.trailer_is_stream = false;
      i += 7;
    } else if (c == 'e' && keyword_at(s, i, "endobj")) {
      current.reset();
      i += 6;
    } else if (c == '/' && s.substr(i, 5) == "/Type" && ends_token(s, i + 5)) {
      i += 5;
      while (i < s.size() && is_space(s[i])) ++i;
      if (current && s.substr(i, 8) == "/Catalog" && ends_token(s, i + 8)) {
        found.catalog = current;
      } else if (current && s.substr(i, 5) == "/XRef" && ends_token(s, i + 5)) {
        found.trailer = current->offset;
        found.trailer_is_stream = true;
        found.xref_stream_offset = current->offset;
      }
    } else {
      ++i;
    }
  }
  return found;
}

// The text of the dictionary that the trailer or cross-reference stream of
// `found` starts: up to the next startxref, or for a stream up to its data.
std::string_view trailer_region(std::string_view s, const Scan& found) {
  const std::size_t from = *found.trailer;
  std::size_t end = s.find("startxref", from);
  if (found.trailer_is_stream) end = std::min(end, s.find("stream", from));
  return s.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

// Where the value of `key` starts in `region`, past white space, or npos.
std::size_t value_of(std::string_view region, std::string_view key) {
  for (std::size_t at = region.find(key); at != std::string_view::npos; at = region.find(key, at + 1)) {
    if (!ends_token(region, at + key.size())) continue;
    std::size_t i = at + key.size();
    while (i < region.size() && is_space(region[i])) ++i;
    return i;
  }
  return std::string_view::npos;
}

// The reference "N G R" that `key` holds in `region`, as written.
std::optional<std::string> reference_of(std::string_view region, std::string_view key) {
  std::size_t i = value_of(region, key);
  if (i == std::string_view::npos) return std::nullopt;
  const std::size_t begin = i;
  for (int part = 0; part < 2; ++part) {
    const std::size_t digits = i;
    while (i < region.size() && is_digit(region[i])) ++i;
    if (i == digits || i - digits > 10 || i >= region.size() || !is_space(region[i])) return std::nullopt;
    while (i < region.size() && is_space(region[i])) ++i;
  }
  if (i >= region.size() || region[i] != 'R' || !ends_token(region, i + 1)) return std::nullopt;
  return std::string(region.substr(begin, i + 1 - begin));
}

// The /ID array as written, when it is a short one of strings.
std::optional<std::string> id_of(std::string_view region) {
  const std::size_t i = value_of(region, "/ID");
  if (i == std::string_view::npos || i >= region.size() || region[i] != '[') return std::nullopt;
  const std::size_t end = region.find(']', i);
  if (end == std::string_view::npos || end - i > 1024) return std::nullopt;
  return std::string(region.substr(i, end + 1 - i));
}

std::string padded(std::uint64_t value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  return text;
}

// The table way: every object found, and a trailer.
std::optional<std::string> rebuilt_table(std::string_view file, Scan& found) {
  std::string_view region;
  if (found.trailer) region = trailer_region(file, found);
  std::string root;
  if (found.catalog) {
    root = std::to_string(found.catalog->number) + " " + std::to_string(found.catalog->generation) + " R";
  } else if (auto from_trailer = reference_of(region, "/Root")) {
    root = *from_trailer;
  } else {
    return std::nullopt;
  }
  std::string entries = " /Root " + root;
  if (auto info = reference_of(region, "/Info")) entries += " /Info " + *info;
  if (auto id = id_of(region)) entries += " /ID " + *id;
  if (value_of(region, "/Encrypt") != std::string_view::npos) {
    // Without its encryption dictionary an encrypted file reads as noise.
    auto encrypt = reference_of(region, "/Encrypt");
    if (!encrypt) return std::nullopt;
    entries += " /Encrypt " + *encrypt;
  }

  // A later header of a number replaces an earlier one.
  std::vector<Header>& headers = found.headers;
  std::stable_sort(headers.begin(), headers.end(),
                   [](const Header& a, const Header& b) { return a.number < b.number; });
  std::vector<Header> objects;
  objects.reserve(headers.size());
  for (const Header& header : headers) {
    if (!objects.empty() && objects.back().number == header.number) {
      objects.back() = header;
    } else {
      objects.push_back(header);
    }
  }
  std::vector<Header>().swap(headers);

  std::string table = "\nxref\n0 1\n0000000000 65535 f \n";
  for (std::size_t run = 0; run < objects.size();) {
    std::size_t end = run + 1;
    while (end < objects.size() && objects[end].number == objects[end - 1].number + 1) ++end;
    table += std::to_string(objects[run].number) + " " + std::to_string(end - run) + "\n";
    for (; run < end; ++run) {
      table += padded(objects[run].offset, 10) + " " + padded(objects[run].generation, 5) + " n \n";
    }
  }
  const std::uint64_t size = objects.empty() ? 1 : std::uint64_t{objects.back().number} + 1;
  table += "trailer\n<< /Size " + std::to_string(size) + entries + " >>\nstartxref\n" +
           std::to_string(file.size() + 1) + "\n%%EOF\n";
  return table;
}

}  // namespace

std::vector<std::string> repair_sections(std::string_view file) {
  Scan found = scan(file);
  std::vector<std::string> ways;
  if (found.trailer && found.trailer_is_stream) {
    ways.push_back("\nstartxref\n" + std::to_string(found.xref_stream_offset) + "\n%%EOF\n");
  }
  if (auto table = rebuilt_table(file, found)) ways.push_back(std::move(*table));
  return ways;
}

}  // namespace sorvane::pdf
