// Repair of files whose cross-reference data qpdf cannot recover: the
// sections that the scan writes, the input that joins them to the file, and
// the text read through them.
#include "pdf/repair.hpp"

#include "pdf/input.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf.hpp"
#include "support/e2e.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane {
namespace {

using pdf::DocumentInput;
using pdf::repair_sections;

TEST(DocumentInput, ReadsBothPartsAsOne) {
  const std::string head = "ab\r";
  DocumentInput input(head, "\ncd\nef");
  char buffer[16] = {};
  EXPECT_EQ(input.read(buffer, 4), 4u);
  EXPECT_EQ(std::string_view(buffer, 4), "ab\r\n");
  input.seek(1, SEEK_SET);
  // The end of line runs over the seam.
  EXPECT_EQ(input.findAndSkipNextEOL(), 2);
  EXPECT_EQ(input.tell(), 4);
  input.seek(-2, SEEK_END);
  EXPECT_EQ(input.read(buffer, 16), 2u);
  EXPECT_EQ(std::string_view(buffer, 2), "ef");
  EXPECT_EQ(input.read(buffer, 16), 0u);
  EXPECT_EQ(input.getLastOffset(), 9);
  input.unreadCh('f');
  EXPECT_EQ(input.tell(), 8);
  EXPECT_THROW(input.seek(-1, SEEK_SET), std::runtime_error);
}

// Objects laid out from the header on, without any cross-reference data.
std::string objects(const std::vector<std::string>& bodies) {
  std::string out = "%PDF-1.4\n";
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  return out;
}

TEST(RepairSections, TableOfTheObjectsFound) {
  const std::string file =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Length 20 >>\nstream\n9 0 obj /Type /Catalog\nendstream\nendobj\n"
      "4 1 obj\n(old)\nendobj\n"
      "5 0 obj\n<</Type/Catalog>>\nendobj\n"
      "4 2 obj\n(new)\nendobj\n"
      "trailer\n<<<< /Info 7 0 R /ID [<01><02>] /Root 1 0 R >>>>\n";
  const std::vector<std::string> ways = repair_sections(file);
  ASSERT_EQ(ways.size(), 1u);
  const auto at = [&](std::string_view header) { return std::to_string(file.find(header)); };
  const auto entry = [](std::string offset, std::string_view generation) {
    return std::string(10 - offset.size(), '0') + offset + " " + std::string(generation) + " n \n";
  };
  // The header inside the stream data counts for nothing; the later 4 wins;
  // the later catalog is the root.
  EXPECT_EQ(ways[0], "\nxref\n0 1\n0000000000 65535 f \n1 2\n" + entry(at("1 0 obj"), "00000") +
                         entry(at("2 0 obj"), "00000") + "4 2\n" + entry(at("4 2 obj"), "00002") +
                         entry(at("5 0 obj"), "00000") +
                         "trailer\n<< /Size 6 /Root 5 0 R /Info 7 0 R /ID [<01><02>] >>\nstartxref\n" +
                         std::to_string(file.size() + 1) + "\n%%EOF\n");
}

TEST(RepairSections, NothingToBuildOn) {
  // No catalog and no trailer.
  EXPECT_TRUE(repair_sections(objects({"<< /Type /Pages /Kids [] >>"})).empty());
  // An encryption dictionary that the trailer does not name by reference.
  EXPECT_TRUE(repair_sections(objects({"<< /Type /Catalog >>"}) + "trailer << /Encrypt << /V 1 >> >>").empty());
}

// The text, or the reason after "skip: ".
std::string extract_bytes(std::string_view bytes) {
  const test::TempDir dir;
  const auto result = extract_pdf_text(dir.write("x.pdf", bytes));
  return result ? *result : "skip: " + result.error();
}

const std::string NO_TRAILER =
    "skip: the PDF could not be read: PDF error: unable to find trailer dictionary while recovering damaged file";

TEST(Repair, DocumentsReadThroughTheRebuiltTable) {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                           ">> >> /Contents 4 0 R >>";
  const std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] >>",
                                           font, test::stream_body("", "BT /F1 12 Tf 100 700 Td (fixed) Tj ET"),
                                           page};
  // No cross-reference data at all, and a trailer that is no dictionary.
  EXPECT_EQ(extract_bytes(objects(bodies)), "\n\nfixed");
  EXPECT_EQ(extract_bytes(objects(bodies) + "trailer\n[/Root 1 0 R]\n%%EOF\n"), "\n\nfixed");
  // The last catalog wins over an earlier one whose tree has no page.
  std::vector<std::string> two = bodies;
  two[0] = "<< /Type /Catalog /Pages 6 0 R >>";
  two.push_back("<< /Type /Pages /Kids [] >>");
  two.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(extract_bytes(objects(two)), "\n\nfixed");

  // The skip and qpdf's reason stay when the repaired file does not read:
  // a catalog whose page is missing, or no catalog at all.
  std::vector<std::string> lost = bodies;
  lost.pop_back();
  EXPECT_EQ(extract_bytes(objects(lost)), NO_TRAILER);
  lost[0] = "<< /Pages 2 0 R >>";
  EXPECT_EQ(extract_bytes(objects(lost)), NO_TRAILER);
}

// `pdf` rewritten by qpdf with its objects in object streams and its
// cross-reference data in a stream.
std::string with_object_streams(const std::string& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("in", pdf.data(), pdf.size());
  QPDFWriter writer(document);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TEST(Repair, CrossReferenceStreamFoundAgain) {
  // Junk after the end hides the startxref; with no trailer keyword in the
  // file, qpdf's own recovery has nothing to go on.
  const std::string pdf = with_object_streams(test::single_page_pdf("BT /F1 12 Tf 100 700 Td (ab) Tj ET"));
  ASSERT_EQ(pdf.find("trailer"), std::string::npos);
  EXPECT_EQ(extract_bytes(pdf + std::string(2000, 'w')), "\n\nab");
}

TEST(Repair, FilesThatQpdfReadsTakeTheirOwnPath) {
  // A whole file, and one whose table is off but which qpdf recovers
  // itself: its last catalog has no page, so a repair would give no text.
  const std::string pdf = test::single_page_pdf("BT /F1 12 Tf 100 700 Td (ab) Tj ET");
  EXPECT_EQ(extract_bytes(pdf), "\n\nab");
  const std::string extra = "99 0 obj\n<< /Type /Catalog /Pages 98 0 R >>\nendobj\n98 0 obj\n<< /Type /Pages "
                            "/Kids [] >>\nendobj\n";
  std::string shifted = pdf;
  shifted.insert(shifted.find("xref"), extra);
  EXPECT_EQ(extract_bytes(shifted), "\n\nab");
}

}  // namespace
}  // namespace sorvane
