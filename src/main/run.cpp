/*
 * Drives one folder run. The configuration gives a folder and include and exclude patterns. The
 * folder is resolved to a canonical absolute path and checked to be a directory, and a hello
 * message goes out. The walked file list is then sorted, each admitted file becomes a doc or skip
 * record, and a done record closes the run. Any step outside a file's own extraction returns the
 * first fatal message unchanged.
 */
#include "main/run.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "extract/extract.hpp"
#include "glob/glob.hpp"
#include "protocol/protocol.hpp"
#include "sys/sys.hpp"
#include "walk/walk.hpp"

namespace sorvane {

namespace {

// The canonical absolute form of the configured folder.
std::expected<std::string, std::string> resolve_root(const std::string& configured) {
  // A path holding a NUL byte cannot be passed whole as a C string, so it is refused before
  // realpath sees it.
  if (configured.find('\0') != std::string::npos)
    return std::unexpected(configured + ": file name contained an unexpected NUL byte");
  // realpath allocates its result with malloc, hence std::free as the deleter; on failure errno
  // supplies the message below.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(configured.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(sys::path_text(configured) + ": " + sys::os_error_text(errno));
  return std::string(resolved.get());
}

bool any_matches(const std::vector<std::string>& patterns, const std::string& address) {
  for (const auto& pattern : patterns)
    if (glob_match(pattern, address)) return true;
  return false;
}

}  // namespace

std::expected<void, std::string> run_corpus(const std::string& config_path) {
  auto corpus_spec = load_corpus_spec(config_path);
  if (!corpus_spec) return std::unexpected(std::move(corpus_spec).error());

  auto resolved = resolve_root(corpus_spec->path);
  if (!resolved) return std::unexpected(std::move(resolved).error());
  const std::string root = std::move(*resolved);
  struct stat metadata {};
  if (::stat(root.c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode))
    return std::unexpected(sys::path_text(root) + " is not a directory");

  if (auto written = write_message(folder_hello()); !written) return std::unexpected(std::move(written).error());

  std::vector<CorpusFile> files;
  if (auto walked = collect_corpus_files(root, root, files); !walked)
    return std::unexpected(std::move(walked).error());
  sort_corpus_files(files);

  for (const auto& file : files) {
    const std::string& address = file.address;
    // An empty include list admits every file. Exclude is checked after include, so a file matched
    // by both is left out.
    if (!corpus_spec->include.empty() && !any_matches(corpus_spec->include, address)) continue;
    if (any_matches(corpus_spec->exclude, address)) continue;
    // The root "/" already ends in the separator.
    const std::string path = root == "/" ? root + address : root + "/" + address;
    auto document = extract_document(path, address);
    auto written = document ? write_message(Record(std::in_place_type<Doc>, std::move(*document)))
                            : write_message(Record(std::in_place_type<Skip>, address, std::move(document).error()));
    if (!written) return std::unexpected(std::move(written).error());
  }

  if (auto written = write_message(Done{true}); !written) return std::unexpected(std::move(written).error());
  return {};
}

}  // namespace sorvane
