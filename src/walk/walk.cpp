#include "walk/walk.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/sys.hpp"
#include "utf8/utf8.hpp"

namespace sorvane {

namespace {

// One directory being listed: its open stream, its absolute path (for
// messages) and the address prefix of its entries ("" for the root, else
// the converted components and a trailing "/").
struct Frame {
  DIR* stream = nullptr;
  std::string path;
  std::string prefix;
};

// Closes every stream still open when the walk ends, however it ends.
class FrameStack {
 public:
  FrameStack() = default;
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;
  ~FrameStack() {
    for (auto& frame : frames_) ::closedir(frame.stream);
  }
  [[nodiscard]] bool empty() const { return frames_.empty(); }
  Frame& top() { return frames_.back(); }
  void push(Frame frame) { frames_.push_back(std::move(frame)); }
  void pop() {
    ::closedir(frames_.back().stream);
    frames_.pop_back();
  }

 private:
  std::vector<Frame> frames_;
};

std::string join_path(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The directory stream for `fd` (which it takes over), or the error number.
std::expected<DIR*, int> stream_of(int fd) {
  if (fd < 0) return std::unexpected(errno);
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return stream;
}

// The address prefix of the entries of `directory`: its path relative to
// `root`, each component converted lossily, with a trailing "/".
std::string prefix_of(const std::string& root, const std::string& directory) {
  std::string_view relative(directory);
  if (relative.substr(0, root.size()) == root) relative.remove_prefix(root.size());
  std::string prefix;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    if (!component.empty()) {
      prefix += utf8::decode_lossy(component);
      prefix.push_back('/');
    }
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return prefix;
}

}  // namespace

std::expected<void, std::string> collect_corpus_files(const std::string& root, const std::string& directory,
                                                      std::vector<CorpusFile>& files) {
  // An explicit stack keeps deep trees off the call stack; the order of
  // discovery is the same as recursing into each directory as it is met.
  FrameStack stack;
  {
    auto stream = stream_of(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!stream) return std::unexpected(sys::path_text(directory) + ": " + sys::os_error_text(stream.error()));
    stack.push(Frame{*stream, directory, prefix_of(root, directory)});
  }
  while (!stack.empty()) {
    Frame& frame = stack.top();
    errno = 0;
    const dirent* entry = ::readdir(frame.stream);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(sys::path_text(frame.path) + ": " + sys::os_error_text(errno));
      stack.pop();
      continue;
    }
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.') continue;  // hidden, and "." / ".."
    // Each entry is looked up relative to its open directory, so the system
    // never resolves the whole path again. An entry whose whole path would
    // be too long for the system is passed over like one whose metadata
    // cannot be read: the run could not reach it by its path anyway.
    const std::string path = join_path(frame.path, name);
    if (path.size() >= PATH_MAX) continue;
    const int directory_fd = ::dirfd(frame.stream);
    struct stat metadata {};
    if (::fstatat(directory_fd, entry->d_name, &metadata, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(metadata.st_mode)) {
      files.push_back(CorpusFile{frame.prefix + utf8::decode_lossy(name)});
    } else if (S_ISDIR(metadata.st_mode)) {
      Frame child;
      child.path = path;
      child.prefix = frame.prefix + utf8::decode_lossy(name) + "/";
      auto stream =
          stream_of(::openat(directory_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!stream) return std::unexpected(sys::path_text(child.path) + ": " + sys::os_error_text(stream.error()));
      child.stream = *stream;
      stack.push(std::move(child));  // `frame` is not used past this point
    }
    // Symbolic links, FIFOs, sockets and devices contribute nothing.
  }
  return {};
}

void sort_corpus_files(std::vector<CorpusFile>& files) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values.
  std::stable_sort(files.begin(), files.end(),
                   [](const CorpusFile& a, const CorpusFile& b) { return a.address < b.address; });
}

}  // namespace sorvane
