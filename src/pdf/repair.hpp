// Repair of a file whose cross-reference data qpdf cannot recover: we scan
// the bytes ourselves for the objects and the trailer that they hold and
// write a fresh cross-reference section to put after them. The file itself
// is never copied or changed; qpdf reads it and the new section as one
// input (pdf/input.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace sorvane::pdf
