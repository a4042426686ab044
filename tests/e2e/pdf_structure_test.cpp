// The adapter run over PDF files whose structure is deep, shared, repeated
// or damaged: every file gives one record, nothing reaches standard error,
// and the run goes on to the next file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane {
namespace {

using test::doc_line;
using test::DONE_LINE;
using test::FIXED_PUBLISHED;
using test::HELLO_LINE;
using test::skip_line;
using test::TempDir;

const std::string FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string PAGE_ENTRIES = "/Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>";

// Object 1 the catalog, 2 the root of the page tree (its body given here),
// 3 the font, 4 a content stream showing `word`, then `more`.
std::vector<std::string> document(const std::string& root, const std::string& word,
                                  const std::vector<std::string>& more = {}) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", root, FONT,
                                     test::stream_body("", "BT /F1 12 Tf 100 700 Td (" + word + ") Tj ET")};
  bodies.insert(bodies.end(), more.begin(), more.end());
  return bodies;
}

// A page tree `levels` nodes deep above one page: each node has the next
// one as its only kid. The walk refuses a tree this deep after a fixed
// number of levels, so a tree of a million levels takes it no longer; the
// load of such a file by qpdf is left to the benchmarks.
std::string deep_tree(std::size_t levels) {
  std::vector<std::string> bodies = document("", "deep");
  const std::size_t first = 5;  // the second node; the root is object 2
  const auto node = [&](std::size_t i) { return i == 0 ? std::size_t{2} : first + i - 1; };
  const std::size_t page = first + levels - 1;
  bodies[1] = "<< /Type /Pages /Kids [" + std::to_string(levels == 1 ? page : node(1)) + " 0 R] >>";
  bodies.reserve(page);
  for (std::size_t i = 1; i < levels; ++i) {
    const std::size_t kid = i + 1 < levels ? node(i + 1) : page;
    bodies.push_back("<</Kids[" + std::to_string(kid) + " 0 R]>>");
  }
  bodies.push_back("<< " + PAGE_ENTRIES + " /Contents 4 0 R >>");
  return test::assemble_pdf(bodies, "/Root 1 0 R");
}

// A one-page document showing "plain" whose trailer holds `value` under
// /Note and then /Encrypt 7.
std::string encrypt_after(const std::string& value) {
  return test::assemble_pdf(
      document("<< /Type /Pages /Kids [5 0 R] >>", "plain", {"<< " + PAGE_ENTRIES + " /Contents 4 0 R >>"}),
      "/Root 1 0 R /Note " + value + " /Encrypt 7");
}

TEST(PdfStructure, DeepSharedRepeatedAndDamagedFilesEachGiveOneRecord) {
  TempDir corpus;
  TempDir config;

  std::string duplicates = "<< /Type /Pages /Kids [";
  for (int i = 0; i < 1000; ++i) duplicates += "5 0 R ";
  duplicates += "] >>";

  std::string nested_arrays = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  std::string chain_start = "<< " + PAGE_ENTRIES + " /Contents 4 0 R >>";
  std::vector<std::string> chain = {"<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 6 0 R >>"};
  for (int i = 0; i < 100'000; ++i) chain.push_back(std::to_string(7 + i) + " 0 R");
  chain.push_back("<< /Font << /F1 3 0 R >> >>");

  // The content stream's /Length is a stream whose /Length is a stream…:
  // qpdf reads each inside the one before.
  const std::string shown = "BT /F1 12 Tf 100 700 Td (lengths) Tj ET";
  std::vector<std::string> lengths = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] >>", FONT,
                                      "<< /Length 6 0 R >>\nstream\n" + shown + "\nendstream",
                                      "<< " + PAGE_ENTRIES + " /Contents 4 0 R >>"};
  for (int i = 0; i < 20'000; ++i) {
    lengths.push_back("<< /Length " + std::to_string(7 + i) + " 0 R >>\nstream\nx\nendstream");
  }
  lengths.push_back(std::to_string(shown.size()));

  // Without cross-reference data or a trailer.
  std::string repairable = test::assemble_pdf(
      document("<< /Type /Pages /Kids [5 0 R] >>", "repaired", {"<< " + PAGE_ENTRIES + " /Contents 4 0 R >>"}), "");
  repairable.resize(repairable.find("xref"));
  std::string unrepairable = repairable;
  unrepairable.replace(unrepairable.find("/Type /Catalog"), 14, "/Type /Katalog");

  const std::vector<std::pair<std::string, std::string>> files = {
      {"a-deep-50000.pdf", deep_tree(50'000)},
      {"b-deep-1025.pdf", deep_tree(1025)},
      {"c-one-page-1000-times.pdf",
       test::assemble_pdf(document(duplicates, "dup", {"<< " + PAGE_ENTRIES + " /Contents 4 0 R >>"}), "/Root 1 0 R")},
      {"d-loop.pdf",
       test::assemble_pdf(document("<< /Type /Pages /Kids [5 0 R 2 0 R] >>", "loop",
                                   {"<< " + PAGE_ENTRIES + " /Contents 4 0 R >>"}),
                          "/Root 1 0 R")},
      {"e-nested-arrays.pdf",
       test::assemble_pdf(document("<< /Type /Pages /Kids [5 0 R] >>", "nested",
                                   {"<< " + PAGE_ENTRIES + " /Contents 4 0 R /Junk " + nested_arrays + " >>"}),
                          "/Root 1 0 R")},
      {"f-reference-chain.pdf",
       test::assemble_pdf(document("<< /Type /Pages /Kids [5 0 R] >>", "chained", chain), "/Root 1 0 R")},
      {"f2-length-chain.pdf", test::assemble_pdf(lengths, "/Root 1 0 R")},
      {"g-repairable.pdf", repairable},
      {"h-unrepairable.pdf", unrepairable},
      // qpdf refuses an /Encrypt entry that is not a dictionary, which must
      // then be hidden from it. Here the entry follows a string on its line,
      // whose % starts no comment and whose "stream" starts no stream data.
      {"i-encrypt-after-percent.pdf", encrypt_after("(100%)")},
      {"j-encrypt-after-stream.pdf", encrypt_after("(a stream\n)")},
      {"z.txt", "still going"},
  };
  for (const auto& [name, bytes] : files) test::set_mtime(corpus.write(name, bytes));
  const auto doc = [&](std::size_t i, const std::string& text) {
    return doc_line(files[i].first, text, files[i].first, FIXED_PUBLISHED, files[i].second.size(), "pdf");
  };
  std::string dups;
  for (int i = 0; i < 1000; ++i) dups += "dup";

  const auto result = test::run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out,
            std::string(HELLO_LINE) + skip_line(files[0].first, "the PDF is malformed") +
                doc(1, "deep") + doc(2, dups) + doc(3, "loop") +
                skip_line(files[4].first, "the PDF is malformed") + doc(5, "chained") + doc(6, "lengths") + doc(7, "repaired") +
                skip_line(files[8].first,
                          "the PDF could not be read: PDF error: unable to find trailer dictionary while recovering "
                          "damaged file") +
                doc(9, "plain") + doc(10, "plain") + doc_line("z.txt", "still going", "z.txt", FIXED_PUBLISHED, 11, "txt") +
                std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace sorvane
