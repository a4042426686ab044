// Plain text files: the whole content of a file, accepted only when every
// byte sequence in it is well-formed UTF-8. Nothing is decoded from another
// encoding and nothing is changed: a byte-order mark, control characters and
// carriage returns all stay. No state.
#pragma once

#include <expected>
#include <string>

namespace sorvane {

// The content of the file at `path`, byte for byte, read with one open and
// one read into a buffer sized from the file's metadata and handed back
// without a copy. Fails with "{description} (os error {number})" when the
// file cannot be opened or read, and with "not text" when it is not UTF-8.
[[nodiscard]] std::expected<std::string, std::string> read_text_file(const std::string& path);

}  // namespace sorvane
