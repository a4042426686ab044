// The configuration file: a TOML document whose top-level keys name the
// corpus, the folder to index and the include and exclude pattern lists.
// This module reads and checks it and yields a `CorpusSpec`; it is the only
// code that sees the TOML parser. Nothing is cached between calls.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace sorvane {

// What the run needs from the configuration: the folder as configured (not
// yet resolved) and the pattern texts in file order, unchanged.
struct CorpusSpec {
  std::string path;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
};

// Reads, parses and checks the configuration file at `config_path`. Fails
// with "{path}: {os error}", "{path}: stream did not contain valid UTF-8",
// "{path}: {five-line TOML parse error}", "{path}: no `corpus`",
// "this corpus needs a `path`", "`{key}` is {value}, and is a list of
// strings" or "`{key}` holds {element}, and holds strings", the first that
// applies.
[[nodiscard]] std::expected<CorpusSpec, std::string> load_corpus_spec(const std::string& config_path);

}  // namespace sorvane
