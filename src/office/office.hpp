// Office document packages (Office Open XML and OpenDocument): the profile
// table, entry selection and text extraction over our ZIP reader and the XML
// text collector. No state between calls.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

struct PackageProfile {
  std::span<const std::string_view> extensions;
  std::span<const std::string_view> entry_patterns;
  std::span<const std::string_view> text_elements;
  std::span<const std::string_view> break_elements;
  std::string_view title_entry;
};

struct PackageText {
  std::string text;
  std::optional<std::string> title;
};

// The profile whose extensions hold `extension` (lower-case, no dot), or null.
[[nodiscard]] const PackageProfile* package_profile_for(std::string_view extension);

// Text and title of the package at `path`, or the failure reason.
[[nodiscard]] std::expected<PackageText, std::string> extract_package(const std::string& path,
                                                                      std::string_view extension);

}  // namespace sorvane
