#include "sys/sys.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

std::expected<int, std::string> open_document(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; on a
  // regular file it changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  std::string failure;
  if (::fstat(fd, &st) != 0) {
    failure = os_error_text(errno);
  } else if (S_ISDIR(st.st_mode)) {
    failure = os_error_text(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    failure = "not a regular file";
  }
  if (failure.empty()) return fd;
  ::close(fd);
  return std::unexpected(std::move(failure));
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  const auto fd = open_document(path);
  if (!fd) return std::unexpected(fd.error());
  auto result = read_whole_descriptor(*fd);
  ::close(*fd);
  return result;
}

std::expected<std::string, std::string> read_named_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  auto result = read_whole_descriptor(fd);
  ::close(fd);
  return result;
}

std::uint64_t memory_ceiling(std::uint64_t physical) { return physical / 4 * 3; }

int limit_memory(std::uint64_t bytes) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return errno;
  const auto wanted = static_cast<rlim_t>(bytes);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return 0;
  limit.rlim_cur = limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted ? limit.rlim_max : wanted;
  return ::setrlimit(RLIMIT_DATA, &limit) == 0 ? 0 : errno;
}

std::uint64_t data_in_use() {
  // /proc/self/statm: size resident shared text lib data dirty, in pages.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[256];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer - 1);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return 0;
  std::uint64_t fields[6] = {};
  std::size_t field = 0;
  bool in_number = false;
  for (ssize_t i = 0; i < got && field < 6; ++i) {
    const char c = buffer[i];
    if (c >= '0' && c <= '9') {
      fields[field] = fields[field] * 10 + static_cast<std::uint64_t>(c - '0');
      in_number = true;
    } else if (in_number) {
      ++field;
      in_number = false;
    }
  }
  if (field < 6 && !in_number) return 0;
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  return page_size > 0 ? fields[5] * static_cast<std::uint64_t>(page_size) : 0;
}

DataAllowance::DataAllowance([[maybe_unused]] std::uint64_t allowance) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // What the heap holds free, its reserve among it, is at the document's
  // disposal as well: it counts towards the allowance, not as in use.
  const std::uint64_t data = data_in_use();
  if (data == 0) return;
  const std::uint64_t free_in_heap = ::mallinfo2().fordblks;
  const std::uint64_t in_use = data > free_in_heap ? data - free_in_heap : 0;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  const std::uint64_t wanted = allowance > UINT64_MAX - in_use ? UINT64_MAX : in_use + allowance;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return;
  saved_soft_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(wanted);
  lowered_ = ::setrlimit(RLIMIT_DATA, &limit) == 0;
#endif
}

DataAllowance::~DataAllowance() {
  if (!lowered_) return;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  limit.rlim_cur = static_cast<rlim_t>(saved_soft_);
  static_cast<void>(::setrlimit(RLIMIT_DATA, &limit));
}

void prepare_heap() {
  constexpr std::size_t RESERVE = 32 * 1024 * 1024;
  constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, RESERVE);
  ::mallopt(M_TRIM_THRESHOLD, 2 * RESERVE);
  // A block just below the threshold grows the heap by about its size; once
  // freed, it stays at the top of the heap as reserve, advised first.
  void* block = std::malloc(RESERVE - HUGE_PAGE);
  if (block == nullptr) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(HUGE_PAGE - 1);
  if (to > from) static_cast<void>(::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE));
  std::free(block);
}

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace sorvane::sys
