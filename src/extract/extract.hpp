// The extraction dispatcher: picks the extractor for one corpus file by the
// lower-cased extension of its address, and assembles what every route has
// in common into the document record: whitespace normalisation of PDF and
// package text, the final trim, the title fallback, the publication time
// from the file's modification time, and the "bytes" and "extension" facts.
// Keeps no state between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/protocol.hpp"

namespace sorvane {

// A file that yields text becomes the payload of a doc record; one that
// yields none becomes the reason of a skip record, unchanged.
using ExtractedDocument = Doc;
using ExtractionFailure = std::string;

// Turns the file at `path` (the corpus root, "/", and `address`) into a
// document, or into the reason it yields none: the failure of its extractor
// unchanged, "no text extractor for .{extension}", or "no extractable text".
// Metadata that cannot be read never fails the call.
[[nodiscard]] std::expected<ExtractedDocument, ExtractionFailure> extract_document(const std::string& path,
                                                                                   std::string_view address);

// The extension of `address`: everything after its last ".", ASCII
// lower-cased; empty when the address has no "." or ends with one. The
// search spans the whole address, so a dot in a folder name counts.
[[nodiscard]] std::string extension_of(std::string_view address);

// `text` split into lines at each line feed, every line reduced to its
// words joined by one space, runs of empty lines reduced to one, and the
// result trimmed. Whitespace is the Unicode White_Space set.
[[nodiscard]] std::string normalize_whitespace(std::string_view text);

// `seconds` since 1970-01-01T00:00:00 UTC as "YYYY-MM-DDTHH:MM:SSZ" on the
// proleptic Gregorian calendar (the year at least four digits, more when
// needed); absent for a time before 1970.
[[nodiscard]] std::optional<std::string> format_utc_seconds(std::int64_t seconds);

}  // namespace sorvane
