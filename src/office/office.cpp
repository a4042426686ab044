/*
 * Maps a lower-case extension to a constant profile. The profile names the archive entries to
 * read, the XML elements that carry text and breaks, and the metadata entry holding the title.
 * extract_package opens the file as a ZIP archive, asks select_entries which entries each pattern
 * picks and in what order, and joins the text collect_entry_text gathers from them. It then reads
 * the title the same way. The profile table is read-only and nothing is kept between calls.
 */
#include "office/office.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <utility>

#include "sys/sys.hpp"
#include "utf8/utf8.hpp"
#include "xml/xml.hpp"
#include "zip/zip.hpp"

namespace sorvane {
namespace {

using namespace std::string_view_literals;

constexpr std::array WORD_EXTENSIONS{"docx"sv, "docm"sv};
constexpr std::array WORD_ENTRIES{"word/document.xml"sv};
constexpr std::array WORD_TEXT{"w:t"sv};
constexpr std::array WORD_BREAK{"w:p"sv};

constexpr std::array SLIDES_EXTENSIONS{"pptx"sv, "pptm"sv};
// Matched through select_entries, so slide2.xml is read before slide10.xml; a bare slide.xml has
// no digits and is never selected.
constexpr std::array SLIDES_ENTRIES{"ppt/slides/slide*.xml"sv};
constexpr std::array SLIDES_TEXT{"a:t"sv};
constexpr std::array SLIDES_BREAK{"a:p"sv};

// A workbook contributes its shared strings table only.
constexpr std::array SHEETS_EXTENSIONS{"xlsx"sv, "xlsm"sv};
constexpr std::array SHEETS_ENTRIES{"xl/sharedStrings.xml"sv};
constexpr std::array SHEETS_TEXT{"t"sv};
constexpr std::array SHEETS_BREAK{"si"sv};

constexpr std::array OPEN_DOCUMENT_EXTENSIONS{"odt"sv, "odp"sv, "ods"sv};
constexpr std::array OPEN_DOCUMENT_ENTRIES{"content.xml"sv};
constexpr std::array OPEN_DOCUMENT_TEXT{"text:p"sv, "text:h"sv};

constexpr std::array TITLE_TEXT{"dc:title"sv};

// package_profile_for searches in this order; no extension appears in two profiles, so the order
// never changes which profile is found.
constexpr std::array<PackageProfile, 4> PROFILES{{
    {WORD_EXTENSIONS, WORD_ENTRIES, WORD_TEXT, WORD_BREAK, "docProps/core.xml"},
    {SLIDES_EXTENSIONS, SLIDES_ENTRIES, SLIDES_TEXT, SLIDES_BREAK, "docProps/core.xml"},
    {SHEETS_EXTENSIONS, SHEETS_ENTRIES, SHEETS_TEXT, SHEETS_BREAK, "docProps/core.xml"},
    {OPEN_DOCUMENT_EXTENSIONS, OPEN_DOCUMENT_ENTRIES, OPEN_DOCUMENT_TEXT, OPEN_DOCUMENT_TEXT, "meta.xml"},
}};

// The value of `digits` ("+" at most once, then at least one ASCII digit and
// nothing else) when it is at most 4294967295.
std::optional<std::uint32_t> entry_number(std::string_view digits) {
  // Only one leading "+" is removed; in "++3" the second "+" then fails as a non-digit.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps the 64-bit value far from overflow: at most 4294967295
    // before a step, so at most 42949672959 after it. Example: "4294967296" passes nine digits and
    // is refused on the tenth.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

const PackageProfile* package_profile_for(std::string_view extension) {
  for (const PackageProfile& profile : PROFILES) {
    if (std::find(profile.extensions.begin(), profile.extensions.end(), extension) != profile.extensions.end()) {
      return &profile;
    }
  }
  return nullptr;
}

std::vector<std::size_t> select_entries(std::span<const std::string_view> names, std::string_view pattern) {
  std::vector<std::size_t> selected;
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == pattern) selected.push_back(i);
    }
    return selected;
  }
  const std::string_view prefix = pattern.substr(0, star);
  const std::string_view suffix = pattern.substr(star + 1);
  struct Numbered {
    std::uint32_t number;
    std::string_view name;
    std::size_t position;
  };
  std::vector<Numbered> numbered;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    // The length test keeps prefix and suffix from overlapping: with pattern "a*a" the name "a"
    // both starts and ends with "a" but is too short, so it is skipped.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const auto number = entry_number(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    if (number) numbered.push_back({*number, name, i});
  }
  // Numbered entries (slides) are read in the order of their numbers, so that
  // slide10 follows slide2; the whole name breaks ties between "03" and "+3",
  // and the position those between two entries of one name. The
  // presentation's own slide list is deliberately not consulted.
  std::sort(numbered.begin(), numbered.end(), [](const Numbered& x, const Numbered& y) {
    // Example: "slide+3.xml", "slide03.xml" and "slide10.xml" sort as 3, 3, 10, and "slide+3.xml"
    // comes before "slide03.xml" because "+" is below "0".
    return std::tie(x.number, x.name, x.position) < std::tie(y.number, y.name, y.position);
  });
  selected.reserve(numbered.size());
  for (const Numbered& item : numbered) selected.push_back(item.position);
  return selected;
}

