// Thin wrappers over the operating system for the rest of the program: the
// "{} (os error {})" form of an error code, writing a whole buffer to a
// descriptor, opening a document so that what lies at its path can only be
// a regular file, reading a whole file with one read into a buffer sized
// from its metadata, showing a path as text, and the ceiling on the
// process's memory.
// No state.
#pragma once

#include <cstdint>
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

// Opens the document at `path` for reading and returns the descriptor
// (close-on-exec), which the caller owns. The walk saw a regular file there,
// but the path may have been swapped since: the last component is not
// followed when it is a symbolic link (failing with "Too many levels of
// symbolic links (os error 40)"), opening does not wait (for a FIFO's
// writer, say), and the opened file must be a regular file ("Is a directory
// (os error 21)" for a directory, "not a regular file" for a FIFO, socket
// or device). Fails with `os_error_text` of the error met, or with "file
// name contained an unexpected NUL byte".
[[nodiscard]] std::expected<int, std::string> open_document(const std::string& path);

// The whole content of the document at `path`, opened with `open_document`.
// The buffer is sized from the file's metadata and filled with one read
// (more only when the system delivers less); a file that grows while it is
// read is taken at the size its metadata gave, and one whose metadata
// knows no size (in /proc) is read to its end. Fails as `open_document`
// does, or with `os_error_text` of a failed read.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::string& path);

// The whole content of what `path` names, symbolic links followed and
// waiting for a writer if it is a FIFO: for a file the user names, such as
// the configuration file. Fails with `os_error_text` of the error met.
[[nodiscard]] std::expected<std::string, std::string> read_named_file(const std::string& path);

// The same, for a file already open on descriptor `fd` (which stays open);
// a pipe is read to its end.
[[nodiscard]] std::expected<std::string, std::string> read_whole_descriptor(int fd);

// The ceiling that `limit_memory` sets for a machine of `physical` bytes of
// memory: three quarters of it.
[[nodiscard]] std::uint64_t memory_ceiling(std::uint64_t physical);

// Limits the process's data (heap and private writable mappings, where
// every allocation of the program and its libraries lands) to `bytes`, so
// that an allocation past it fails with std::bad_alloc instead of the
// system stopping the whole process once memory runs out. Never raises a
// limit already lower. Returns 0 or the error number of the failed call.
int limit_memory(std::uint64_t bytes);

// For as long as it lives, lowers the process's data limit (as
// `limit_memory` sets it) to the data in use when it is made (less what
// the heap holds free) plus `allowance` bytes, never above the limit
// already in place; the limit before it comes back when it ends. A reader
// whose library may build structures out of all proportion to the input
// holds one for the time it reads, so that the input fails alone with
// std::bad_alloc. Does nothing in sanitizer builds, whose shadow memory
// counts against the limit, or where the data in use cannot be read.
class DataAllowance {
 public:
  explicit DataAllowance(std::uint64_t allowance);
  ~DataAllowance();
  DataAllowance(const DataAllowance&) = delete;
  DataAllowance& operator=(const DataAllowance&) = delete;

 private:
  bool lowered_ = false;
  std::uint64_t saved_soft_ = 0;
};

// The data the process has in use (its data and stack mappings), in bytes,
// or 0 when unknown.
[[nodiscard]] std::uint64_t data_in_use();

// Prepares the allocator for the run: blocks below 32 MiB come from the
// heap, and the heap starts with a reserve of 32 MiB, backed by huge pages
// where the system offers them on request. A PDF's objects are built by
// the hundred thousand; with 4 KiB pages the faults that first touch them
// cost as much as building them.
void prepare_heap();

// The machine's physical memory in bytes, or 0 when unknown.
[[nodiscard]] std::uint64_t physical_memory();

}  // namespace sorvane::sys
