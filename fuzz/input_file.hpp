// For targets whose parser takes a path: one temporary file per process,
// rewritten with each input and removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace sorvane::fuzz {

inline const std::string& input_file(const std::uint8_t* data, std::size_t size, const char* suffix) {
  static std::string path;
  static int fd = -1;
  if (fd < 0) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/sorvane-fuzz-XXXXXX" + suffix;
    fd = ::mkstemps(path.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd < 0) std::abort();
    std::atexit([] { ::unlink(path.c_str()); });
  }
  if (::ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ::ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<::off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return path;
}

}  // namespace sorvane::fuzz
