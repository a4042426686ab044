// PDF fixtures built in code: a writer that lays out numbered objects and
// computes its own cross-reference offsets, a page builder around it with a
// test font of known widths, and encryption through qpdf's own writer. The
// files are small and exact, so tests can place every glyph where they
// want it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

// A whole PDF file from object bodies: object i + 1 is `bodies[i]` (the
// text between "obj" and "endobj"), followed by a cross-reference table
// with the true offsets and a trailer whose dictionary holds /Size and
// `trailer_entries`.
[[nodiscard]] std::string assemble_pdf(const std::vector<std::string>& bodies, std::string_view trailer_entries);

// The body of a stream object: `dict_entries` plus the computed /Length,
// then `data`.
[[nodiscard]] std::string stream_body(std::string_view dict_entries, std::string_view data);

// Builds a document page by page. Object 1 is the catalog, 2 the root page
// tree node, 3 the test font: a Type1 font named /F1 in every page's
// resources whose codes 32 to 126 show their ASCII character and are each
// 500 units (half the font size) wide.
class PdfBuilder {
 public:
  PdfBuilder();

  // Adds an object and returns its number.
  int add(std::string body);
  // Adds a stream object (see stream_body) and returns its number.
  int add_stream(std::string_view dict_entries, std::string_view data);

  // Adds a page showing `content`. `page_entries` go into the page
  // dictionary (by default a US Letter media box); `resource_entries` go
  // into its resources next to /Font << `font_entries` >>, by default the
  // test font as /F1.
  void add_page(std::string_view content, std::string_view page_entries = "/MediaBox [0 0 612 792]",
                std::string_view resource_entries = {}, std::string_view font_entries = "/F1 3 0 R");

  // Entries for the root page tree node, such as an inherited /MediaBox.
  void set_tree_entries(std::string entries) { tree_entries_ = std::move(entries); }

  // The finished file.
  [[nodiscard]] std::string build() const;

  static constexpr int FONT_OBJECT = 3;

 private:
  std::vector<std::string> bodies_;
  std::vector<int> pages_;
  std::string tree_entries_;
};

// A one-page document (PdfBuilder defaults) showing `content`.
[[nodiscard]] std::string single_page_pdf(std::string_view content);

enum class PdfEncryption { rc4_40, rc4_128, aes_128, aes_256 };

// `pdf` encrypted by qpdf's writer with the given passwords (an empty user
// password makes an owner-password-only file).
[[nodiscard]] std::string encrypt_pdf(std::string_view pdf, PdfEncryption method, const char* user_password,
                                      const char* owner_password);

}  // namespace sorvane::test
