#include "sys/sys.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utf8/utf8.hpp"

namespace sorvane::sys {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the description, which may or may not live in
  // `buffer`.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::string path_text(std::string_view path) { return utf8::decode_lossy(path); }

std::expected<std::string, std::string> read_whole_descriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(os_error_text(errno));
  // A regular file is read with one call into a buffer of the size its
  // metadata gives. Files whose metadata knows no size (pipes, /proc) grow
  // the buffer as they deliver, until the end of the file.
  const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
  std::string data;
  std::size_t capacity = sized ? static_cast<std::size_t>(st.st_size) : 64 * 1024;
  std::size_t filled = 0;
  int error = 0;
  for (;;) {
    if (filled == data.size()) {
      if (filled != 0) capacity = filled * 2;
      // Grow without zero-filling: the read overwrites the new bytes.
      // (g++ 12 hands the callback the new capacity, not the size asked for.)
      data.resize_and_overwrite(capacity, [capacity](char*, std::size_t) { return capacity; });
    }
    const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (sized && filled == static_cast<std::size_t>(st.st_size)) break;
  }
  if (error != 0) return std::unexpected(os_error_text(error));
  data.resize(filled);
  return data;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  auto result = read_whole_descriptor(fd);
  ::close(fd);
  return result;
}

}  // namespace sorvane::sys
