/*
 * Support code for end-to-end tests: a temporary folder that removes itself, a fork-and-exec
 * runner for the built binary, and builders for the exact JSON lines the adapter is expected to
 * print. start_binary connects the child's stdout and stderr to pipes. run_binary then drains both
 * pipes together before reaping the child with wait_for_exit; this order keeps a child that writes
 * a lot from blocking on a full pipe. json_string, doc_line and skip_line rebuild the expected
 * output separately from the production writer, and lines_of splits captured output for
 * comparison.
 */
#include "support/e2e.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::test {

namespace fs = std::filesystem;

// An empty TMPDIR is treated as if it were unset.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sorvane-test-XXXXXX";
  // mkdtemp rewrites the six Xs in place in the string's buffer, so afterwards pattern holds the
  // real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Canonical, so that tests can compare it with the adapter's resolved root.
  path_ = fs::canonical(pattern).string();
}

// Only the error_code overloads are used, so the destructor never throws; a failure just leaves
// files behind.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests take permissions away; give them back so that removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Each directory is chmodded when it is visited, before the next increment tries to open it,
    // so directories a test made unreadable still get entered. Symlinks are skipped because chmod
    // would change the mode of their target.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  // remove_all needs write and search permission on every parent folder, which the loop above gave
  // back.
  fs::remove_all(path_, ec);
}

// Plain concatenation with no normalisation: an empty relative path gives a trailing slash, and
// ".." is kept as written.
std::string TempDir::path(std::string_view relative) const { return path_ + "/" + std::string(relative); }

std::string TempDir::write(std::string_view relative, std::string_view bytes) const {
  const std::string full = path(relative);
  // For a bare file name the parent path is the folder itself, which already exists.
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open also fails the write, so this one check covers both failures.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::mkdir(std::string_view relative) const {
  const std::string full = path(relative);
  fs::create_directories(full);
  return full;
}

namespace {

// Both pipes are read as data arrives, not one after the other. Otherwise a child that fills the
// stderr pipe while this side blocks on stdout would stall both processes.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // The timeout is infinite; the loop ends once both descriptors have reached end of file or an
    // error. A poll failure other than EINTR gives up and leaves the open descriptors unclosed.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // poll ignores negative descriptors, so setting fd to -1 is how a finished pipe is dropped.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      // A hang-up also sets revents; the read then returns 0, and that end is closed.
      const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        (k == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

Started start_binary(const std::vector<std::string>& args, std::optional<std::string> argv0, const std::string& cwd,
                     bool keep_output) {
  // O_CLOEXEC keeps the pipe ends out of the executed binary. dup2 clears the flag on descriptors
  // 1 and 2, so only those copies survive exec.
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string binary = SORVANE_BINARY;
  std::vector<std::string> storage;
  // argv0 only changes the name the binary sees; execv below still runs SORVANE_BINARY.
  storage.push_back(argv0 ? *argv0 : binary);
  storage.insert(storage.end(), args.begin(), args.end());
  // argv is built before the fork and points into storage, so the child allocates nothing between
  // fork and exec.
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // With the read end closed before the fork there is no reader at all, so the child's first write
  // to stdout meets a broken pipe.
  if (!keep_output) ::close(out_pipe[0]);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Ignored signals stay ignored across exec, so the default action is restored here in case the
    // test process ignores SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Exit status 127 marks a child that could not change directory or exec, as wait_for_exit
    // reports it.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The write ends were closed just above, so the reader sees end of file once the child closes
  // its copies.
  return {pid, keep_output ? out_pipe[0] : -1, err_pipe[0]};
}

// keep_output keeps its default, so stdout is captured.
RunResult run_binary(const std::vector<std::string>& args, std::optional<std::string> argv0, const std::string& cwd) {
  const Started started = start_binary(args, std::move(argv0), cwd);
  RunResult result;
  // The pipes are drained to end of file before waiting, because waiting first could block forever
  // on a child stuck writing to a full pipe.
  drain(started.out, started.err, result.out, result.err);
  result.status = wait_for_exit(started.pid);
  return result;
}

std::string read_to_end(int fd) {
  std::string content;
  char buffer[65536];
  for (;;) {
    // A read interrupted by a signal is retried; end of file or any other error stops the loop and
    // returns what was read so far.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return content;
}

int wait_for_exit(pid_t pid) {
  int wstatus = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL (9) gives 137; a start that failed in the child gives 127 from its
  // _exit.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string write_config(const TempDir& dir, std::string_view toml) { return dir.write("config.toml", toml); }

RunResult run_adapter(const std::string& config_path, const std::string& cwd) {
  return run_binary({"--morvek-interface", "1", "--config", config_path}, std::nullopt, cwd);
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  // UTIME_OMIT leaves the access time as it is, and only the second entry, the modification time,
  // is set. Flag 0 follows a symlink to its target.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + path);
}

std::string doc_line(std::string_view address, std::string_view text, std::string_view title,
                     std::optional<std::string_view> published, std::uint64_t bytes, std::string_view extension) {
  // The field order, and bytes before extension inside extra, must match the adapter exactly,
  // because tests compare whole lines byte for byte.
  std::string line = "{\"t\":\"doc\",\"address\":" + json_string(address) + ",\"text\":" + json_string(text) +
                     ",\"title\":" + json_string(title);
  // When published is absent the field is dropped; an empty string would still be written.
  if (published) line += ",\"published\":" + json_string(*published);
  return line + ",\"extra\":{\"bytes\":" + std::to_string(bytes) + ",\"extension\":" + json_string(extension) +
         "}}\n";
}

std::string skip_line(std::string_view address, std::string_view reason) {
  return "{\"t\":\"skip\",\"address\":" + json_string(address) + ",\"reason\":" + json_string(reason) + "}\n";
}

RunResult run_on_folder(const TempDir& config_dir, const std::string& corpus) {
  // The path is quoted with json_string, so quotes and backslashes inside it are escaped in the
  // configuration text.
  const std::string config = write_config(config_dir, "corpus = \"test\"\npath = " + json_string(corpus) + "\n");
  return run_adapter(config);
}

std::vector<std::string> lines_of(std::string_view out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty output gives no lines. A trailing line feed adds no empty last line, but empty lines in
  // the middle are kept.
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    // A last fragment without a line feed is still returned as a line.
    if (end == std::string_view::npos) {
      lines.emplace_back(out.substr(start));
      break;
    }
    lines.emplace_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace sorvane::test
