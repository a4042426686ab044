// End-to-end test support: a temporary folder that removes itself, and a
// runner that starts the built binary and captures its standard output,
// standard error and exit status byte for byte.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

// A fresh folder under the system's temporary directory, removed with all
// its content (permissions restored first) when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute path of the folder, or of `relative` inside it.
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string path(std::string_view relative) const;

  // Writes `bytes` to `relative`, creating parent folders as needed; returns
  // the absolute path.
  std::string write(std::string_view relative, std::string_view bytes) const;
  // Creates the folder `relative` and its parents; returns the absolute path.
  std::string mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal number when killed
};

// The built binary, started with its standard output and standard error on
// pipes whose read ends (`out`, `err`) the caller reads and closes; `out` is
// -1 when the output was not kept. Wait for it with wait_for_exit.
struct Started {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Starts the built binary with `args` (after the program name), standard
// input on /dev/null and the default broken-pipe action, as a host starts
// it. `argv0` replaces the program name in the argument vector when given;
// `cwd` is the working directory when not empty. Without `keep_output` the
// read end of standard output is closed before the binary starts, as by a
// host that has gone away. Throws std::runtime_error when it cannot start.
[[nodiscard]] Started start_binary(const std::vector<std::string>& args, std::optional<std::string> argv0 = std::nullopt,
                                   const std::string& cwd = {}, bool keep_output = true);

// Runs the built binary with `args` (after the program name). `argv0`
// replaces the program name in the argument vector when given; `cwd` is the
// working directory when not empty. Standard input is /dev/null.
[[nodiscard]] RunResult run_binary(const std::vector<std::string>& args,
                                   std::optional<std::string> argv0 = std::nullopt,
                                   const std::string& cwd = {});

// Reads the descriptor `fd` to its end and closes it.
[[nodiscard]] std::string read_to_end(int fd);

// Waits for the child `pid` to end; its exit status, or 128 + the signal
// number when it was killed.
int wait_for_exit(pid_t pid);

// Writes a configuration file into `dir` (named config.toml) holding
// `toml`, and returns its absolute path.
std::string write_config(const TempDir& dir, std::string_view toml);

// Runs the adapter as a host does: --morvek-interface 1 --config <config>.
[[nodiscard]] RunResult run_adapter(const std::string& config_path, const std::string& cwd = {});

// Runs the adapter over the folder `corpus` with no patterns; the
// configuration is written next to the corpus, in `config_dir`.
[[nodiscard]] RunResult run_on_folder(const TempDir& config_dir, const std::string& corpus);

// The hello line as the adapter writes it, line feed included.
inline constexpr std::string_view HELLO_LINE =
    "{\"t\":\"hello\",\"interface\":1,\"adapter\":\"morvek/folder\",\"ends\":true,\"divisible\":false,"
    "\"address_space\":\"per-corpus\",\"indexing\":{\"mode\":\"full_text\"},\"catalog_version\":\"folder-2\"}\n";
inline constexpr std::string_view DONE_LINE = "{\"t\":\"done\",\"complete\":true}\n";

// The JSON string form of `text` as the adapter escapes it, quotes included.
[[nodiscard]] std::string json_string(std::string_view text);

// The modification time that tests give their files, in seconds since the
// epoch, and the `published` text that the adapter shows for it.
inline constexpr std::int64_t FIXED_MTIME = 1709647629;
inline constexpr std::string_view FIXED_PUBLISHED = "2024-03-05T14:07:09Z";

// Sets the modification time of `path` (the access time is left alone);
// throws when the system refuses.
void set_mtime(const std::string& path, std::int64_t seconds = FIXED_MTIME, long nanoseconds = 0);

// The doc line the adapter writes for a file (line feed included): title
// and published present (published left out when absent), and the extra
// map with the size in bytes and the extension.
[[nodiscard]] std::string doc_line(std::string_view address, std::string_view text, std::string_view title,
                                   std::optional<std::string_view> published, std::uint64_t bytes,
                                   std::string_view extension);

// The skip line for `address` with `reason` (line feed included).
[[nodiscard]] std::string skip_line(std::string_view address, std::string_view reason);

// Splits standard output into its lines (without their line feeds).
[[nodiscard]] std::vector<std::string> lines_of(std::string_view out);

}  // namespace sorvane::test
