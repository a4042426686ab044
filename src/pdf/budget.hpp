// The work one document may cost, in units: every byte of content that the
// lexer reads (decoded, or read again from the cache) counts one, every
// token it reads (operators and their operands) and every glyph sent count
// as much as the time they take, a few bytes' worth; and a document may take
// at most BASE + PER_FILE_BYTE × its file size of them. Real documents stay far
// below that; a small file that makes the interpreter repeat work (a form
// painted over and over, a stream that inflates a thousandfold) reaches it
// and is given up, so that every file's cost is bounded by its size.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace sorvane::pdf {

// Thrown when a document has used up its budget. It is an error of the
// document, reported as "the PDF could not be read: PDF error: {}".
class WorkBudgetExceeded : public std::runtime_error {
 public:
  WorkBudgetExceeded() : std::runtime_error("the page content needs more work than the file's size allows") {}
};

class WorkBudget {
 public:
  // Units per byte of the file, and units every file may take whatever its
  // size. Among 125 real documents the largest ratio of work to file size
  // was 32, and the largest work 10.8 million units; at a few nanoseconds a
  // unit, a file may cost about three seconds per megabyte.
  static constexpr std::uint64_t PER_FILE_BYTE = 512;
  static constexpr std::uint64_t BASE = std::uint64_t{64} << 20;

  explicit WorkBudget(std::uint64_t file_size)
      : limit_(file_size > (std::numeric_limits<std::uint64_t>::max() - BASE) / PER_FILE_BYTE
                   ? std::numeric_limits<std::uint64_t>::max()
                   : BASE + PER_FILE_BYTE * file_size) {}

  // Counts `units` of work; throws WorkBudgetExceeded once the total passes
  // the limit.
  void charge(std::uint64_t units) {
    used_ += units;
    if (used_ > limit_) throw WorkBudgetExceeded();
  }

  [[nodiscard]] std::uint64_t used() const { return used_; }
  [[nodiscard]] std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

}  // namespace sorvane::pdf
