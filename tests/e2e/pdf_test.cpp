// The adapter run over folders of PDF files built in code: text records for
// readable documents, the exact skip reasons for damaged, encrypted and
// faulty ones, nothing on standard error, and the run going on after each.

#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/budget.hpp"
#include "support/e2e.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane {
namespace {

using test::doc_line;
using test::DONE_LINE;
using test::FIXED_PUBLISHED;
using test::HELLO_LINE;
using test::PdfBuilder;
using test::PdfEncryption;
using test::skip_line;
using test::TempDir;

// Writes `bytes` to `relative` in `corpus` with the fixed modification time.
void put(const TempDir& corpus, const std::string& relative, const std::string& bytes) {
  test::set_mtime(corpus.write(relative, bytes));
}

// Two lines of text, then a line two line heights further down.
const char* const LINES = "BT /F1 12 Tf 100 700 Td [(Hello) -300 (wor) -30 (ld) -300 (again)] TJ 0 -14 Td (second) Tj "
                          "0 -28 Td (third) Tj ET";
const char* const LINES_TEXT = "Hello world again\nsecond\n\nthird";

TEST(PdfRun, DocumentsAndFailuresSideBySide) {
  TempDir corpus;
  TempDir config;
  const std::string plain = test::single_page_pdf(LINES);

  PdfBuilder three_numbers;
  three_numbers.add_page(LINES, "/MediaBox [0 0 612]");
  PdfBuilder self_painting;
  const int form = self_painting.add_stream(
      "/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> /XObject << /X 4 0 R >> >>",
      std::string(LINES) + " /X Do");
  self_painting.add_page("/X Do", "/MediaBox [0 0 612 792]", "/XObject << /X " + std::to_string(form) + " 0 R >>");
  PdfBuilder scanned;
  scanned.add_page("q 100 0 0 100 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x7f EI Q");

  const std::string files[][2] = {
      {"a-not-a-pdf.pdf", "This is a text file with a .pdf name.\n"},
      {"b-leading-junk.pdf", std::string(300, '#') + "\n" + plain},
      {"c-three-number-box.pdf", three_numbers.build()},
      {"d-user-password.pdf", test::encrypt_pdf(plain, PdfEncryption::aes_128, "user", "owner")},
      {"e-owner-rc4.pdf", test::encrypt_pdf(plain, PdfEncryption::rc4_128, "", "owner")},
      {"f-owner-aes256.pdf", test::encrypt_pdf(plain, PdfEncryption::aes_256, "", "owner")},
      {"g-truncated.pdf", plain.substr(0, plain.size() / 2)},
      {"h-self-painting-form.pdf", self_painting.build()},
      {"i-scanned.pdf", scanned.build()},
      {"j/Report.PDF", plain},
      {"z.txt", "still going"},
  };
  for (const auto& [name, bytes] : files) put(corpus, name, bytes);
  const auto size = [&](int i) { return files[i][1].size(); };

  const std::string unreadable = "the PDF could not be read: PDF error: ";
  const auto result = test::run_on_folder(config, corpus.path());
  const std::string expected =
      std::string(HELLO_LINE) + skip_line("a-not-a-pdf.pdf", unreadable + "couldn't parse input: invalid file header") +
      doc_line("b-leading-junk.pdf", LINES_TEXT, "b-leading-junk.pdf", FIXED_PUBLISHED, size(1), "pdf") +
      skip_line("c-three-number-box.pdf", "the PDF is malformed") +
      skip_line("d-user-password.pdf", unreadable + "decryption error: the supplied password is incorrect") +
      doc_line("e-owner-rc4.pdf", LINES_TEXT, "e-owner-rc4.pdf", FIXED_PUBLISHED, size(4), "pdf") +
      doc_line("f-owner-aes256.pdf", LINES_TEXT, "f-owner-aes256.pdf", FIXED_PUBLISHED, size(5), "pdf") +
      skip_line("g-truncated.pdf", unreadable + "unable to find trailer dictionary while recovering damaged file") +
      doc_line("h-self-painting-form.pdf", LINES_TEXT, "h-self-painting-form.pdf", FIXED_PUBLISHED, size(7), "pdf") +
      skip_line("i-scanned.pdf", "no extractable text") +
      doc_line("j/Report.PDF", LINES_TEXT, "Report.PDF", FIXED_PUBLISHED, size(9), "pdf") +
      doc_line("z.txt", "still going", "z.txt", FIXED_PUBLISHED, size(10), "txt") + std::string(DONE_LINE);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(PdfRun, LayoutRulesSurviveNormalisation) {
  // Size 12 everywhere: a space needs a gap above 1.2, one line feed a drop
  // above 6 to the left, two line feeds a drop above 18. The dispatcher
  // then keeps at most one empty line.
  PdfBuilder builder;
  builder.add_page(
      "BT /F1 12 Tf "
      "1 0 0 1 100 700 Tm (ab) Tj "      // the document's first string
      "1 0 0 1 113.5 700 Tm (cd) Tj "    // gap 1.5: a space
      "1 0 0 1 126.5 700 Tm (ef) Tj "    // gap 1.0: joined
      "1 0 0 1 100 686 Tm (gh) Tj "      // 14 lower, to the left: a line feed
      "1 0 0 1 100 666 Tm (ij) Tj "      // 20 lower: an empty line
      "1 0 0 1 114 670 Tm (kl) Tj "      // 4 higher, 2 to the right: a space
      "50 Tc 1 0 0 1 100 600 Tm (mno) Tj 0 Tc "  // glyphs spread apart stay together
      "0 1 -1 0 300 300 Tm (pq) Tj "     // rotated: no separator
      "1 0 0 1 100 500 Tm (rs) Tj ET");  // after rotated text: one line feed at most
  // A media box raised by 100: f = 500 continues the line of "rs".
  const int form = builder.add_stream(
      "/Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 10 10] /Resources << /Font << /G 3 0 R >> >>",
      "BT /G 12 Tf 64 440 Td (vw) Tj ET");
  builder.add_page("BT /F1 12 Tf 112 500 Td (tu) Tj ET q 1 0 0 1 50 50 cm /X Do Q "
                   "BT /F1 12 Tf 200 Tz 1 0 0 1 136 500 Tm (xy) Tj 100 Tz (z) Tj ET",
                   "/MediaBox [0 100 612 892]", "/XObject << /X " + std::to_string(form) + " 0 R >>");
  const std::string pdf = builder.build();

  TempDir corpus;
  TempDir config;
  put(corpus, "layout.pdf", pdf);
  const auto result = test::run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, std::string(HELLO_LINE) +
                            doc_line("layout.pdf", "ab cdef\ngh\n\nij kl\n\nmnopq\nrstuvwxy z", "layout.pdf",
                                     FIXED_PUBLISHED, pdf.size(), "pdf") +
                            std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(PdfRun, AFileThatNeedsTooMuchWorkIsSkippedAndTheRunGoesOn) {
  // A few KB of compressed white space that inflates to 1 MiB, painted as a
  // form more often than the work budget of a file of under 8 KB allows.
  const std::string space(1 << 20, ' ');
  uLongf size = compressBound(static_cast<uLong>(space.size()));
  std::string deflated(size, '\0');
  compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(space.data()),
            static_cast<uLong>(space.size()), Z_BEST_COMPRESSION);
  deflated.resize(size);
  PdfBuilder builder;
  const int form = builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode", deflated);
  std::string content = "BT /F1 12 Tf 100 700 Td (before) Tj ET ";
  const std::uint64_t paints = ((pdf::WorkBudget::BASE + pdf::WorkBudget::PER_FILE_BYTE * 8192) >> 20) + 1;
  for (std::uint64_t i = 0; i < paints; ++i) content += "/X Do ";
  builder.add_page(content, "/MediaBox [0 0 612 792]", "/XObject << /X " + std::to_string(form) + " 0 R >>");

  TempDir corpus;
  TempDir config;
  const std::string busy = builder.build();
  ASSERT_LT(busy.size(), 8192u);
  put(corpus, "a-busy.pdf", busy);
  // The same without cross-reference data or trailer: read through a
  // rebuilt table, it needs as much work.
  put(corpus, "a-busy-damaged.pdf", busy.substr(0, busy.find("xref")));
  const std::string next = test::single_page_pdf(LINES);
  put(corpus, "b-next.pdf", next);
  const auto result = test::run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out,
            std::string(HELLO_LINE) +
                skip_line("a-busy-damaged.pdf", "the PDF could not be read: PDF error: the page content needs more "
                                                "work than the file's size allows") +
                skip_line("a-busy.pdf", "the PDF could not be read: PDF error: the page content needs more work than "
                                        "the file's size allows") +
                doc_line("b-next.pdf", LINES_TEXT, "b-next.pdf", FIXED_PUBLISHED, next.size(), "pdf") +
                std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace sorvane
