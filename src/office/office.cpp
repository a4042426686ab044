#include "office/office.hpp"

namespace sorvane {

// Placeholder until the package reader lands: no extension has a profile.
const PackageProfile* package_profile_for(std::string_view) { return nullptr; }

std::expected<PackageText, std::string> extract_package(const std::string&, std::string_view extension) {
  return std::unexpected("no text extractor for ." + std::string(extension));
}

}  // namespace sorvane
