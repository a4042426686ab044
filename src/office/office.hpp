// Office document packages of the Office Open XML family (word-processing,
// presentation and spreadsheet documents, with and without macros) and of
// the OpenDocument family: the constant table of package profiles, the choice
// of the entries that hold a document's text, and the extraction of text and
// title through our ZIP reader and the XML text collector. Only the entries a
// profile names are ever read. No state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

namespace zip {
class Archive;
struct Entry;
}

// One family of package formats.
struct PackageProfile {
  std::span<const std::string_view> extensions;      // lower-case, without the dot
  std::span<const std::string_view> entry_patterns;  // read in this order; "*" stands for a number
  std::span<const std::string_view> text_elements;   // handed to collect_element_text
  std::span<const std::string_view> break_elements;
  std::string_view title_entry;  // the entry whose "dc:title" elements hold the title
};

struct PackageText {
  std::string text;                  // possibly empty
  std::optional<std::string> title;  // non-empty and trimmed when present
};

// The profile whose extensions hold `extension` (lower-case, no dot),
// compared byte for byte, or null.
[[nodiscard]] const PackageProfile* package_profile_for(std::string_view extension);

// The positions in `names` of the names that `pattern` selects, in reading
// order. A pattern without "*" selects the equal names in list order. A
// pattern with "*" is split at its first "*" into prefix and suffix; it
// selects the names made of prefix, a number ("+" at most once, then ASCII
// digits, value at most 4294967295) and suffix, ordered by the number and
// then by the whole name. Positions, not names, so that each of two entries
// of the same name is read through its own record.
[[nodiscard]] std::vector<std::size_t> select_entries(std::span<const std::string_view> names,
                                                      std::string_view pattern);

// The text that `collect_element_text` gathers from `entry` (one of
// `archive`'s), with the given element names; the entry is read as UTF-8
// text, its CRC-32 checked, a large one in pieces. Fails with "{}: {}", the
// entry name and the reader's message.
[[nodiscard]] std::expected<std::string, std::string> collect_entry_text(
    const zip::Archive& archive, const zip::Entry& entry, std::span<const std::string_view> text_elements,
    std::span<const std::string_view> break_elements, std::uint64_t whole_limit);

// Text and title of the package at `path`. Fails with "no text extractor for
// .{}" for an extension without a profile, the system's error text when the
// file cannot be opened, "not a readable {}: {}" (extension, reader message)
// when it is no readable archive, or the first failure of `collect_entry_text`.
// Every entry is read through its own record, at most once.
[[nodiscard]] std::expected<PackageText, std::string> extract_package(const std::string& path,
                                                                      std::string_view extension);

}  // namespace sorvane
