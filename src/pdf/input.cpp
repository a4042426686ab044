/*
 * Serves qpdf's reads from a borrowed view of the file followed by an owned tail, as one buffer of
 * size head plus tail; each offset-based method splits at the head's end. The constructor's frame
 * is the stack base. read and findAndSkipNextEOL check the distance from it before touching data,
 * and throw once it passes the allowed share.
 */
#include "pdf/input.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sorvane::pdf {
namespace {

// The share of the stack that qpdf may use below the document's input: a
// quarter of the stack's limit, and of 8 MiB when the limit is unknown or
// larger. Real documents nest a few levels, a few KiB each.
std::size_t allowed_stack() {
  constexpr std::size_t DEFAULT_STACK = std::size_t{8} << 20;
  rlimit limit{};
  std::size_t stack = DEFAULT_STACK;
  // An infinite or unreadable limit keeps the 8 MiB default. Example: a 4 MiB limit allows 1 MiB,
  // and a 64 MiB one still allows 2 MiB.
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    stack = std::min<std::size_t>(stack, limit.rlim_cur);
  }
  return stack / 4;
}

}  // namespace

DocumentInput::DocumentInput(std::string_view head, std::string tail)
    : head_(head),
      tail_(std::move(tail)),
      stack_base_(static_cast<const char*>(__builtin_frame_address(0))),
      stack_allowed_(allowed_stack()) {}

std::size_t DocumentInput::next_eol(std::size_t from) const {
  const auto find = [](std::string_view part, std::size_t at) {
    while (at < part.size() && part[at] != '\r' && part[at] != '\n') ++at;
    return at;
  };
  if (from < head_.size()) {
    const std::size_t found = find(head_, from);
    if (found < head_.size()) return found;
    from = head_.size();
  }
  // A search that starts in the tail is shifted back by the head size, so the result is always a
  // position in the joint buffer.
  return head_.size() + find(tail_, from - head_.size());
}

void DocumentInput::check_stack() const {
  // The stack grows downwards on every platform this builds for.
  const auto* here = static_cast<const char*>(__builtin_frame_address(0));
  // A frame above the base, from a shallower caller, would make the subtraction negative; the
  // first test leaves it alone.
  if (here < stack_base_ && static_cast<std::size_t>(stack_base_ - here) > stack_allowed_) {
    throw std::runtime_error("objects nested too deeply");
  }
}

qpdf_offset_t DocumentInput::findAndSkipNextEOL() {
  check_stack();
  const std::size_t end = size();
  if (static_cast<std::size_t>(position_) >= end) {
    last_offset = static_cast<qpdf_offset_t>(end);
    position_ = static_cast<qpdf_offset_t>(end);
    return position_;
  }
  std::size_t i = next_eol(static_cast<std::size_t>(position_));
  if (i == end) {
    position_ = static_cast<qpdf_offset_t>(end);
    return position_;
  }
  const std::size_t eol = i;
  // A run of CR and LF bytes is skipped as one line end, and the offset of its first byte is
  // returned. Example: in "ab\r\ncd" from 0 this returns 2 and leaves the position at 4.
  ++i;
  while (i < end && (at(i) == '\r' || at(i) == '\n')) ++i;
  position_ = static_cast<qpdf_offset_t>(i);
  return static_cast<qpdf_offset_t>(eol);
}

void DocumentInput::seek(qpdf_offset_t offset, int whence) {
  qpdf_offset_t base = 0;
  if (whence == SEEK_END) {
    base = static_cast<qpdf_offset_t>(size());
  } else if (whence == SEEK_CUR) {
    base = position_;
  } else if (whence != SEEK_SET) {
    throw std::logic_error("invalid whence in seek");
  }
  qpdf_offset_t target = 0;
  // Overflowing sums and negative targets are refused. A target past the end is allowed, and reads
  // from it return 0.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw std::runtime_error(name_ + ": seek before beginning of buffer");
  }
  position_ = target;
}

std::size_t DocumentInput::read(char* into, std::size_t length) {
  check_stack();
  const std::size_t end = size();
  const auto from = static_cast<std::size_t>(position_);
  if (from >= end) {
    last_offset = static_cast<qpdf_offset_t>(end);
    return 0;
  }
  last_offset = position_;
  const std::size_t count = std::min(length, end - from);
  std::size_t done = 0;
  if (from < head_.size()) {
    done = std::min(count, head_.size() - from);
    std::memcpy(into, head_.data() + from, done);
  }
  if (done < count) std::memcpy(into + done, tail_.data() + (from + done - head_.size()), count - done);
  position_ += static_cast<qpdf_offset_t>(count);
  return count;
}

void DocumentInput::unreadCh(char) {
  if (position_ > 0) --position_;
}

}  // namespace sorvane::pdf
