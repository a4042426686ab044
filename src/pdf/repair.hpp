// Repair of a file whose cross-reference data qpdf cannot recover: we scan
// the bytes ourselves for the objects and the trailer that they hold and
// write a fresh cross-reference section to put after them. The file itself
// is never copied or changed; qpdf reads it and the new section as one
// input through JoinedInput.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/InputSource.hh>

namespace sorvane::pdf {

// Ways to repair `file` (the bytes from the header on, offsets counted from
// there), best first; each is text to append to the file. Empty when the
// file shows nothing to build on.
//
// When the last cross-reference data in the file is a cross-reference
// stream, the first way is a new startxref that points at it, so qpdf reads
// the streams and their /Prev chain as written. The other way is a table
// built from every "N G obj" header outside stream data (a later header of
// the same number wins), with a trailer whose /Root is the last object
// that says /Type /Catalog (else the /Root of the last trailer), whose /Size
// is one more than the largest number found, and which takes /Info, /ID and
// /Encrypt from the last trailer or cross-reference stream dictionary where
// it holds them as references (the /ID as written). The scan is one pass
// over the file; its memory is a few words per object header found.
[[nodiscard]] std::vector<std::string> repair_sections(std::string_view file);

// An input that reads `head` followed by `tail` as one run of bytes, with
// neither copied; `head` must outlive it.
class JoinedInput final : public InputSource {
 public:
  JoinedInput(std::string_view head, std::string tail);

  qpdf_offset_t findAndSkipNextEOL() override;
  [[nodiscard]] const std::string& getName() const override { return name_; }
  qpdf_offset_t tell() override { return position_; }
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override { position_ = 0; }
  std::size_t read(char* into, std::size_t length) override;
  void unreadCh(char ch) override;

 private:
  // The byte at `at`, which must be below size().
  [[nodiscard]] char at(std::size_t at) const { return at < head_.size() ? head_[at] : tail_[at - head_.size()]; }
  [[nodiscard]] std::size_t size() const { return head_.size() + tail_.size(); }

  std::string_view head_;
  std::string tail_;
  std::string name_;
  qpdf_offset_t position_ = 0;
};

}  // namespace sorvane::pdf
