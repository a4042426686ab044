// The page tree of a loaded document (ISO 32000-1 §7.7.3), walked by our own
// code rather than qpdf's page helpers, which recurse once per level of the
// tree and copy a page for each repeated reference to it. The walk keeps an
// explicit stack, so a tree of any depth costs heap memory in proportion to
// its depth and never the call stack; each /Pages node is entered at most
// once, so the work is bounded by the number of objects in the file and the
// length of their /Kids arrays. A tree nested more than a fixed number of
// levels deep is refused as a fault of the document.
#pragma once

#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace sorvane::pdf {

// One page as the tree hands it over: the page object and the attributes
// it takes from the tree. An entry that is missing (or null) is a null
// handle.
struct PageRef {
  QPDFObjectHandle page = QPDFObjectHandle::newNull();
  // The nearest /MediaBox and /Resources on the page or its ancestors in
  // the tree (ISO 32000-1 Table 30: both are inheritable). A page that is
  // not a dictionary has neither.
  QPDFObjectHandle media_box = QPDFObjectHandle::newNull();
  QPDFObjectHandle resources = QPDFObjectHandle::newNull();
  // The page's own /ArtBox, which is not inherited.
  QPDFObjectHandle art_box = QPDFObjectHandle::newNull();
};

// Calls `visit` for every page of `document` in page-tree order (first page
// first). The root is the catalog's /Pages, or the node that its /Parent
// chain leads up to when the catalog names a node lower down; a root
// without /Kids has no pages. A kid that is a dictionary with /Kids is a
// node of the tree, anything else is a page. A node that was entered before,
// whether it is one of its own ancestors (a loop) or shared by two parents,
// is passed over; a page referenced several times is visited each time.
// A node deeper than the limit throws font::InternalFault; exceptions from
// qpdf or from `visit` pass through.
void walk_page_tree(QPDF& document, const std::function<void(const PageRef&)>& visit);

}  // namespace sorvane::pdf
