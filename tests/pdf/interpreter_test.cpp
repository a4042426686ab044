// The interpreter's cost: content decoded once per document and read again
// from the cache, and the work budget that bounds a document by its size.
#include "pdf/interpreter.hpp"

#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <zlib.h>

#include "pdf/budget.hpp"
#include "pdf/sink.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane::pdf {
namespace {

using test::PdfBuilder;

struct Outcome {
  std::string text;
  WorkReport report;
};

Outcome interpret(const std::string& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("test", pdf.data(), pdf.size());
  PlainTextSink sink;
  const WorkReport report = output_document_text(document, sink, pdf.size());
  return {sink.take_output(), report};
}

TEST(Interpreter, AFormPaintedManyTimesIsDecodedOnce) {
  PdfBuilder builder;
  const int form = builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>",
                                      "BT /F1 12 Tf 100 700 Td (a) Tj ET");
  std::string content;
  for (int i = 0; i < 100; ++i) content += "/X Do ";
  builder.add_page(content, "/MediaBox [0 0 612 792]", "/XObject << /X " + std::to_string(form) + " 0 R >>");
  const Outcome outcome = interpret(builder.build());
  EXPECT_EQ(outcome.text, "\n\n" + std::string(100, 'a'));
  EXPECT_EQ(outcome.report.streams_decoded, 2u);  // the page's content and the form
  EXPECT_EQ(outcome.report.streams_replayed, 99u);
}

TEST(Interpreter, ContentSharedByPagesIsDecodedOnce) {
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> "
      "/Contents [6 0 R 6 0 R] >>",
      test::stream_body("", "BT /F1 12 Tf 100 700 Td (a) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const Outcome outcome = interpret(test::assemble_pdf(bodies, "/Root 1 0 R"));
  EXPECT_EQ(outcome.report.streams_decoded, 1u);
  EXPECT_EQ(outcome.report.streams_replayed, 3u);
}

// `data` compressed for /FlateDecode.
std::string deflated(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

TEST(Interpreter, WorkIsBoundedByTheFileSize) {
  // A form of 1 MiB of white space, compressed to a few KB, painted more
  // often than the budget of a file of under 8 KB allows: every byte read
  // counts, from the cache too.
  const std::string form_data = deflated(std::string(1 << 20, ' '));
  const auto document = [&](std::uint64_t paints) {
    PdfBuilder builder;
    const int form = builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode", form_data);
    std::string content;
    for (std::uint64_t i = 0; i < paints; ++i) content += "/X Do ";
    builder.add_page(content, "/MediaBox [0 0 612 792]", "/XObject << /X " + std::to_string(form) + " 0 R >>");
    const std::string pdf = builder.build();
    EXPECT_LT(pdf.size(), 8192u);
    return pdf;
  };
  const std::uint64_t affordable = (WorkBudget::BASE + WorkBudget::PER_FILE_BYTE * 8192) >> 20;
  EXPECT_THROW(interpret(document(affordable + 1)), WorkBudgetExceeded);
  EXPECT_GT(interpret(document(affordable / 2)).report.work, (affordable / 2) << 20);
}

}  // namespace
}  // namespace sorvane::pdf
