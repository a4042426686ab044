#include "office/office.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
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

constexpr std::array<PackageProfile, 4> PROFILES{{
    {WORD_EXTENSIONS, WORD_ENTRIES, WORD_TEXT, WORD_BREAK, "docProps/core.xml"},
    {SLIDES_EXTENSIONS, SLIDES_ENTRIES, SLIDES_TEXT, SLIDES_BREAK, "docProps/core.xml"},
    {SHEETS_EXTENSIONS, SHEETS_ENTRIES, SHEETS_TEXT, SHEETS_BREAK, "docProps/core.xml"},
    {OPEN_DOCUMENT_EXTENSIONS, OPEN_DOCUMENT_ENTRIES, OPEN_DOCUMENT_TEXT, OPEN_DOCUMENT_TEXT, "meta.xml"},
}};

// The value of `digits` ("+" at most once, then at least one ASCII digit and
// nothing else) when it is at most 4294967295.
std::optional<std::uint32_t> entry_number(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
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

std::vector<std::string_view> select_entries(std::span<const std::string_view> names, std::string_view pattern) {
  std::vector<std::string_view> selected;
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    for (const std::string_view name : names) {
      if (name == pattern) selected.push_back(name);
    }
    return selected;
  }
  const std::string_view prefix = pattern.substr(0, star);
  const std::string_view suffix = pattern.substr(star + 1);
  std::vector<std::pair<std::uint32_t, std::string_view>> numbered;
  for (const std::string_view name : names) {
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const auto number = entry_number(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    if (number) numbered.emplace_back(*number, name);
  }
  // Numbered entries (slides) are read in the order of their numbers, so that
  // slide10 follows slide2; the whole name breaks ties between "03" and "+3".
  // The presentation's own slide list is deliberately not consulted.
  std::sort(numbered.begin(), numbered.end());
  selected.reserve(numbered.size());
  for (const auto& item : numbered) selected.push_back(item.second);
  return selected;
}

std::expected<std::string, std::string> read_entry_text(const zip::Archive& archive, std::string_view name) {
  const zip::Entry* entry = archive.find(name);
  if (entry == nullptr) return std::unexpected(std::string(name) + ": specified file not found in archive");
  auto text = archive.read_text(*entry);
  if (!text) return std::unexpected(std::string(name) + ": " + text.error());
  return text;
}

std::expected<PackageText, std::string> extract_package(const std::string& path, std::string_view extension) {
  const PackageProfile* profile = package_profile_for(extension);
  if (profile == nullptr) return std::unexpected("no text extractor for ." + std::string(extension));
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(sys::os_error_text(errno));
  // The archive takes the descriptor over and closes it; from here on all
  // entries are read from its one copy of the file.
  auto archive = zip::Archive::open(fd);
  if (!archive) return std::unexpected("not a readable " + std::string(extension) + ": " + archive.error());

  std::vector<std::string_view> names;
  names.reserve(archive->entries().size());
  for (const zip::Entry& entry : archive->entries()) names.push_back(entry.name);

  PackageText result;
  for (const std::string_view pattern : profile->entry_patterns) {
    for (const std::string_view name : select_entries(names, pattern)) {
      const auto xml = read_entry_text(*archive, name);
      if (!xml) return std::unexpected(xml.error());
      std::string text = collect_element_text(*xml, profile->text_elements, profile->break_elements);
      if (result.text.empty()) {
        result.text = std::move(text);
      } else {
        result.text += text;
      }
    }
  }
  if (std::find(names.begin(), names.end(), profile->title_entry) != names.end()) {
    const auto xml = read_entry_text(*archive, profile->title_entry);
    if (!xml) return std::unexpected(xml.error());
    const std::string title = collect_element_text(*xml, TITLE_TEXT, {});
    const std::string_view trimmed = utf8::trim(title);
    if (!trimmed.empty()) result.title = std::string(trimmed);
  }
  return result;
}

}  // namespace sorvane
