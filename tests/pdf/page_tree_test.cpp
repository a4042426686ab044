// The page-tree walk on documents built in code: page order, the inherited
// media box and resources, the art box that is not inherited, loops, shared
// nodes, repeated pages and the depth limit.
#include "pdf/page_tree.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "font/font.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane::pdf {
namespace {

// The document held in `bytes`, which must outlive it.
std::unique_ptr<QPDF> load(const std::string& bytes) {
  auto document = std::make_unique<QPDF>();
  document->setSuppressWarnings(true);
  document->processMemoryFile("test", bytes.data(), bytes.size());
  return document;
}

// What the value of an attribute shows in these tests: the /N of a
// resource dictionary, the unparsed box, or "-" for none.
std::string show(QPDFObjectHandle value) {
  if (value.isNull()) return "-";
  if (value.isDictionary()) return value.getKey("/N").unparse();
  return value.unparse();
}

// Each page the walk hands over, as "object: media box | resources | art box".
std::vector<std::string> walk(const std::vector<std::string>& bodies) {
  const std::string bytes = test::assemble_pdf(bodies, "/Root 1 0 R");
  const auto document = load(bytes);
  std::vector<std::string> pages;
  walk_page_tree(*document, [&](const PageRef& page) {
    pages.push_back(std::to_string(page.page.getObjectID()) + ": " + show(page.media_box) + " | " +
                    show(page.resources) + " | " + show(page.art_box));
  });
  return pages;
}

using Pages = std::vector<std::string>;

TEST(PageTree, InheritsMediaBoxAndResourcesFromTheNearestAncestor) {
  const Pages pages = walk({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /MediaBox [0 0 1 1] /Resources << /N /Root >> >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Resources 9 0 R >>",
      "<< /Type /Page /Parent 3 0 R >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 5 5] /ArtBox [1 1 2 2] >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /ArtBox [3 3 4 4] >>",
      "<< /Type /Pages /Parent 6 0 R /Kids [8 0 R] /MediaBox [0 0 7 7] /Resources null >>",
      "<< /Type /Page /Parent 7 0 R /Resources << /N /Own >> >>",
      "<< /N /Middle >>",
  });
  EXPECT_EQ(pages, (Pages{"4: [ 0 0 1 1 ] | /Middle | -", "5: [ 0 0 5 5 ] | /Middle | [ 1 1 2 2 ]",
                          "8: [ 0 0 7 7 ] | /Own | -"}));
}

TEST(PageTree, LoopsAndSharedNodesAreEnteredOnceRepeatedPagesEachTime) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /MediaBox [0 0 1 1] >>";
  // The root among its own kids, and a node among its own.
  EXPECT_EQ(walk({catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] >>", page,
                  "<< /Type /Pages /Kids [4 0 R 5 0 R] >>", page}),
            (Pages{"3: [ 0 0 1 1 ] | - | -", "5: [ 0 0 1 1 ] | - | -"}));
  // A node shared by two parents gives its pages once; a page named three
  // times is three pages.
  EXPECT_EQ(walk({catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>", "<< /Type /Pages /Kids [5 0 R] >>",
                  "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /MediaBox [0 0 2 2] >>"}),
            (Pages{"5: [ 0 0 2 2 ] | - | -"}));
  EXPECT_EQ(walk({catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R 3 0 R] >>", page, page}),
            (Pages{"3: [ 0 0 1 1 ] | - | -", "3: [ 0 0 1 1 ] | - | -", "4: [ 0 0 1 1 ] | - | -",
                   "3: [ 0 0 1 1 ] | - | -"}));
}

TEST(PageTree, RootAndOddKids) {
  // The catalog names a page: its /Parent chain leads to the root.
  EXPECT_EQ(walk({"<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /MediaBox [0 0 1 1] >>",
                  "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"}),
            (Pages{"3: [ 0 0 1 1 ] | - | -", "4: [ 0 0 1 1 ] | - | -"}));
  // A root without /Kids has no pages.
  EXPECT_EQ(walk({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /MediaBox [0 0 1 1] >>"}), Pages{});
  // A kid that is no dictionary is a page without attributes; a direct node
  // is a node.
  EXPECT_EQ(walk({"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /MediaBox [0 0 1 1] /Kids [99 0 R 7 << /Kids [3 0 R] >>] >>",
                  "<< /Type /Page >>"}),
            (Pages{"99: - | - | -", "0: - | - | -", "3: [ 0 0 1 1 ] | - | -"}));
}

// A catalog, then `levels` nodes below the root, each the only kid of the
// one above, and a page at the bottom.
std::vector<std::string> chain(std::size_t levels) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (std::size_t i = 0; i <= levels; ++i) {
    bodies.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] >>");
  }
  bodies.push_back("<< /Type /Page /MediaBox [0 0 1 1] >>");
  return bodies;
}

TEST(PageTree, DepthIsLimited) {
  EXPECT_EQ(walk(chain(1024)), (Pages{"1027: [ 0 0 1 1 ] | - | -"}));
  EXPECT_THROW(walk(chain(1025)), font::InternalFault);
}

}  // namespace
}  // namespace sorvane::pdf
