// The XML text collector: pulls the character data of chosen elements out of
// one XML document, in a single forward pass, either held whole in memory or
// fed in pieces as it is inflated. It builds no tree, validates nothing and
// ignores namespaces: element names are compared as the bytes written in the
// tag, prefix included. It never fails; damaged markup can only end the scan
// early or let stray markup through as text. No state between documents.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace sorvane {

// The collector for a document that arrives in pieces. Feeding the pieces in
// order, however the document is split, and then calling `finish` gives the
// text that `collect_element_text` gives for the whole document. Besides the
// text it holds a few bytes of markup cut by a piece's end and the first
// bytes of an unfinished tag's name, whatever the sizes of the pieces and of
// the markup: a tag, comment or CDATA section many megabytes long costs no
// memory of its own.
class TextCollector {
 public:
  // The name lists must outlive the collector.
  TextCollector(std::span<const std::string_view> text_elements, std::span<const std::string_view> break_elements);

  void feed(std::string_view piece);
  // The gathered text; the collector is spent.
  [[nodiscard]] std::string finish();

  // Reserves room for `bytes` of gathered text.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  friend std::string collect_element_text(std::string_view, std::span<const std::string_view>,
                                          std::span<const std::string_view>);

  // What the scan is inside of when a piece ends.
  enum class Mode { text, markup, comment, instruction, cdata, tag };

  // Scans `data` from its start and returns how many bytes were used; the
  // rest (a few bytes) must be offered again with the next bytes. With
  // `last`, `data` ends the document.
  std::size_t scan(std::string_view data, bool last);
  // Adds the bytes `part` of the current tag's inside.
  void take_tag_part(std::string_view part);
  // Acts on the tag whose whole inside (between "<" and ">") is `inside`.
  void close_tag(std::string_view inside);
  // Acts on the tag taken in parts, and forgets it.
  void close_parted_tag();
  // A tag that is not self-closing: `named` holds its name, after any
  // leading slashes.
  void act_on_tag(bool end_tag, std::string_view named);

  std::span<const std::string_view> text_elements_;
  std::span<const std::string_view> break_elements_;
  std::size_t name_limit_;  // bytes of a tag's name that decide whether it is one of ours

  Mode mode_ = Mode::text;
  std::size_t depth_ = 0;
  std::string out_;
  // out_ beyond this holds text not yet followed by its closing markup: a
  // text run before any "<", or CDATA content before "]]>". A document that
  // ends there never gathers it.
  std::size_t settled_ = 0;
  std::string carry_;  // unused bytes of earlier pieces

  // The tag being read: whether its inside (between "<" and ">") has bytes,
  // its first and last byte, and the start of its name.
  bool tag_empty_ = true;
  bool tag_end_ = false;
  bool tag_in_slashes_ = true;
  char tag_last_ = 0;
  std::string tag_name_;
};

// The text gathered from `xml` while at least one element named in
// `text_elements` is open, with character references decoded and CDATA
// sections copied verbatim; the end tag of any element named in
// `break_elements` appends a line feed. Self-closing tags have no effect.
// Returns a new string; the input is only read.
[[nodiscard]] std::string collect_element_text(std::string_view xml,
                                               std::span<const std::string_view> text_elements,
                                               std::span<const std::string_view> break_elements);

}  // namespace sorvane
