/*
 * Writes each input to a temporary .toml file and passes its path to load_corpus_spec.
 */
#include <cstddef>
#include <cstdint>

#include "config/config.hpp"
#include "input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)sorvane::load_corpus_spec(sorvane::fuzz::input_file(data, size, ".toml"));
  return 0;
}
