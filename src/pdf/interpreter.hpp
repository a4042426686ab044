// The content-stream interpreter (ISO 32000-1 chapters 8 and 9): it walks
// the pages of a loaded document in page-tree order, runs each page's
// content stream and the form XObjects that it paints, keeps the graphics
// and text state, and reports every shown glyph to a PlainTextSink with its
// rendering matrix. It draws nothing and decodes no images.
//
// Faults in the document that leave no sensible reading (a page without a
// valid media box, an operator given the wrong number or kinds of
// operands) throw font::InternalFault; qpdf's own exceptions pass through.
#pragma once

#include <qpdf/QPDF.hh>

#include "pdf/sink.hpp"

namespace sorvane::pdf {

// Sends the text of every page of `document` into `sink`: page begin, then
// for each shown string a string begin, one glyph per glyph and a string
// end, then page end. Throws on the first failure; whatever reached the sink
// before it is then of no use.
void output_document_text(QPDF& document, PlainTextSink& sink);

}  // namespace sorvane::pdf
