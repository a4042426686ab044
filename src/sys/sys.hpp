// Thin wrappers over the operating system for the rest of the program: the
// "{} (os error {})" form of an error code, writing a whole buffer to a
// descriptor, reading a whole file with one read into a buffer sized from
// its metadata, and showing a path as text.
// No state.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sorvane::sys {

// The system's description of the error code followed by its number, as in
// "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error_text(int error_number);

// Writes all of `bytes` to the descriptor `fd`, resuming after partial
// writes and interrupted calls. Returns 0, or the error number of the
// failing write (EIO when the system accepts nothing, rather than spin).
[[nodiscard]] int write_all(int fd, std::string_view bytes);

// A path (any bytes) as UTF-8 text, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string path_text(std::string_view path);

// The whole content of the file at `path`. The buffer is sized from the
// file's metadata and filled with one read (more only when the system
// delivers less); a file that grows while it is read is taken at the size
// its metadata gave. Files without a known size (pipes, /proc) are read to
// their end. Fails with `os_error_text` of the error met.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::string& path);

// The same, for a file already open on descriptor `fd` (which stays open).
[[nodiscard]] std::expected<std::string, std::string> read_whole_descriptor(int fd);

}  // namespace sorvane::sys
