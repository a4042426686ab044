// The content-stream interpreter (ISO 32000-1 chapters 8 and 9): it walks
// the pages of a loaded document in page-tree order, runs each page's
// content stream and the form XObjects that it paints, keeps the graphics
// and text state, and reports every shown glyph to a PlainTextSink with its
// rendering matrix. It draws nothing and decodes no images.
//
// Content is interpreted as it is decoded: each stream flows through qpdf's
// filters in chunks into the lexer, so memory is bounded by the largest
// token, not by the decoded stream. A stream whose data breaks off (a
// damaged Flate stream) ends where its decoded data ends. The decoded
// content of each stream is kept per document, within a fixed memory
// bound, so that a form painted many times or content shared by many pages
// is decoded once. All of it is paid from one WorkBudget per document.
//
// Operators read their operands from the end of the operand stack; one
// whose operands are missing or of the wrong kind is passed over, as is a
// wrong element inside a TJ array. A page without a valid media box throws
// font::InternalFault; qpdf's own exceptions pass through, and so does
// WorkBudgetExceeded.
#pragma once

#include <cstddef>
#include <cstdint>

#include <qpdf/QPDF.hh>

#include "pdf/sink.hpp"

namespace sorvane::pdf {

// What the interpretation of one document cost.
struct WorkReport {
  std::uint64_t work = 0;             // units charged to the budget
  std::size_t streams_decoded = 0;    // content streams and forms run through qpdf's filters
  std::size_t streams_replayed = 0;   // ... and read again from the cache instead
};

// Sends the text of every page of `document` into `sink`: page begin, then
// for each shown string a string begin, one glyph per glyph and a string
// end, then page end. `file_size` is the size of the file the document was
// read from, which sets its work budget. Throws on the first failure;
// whatever reached the sink before it is then of no use.
WorkReport output_document_text(QPDF& document, PlainTextSink& sink, std::uint64_t file_size);

}  // namespace sorvane::pdf
