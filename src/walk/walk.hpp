// The folder walk: every regular file beneath the corpus root, except what
// lies behind a name that begins with a dot, identified by its address (the
// path relative to the root, components converted to UTF-8 lossily and
// joined by "/"), and the byte order in which the run processes them.
// Directories are listed through their descriptors; symbolic links, FIFOs,
// sockets and devices are never followed or opened, and file contents are
// never read. No state between calls.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace sorvane {

// One file found by the walk, identified by its address alone.
struct CorpusFile {
  std::string address;
};

// Appends to `files`, in discovery order (depth first, entries in the order
// the system lists them), the file of every regular file beneath
// `directory`, which lies at or under the corpus root `root`. Hidden names,
// symbolic links and special files are passed over, as are entries whose
// metadata cannot be read. The first directory that cannot be opened or
// read ends the walk with "{directory path}: {os error}"; `files` is then
// to be discarded.
[[nodiscard]] std::expected<void, std::string> collect_corpus_files(const std::string& root,
                                                                    const std::string& directory,
                                                                    std::vector<CorpusFile>& files);

// Orders `files` by the unsigned bytes of their addresses (a prefix first),
// keeping equal addresses in their order.
void sort_corpus_files(std::vector<CorpusFile>& files);

}  // namespace sorvane
