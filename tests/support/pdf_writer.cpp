/*
 * Builds small PDF files as text for tests. assemble_pdf numbers the given object bodies from 1,
 * records each one's byte offset, and writes a matching cross-reference table and trailer.
 * PdfBuilder fixes objects 1 to 3 as the catalog, the page tree and a Helvetica font, and appends
 * content streams and pages after them. build then fills in the page tree from the recorded page
 * numbers. encrypt_pdf passes a finished file through qpdf to get an encrypted copy.
 */
#include "support/pdf_writer.hpp"

#include <memory>
#include <stdexcept>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace sorvane::test {

std::string assemble_pdf(const std::vector<std::string>& bodies, std::string_view trailer_entries) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Each offset is taken before its object is appended, so it points at the object's "N 0 obj"
    // line, as the cross-reference table requires.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 heads the free list with generation 65535. Every entry is exactly 20 bytes, counting
  // the space before the line feed.
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    // Offsets are padded to ten digits, so offset 15 becomes 0000000015.
    out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  // /Size counts object 0 as well, so it is one more than the number of bodies. startxref gives
  // the offset of the xref keyword.
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " " + std::string(trailer_entries) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string stream_body(std::string_view dict_entries, std::string_view data) {
  // /Length counts only the data; the line feed before endstream is not part of the stream.
  return "<< " + std::string(dict_entries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         std::string(data) + "\nendstream";
}

PdfBuilder::PdfBuilder() {
  // Object 1, which names object 2 as the page tree.
  bodies_.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  bodies_.push_back("");  // the page tree, written by build()
  std::string widths;
  // 95 widths of 500, in thousandths of text space, so every character from 32 to 126 is half the
  // font size wide.
  for (int code = 32; code <= 126; ++code) widths += " 500";
  bodies_.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
                    " /FirstChar 32 /LastChar 126 /Widths [" + widths + " ] >>");
}

// Objects are numbered from 1, so the new size is the number of the object just added.
int PdfBuilder::add(std::string body) {
  bodies_.push_back(std::move(body));
  return static_cast<int>(bodies_.size());
}

int PdfBuilder::add_stream(std::string_view dict_entries, std::string_view data) {
  return add(stream_body(dict_entries, data));
}

void PdfBuilder::add_page(std::string_view content, std::string_view page_entries, std::string_view resource_entries,
                          std::string_view font_entries) {
  // The content stream is added first, so the page object's number is one higher than its
  // contents.
  const int contents = add_stream("", content);
  // font_entries go inside the /Font dictionary; resource_entries follow it inside /Resources.
  pages_.push_back(add("<< /Type /Page /Parent 2 0 R " + std::string(page_entries) + " /Resources << /Font << " +
                       std::string(font_entries) + " >> " + std::string(resource_entries) + " >> /Contents " +
                       std::to_string(contents) + " 0 R >>"));
}

// build works on a copy, so it can be called more than once and more pages can still be added
// afterwards.
std::string PdfBuilder::build() const {
  std::vector<std::string> bodies = bodies_;
  std::string kids;
  for (const int page : pages_) kids += std::to_string(page) + " 0 R ";
  // tree_entries_ is appended as written to the page tree's dictionary.
  bodies[1] = "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages_.size()) + " " + tree_entries_ +
              " >>";
  return assemble_pdf(bodies, "/Root 1 0 R");
}

std::string single_page_pdf(std::string_view content) {
  PdfBuilder builder;
  builder.add_page(content);
  return builder.build();
}

std::string encrypt_pdf(std::string_view pdf, PdfEncryption method, const char* user_password,
                        const char* owner_password) {
  QPDF document;
  document.setSuppressWarnings(true);
  const std::string input(pdf);
  // The name only labels qpdf's messages, and warnings are suppressed above.
  document.processMemoryFile("fixture", input.data(), input.size());
  QPDFWriter writer(document);
  writer.setOutputMemory();
  // A fixed file ID makes the output the same from run to run.
  writer.setStaticID(true);
  switch (method) {
    case PdfEncryption::rc4_40:
      // The true flags grant every permission the method offers; the other methods below do the
      // same.
      writer.setR2EncryptionParametersInsecure(user_password, owner_password, true, true, true, true);
      break;
    case PdfEncryption::rc4_128:
      writer.setR3EncryptionParametersInsecure(user_password, owner_password, true, true, true, true, true, true,
                                               qpdf_r3p_full);
      break;
    case PdfEncryption::aes_128:
      // The last two flags encrypt the metadata and choose AES.
      writer.setR4EncryptionParametersInsecure(user_password, owner_password, true, true, true, true, true, true,
                                               qpdf_r3p_full, true, true);
      break;
    case PdfEncryption::aes_256:
      writer.setR6EncryptionParameters(user_password, owner_password, true, true, true, true, true, true,
                                       qpdf_r3p_full, true);
      break;
  }
  writer.write();
  const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  // Copies the bytes out of the writer's buffer into the returned string.
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace sorvane::test
