// The input through which qpdf reads a document: the file's bytes in place,
// optionally followed by a section of our own (a repaired cross-reference
// table), neither copied.
//
// It also keeps qpdf's recursion within the call stack. qpdf resolves an
// object inside the resolution of another where the file makes it: a
// stream whose /Length is a stream whose /Length is a stream…, or object
// streams whose data hang on one another. Every such step reads the file,
// so the input measures the stack in use at each read and refuses to read
// once it passes a fixed share of the stack: qpdf then takes the object
// being read as unreadable (a null, or a failure of the document), and the
// chain ends there instead of overflowing the stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <qpdf/InputSource.hh>

namespace sorvane::pdf {

class DocumentInput final : public InputSource {
 public:
  // Reads `head` followed by `tail`; `head` must outlive the input. The
  // stack in use is measured from the caller's frame.
  explicit DocumentInput(std::string_view head, std::string tail = {});

  qpdf_offset_t findAndSkipNextEOL() override;
  [[nodiscard]] const std::string& getName() const override { return name_; }
  qpdf_offset_t tell() override { return position_; }
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override { position_ = 0; }
  std::size_t read(char* into, std::size_t length) override;
  void unreadCh(char ch) override;

 private:
  [[nodiscard]] std::size_t size() const { return head_.size() + tail_.size(); }
  [[nodiscard]] char at(std::size_t at) const { return at < head_.size() ? head_[at] : tail_[at - head_.size()]; }
  // Where the next CR or LF at or after `from` is, or size().
  [[nodiscard]] std::size_t next_eol(std::size_t from) const;
  // Throws when the stack in use has grown past the share allowed.
  void check_stack() const;

  std::string_view head_;
  std::string tail_;
  std::string name_;
  qpdf_offset_t position_ = 0;
  const char* stack_base_;
  std::size_t stack_allowed_;
};

}  // namespace sorvane::pdf