std::expected<std::string, std::string> collect_entry_text(const zip::Archive& archive, const zip::Entry& entry,
                                                           std::span<const std::string_view> text_elements,
                                                           std::span<const std::string_view> break_elements,
                                                           std::uint64_t whole_limit) {
  // Built even for an entry read whole; it is fed only when the entry exceeds whole_limit.
  TextCollector collector(text_elements, break_elements);
  std::string text;
  const auto read = archive.read_text_in_pieces(
      entry,
      [&](std::string_view piece) {
        // An entry read whole arrives as one piece: collect it in one go,
        // as the collector's whole-document form does.
        if (entry.uncompressed_size <= whole_limit) {
          text = collect_element_text(piece, text_elements, break_elements);
        } else {
          collector.feed(piece);
        }
      },
      whole_limit);
  if (!read) return std::unexpected(std::string(entry.name) + ": " + read.error());
  // A piecewise entry's text is taken from the collector only after every piece was fed and the
  // read succeeded; on failure the partial text is dropped.
  if (entry.uncompressed_size > whole_limit) text = collector.finish();
  return text;
}

std::expected<PackageText, std::string> extract_package(const std::string& path, std::string_view extension) {
  const PackageProfile* profile = package_profile_for(extension);
  if (profile == nullptr) return std::unexpected("no text extractor for ." + std::string(extension));
  // A path holding a NUL byte is refused before the file is opened.
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  }
  const auto fd = sys::open_document(path);
  if (!fd) return std::unexpected(fd.error());
  // The archive takes the descriptor over and closes it; from here on all
  // entries are read from its one copy of the file.
  auto archive = zip::Archive::open(*fd);
  if (!archive) return std::unexpected("not a readable " + std::string(extension) + ": " + archive.error());

  const std::vector<zip::Entry>& entries = archive->entries();
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  // Views into the archive's own entry names, valid as long as the archive, which outlives every
  // use below.
  for (const zip::Entry& entry : entries) names.push_back(entry.name);

  PackageText result;
  for (const std::string_view pattern : profile->entry_patterns) {
    for (const std::size_t position : select_entries(names, pattern)) {
      auto text = collect_entry_text(*archive, entries[position], profile->text_elements, profile->break_elements,
                                     archive->whole_entry_limit());
      if (!text) return std::unexpected(std::move(text).error());
      // The first entry's text is moved rather than copied. Later ones are appended with no
      // separator added here.
      if (result.text.empty()) {
        result.text = std::move(*text);
      } else {
        result.text += *text;
      }
    }
  }
  // Only the first entry bearing the title name is read, with no break elements. A title that
  // trims to nothing leaves the title absent.
  const auto title_entry = std::find(names.begin(), names.end(), profile->title_entry);
  if (title_entry != names.end()) {
    const auto title = collect_entry_text(*archive, entries[static_cast<std::size_t>(title_entry - names.begin())],
                                          TITLE_TEXT, {}, archive->whole_entry_limit());
    if (!title) return std::unexpected(title.error());
    const std::string_view trimmed = utf8::trim(*title);
    if (!trimmed.empty()) result.title = std::string(trimmed);
  }
  return result;
}

}  // namespace sorvane
