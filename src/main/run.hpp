// The folder run: loads the configuration, resolves and checks the corpus
// folder, announces the adapter, lists and orders the folder's files, and
// streams one doc or skip record per file the patterns admit, then done.
// It decides which failures end the run: configuration, folder, walk and
// output failures do; a file's own failure becomes its skip record.
#pragma once

#include <expected>
#include <string>

namespace sorvane {

// Runs the adapter over the corpus that the configuration file at
// `config_path` describes, writing the protocol lines on standard output.
// Fails with the first fatal message: the configuration's, "{path}: {os
// error}" when the folder cannot be resolved, "{root} is not a directory",
// the walk's, or a write error's text; standard output then holds whatever
// was written before.
[[nodiscard]] std::expected<void, std::string> run_corpus(const std::string& config_path);

}  // namespace sorvane
