#include "pdf/page_tree.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

#include "font/font.hpp"

namespace sorvane::pdf {
namespace {

// Levels of /Pages nodes below the root. A tree with two kids per node
// reaches any page count long before this; only a degenerate or hostile
// file goes deeper, and every level costs qpdf the parse of one object.
constexpr std::size_t MAX_TREE_DEPTH = 1024;

struct ObjGenHash {
  std::size_t operator()(const QPDFObjGen& id) const noexcept {
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.getObj())) << 32) |
                                      static_cast<std::uint32_t>(id.getGen()));
  }
};

using ObjectSet = std::unordered_set<QPDFObjGen, ObjGenHash>;

// `own` when it is there, else what the ancestors give.
QPDFObjectHandle nearest(QPDFObjectHandle own, const QPDFObjectHandle& inherited) {
  return own.isNull() ? inherited : own;
}

bool is_tree_node(QPDFObjectHandle object) { return object.isDictionary() && object.hasKey("/Kids"); }

// The root of the page tree. Some writers point the catalog's /Pages at a
// page or an inner node; its /Parent chain, followed until it ends or comes
// round again, leads to the real root.
QPDFObjectHandle tree_root(QPDF& document) {
  QPDFObjectHandle node = document.getRoot().getKey("/Pages");
  ObjectSet climbed;
  while (node.isDictionary() && node.hasKey("/Parent")) {
    if (!climbed.insert(node.getObjGen()).second) break;
    node = node.getKey("/Parent");
  }
  return node;
}

// A /Pages node being walked: its kids, the next one to look at, and what
// its pages inherit.
struct Frame {
  QPDFObjectHandle kids;
  int next = 0;
  int count = 0;
  QPDFObjectHandle media_box;
  QPDFObjectHandle resources;
};

Frame enter(QPDFObjectHandle node, const QPDFObjectHandle& media_box, const QPDFObjectHandle& resources) {
  Frame frame;
  frame.kids = node.getKey("/Kids");
  frame.count = frame.kids.isArray() ? frame.kids.getArrayNItems() : 0;
  frame.media_box = nearest(node.getKey("/MediaBox"), media_box);
  frame.resources = nearest(node.getKey("/Resources"), resources);
  return frame;
}

}  // namespace

void walk_page_tree(QPDF& document, const std::function<void(const PageRef&)>& visit) {
  QPDFObjectHandle root = tree_root(document);
  if (!is_tree_node(root)) return;

  // Indirect nodes already entered. A direct node lies inside the one
  // indirect object that holds it and is met only through that object, so
  // it cannot come round again without passing an indirect one.
  ObjectSet entered;
  if (root.isIndirect()) entered.insert(root.getObjGen());
  std::vector<Frame> stack;
  stack.push_back(enter(root, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()));

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.count) {
      stack.pop_back();
      continue;
    }
    QPDFObjectHandle kid = frame.kids.getArrayItem(frame.next++);
    if (is_tree_node(kid)) {
      if (kid.isIndirect() && !entered.insert(kid.getObjGen()).second) continue;
      if (stack.size() > MAX_TREE_DEPTH) throw font::InternalFault("page tree nested too deeply");
      Frame inner = enter(kid, frame.media_box, frame.resources);
      stack.push_back(std::move(inner));  // `frame` is not used past this point
      continue;
    }
    PageRef page;
    page.page = kid;
    if (kid.isDictionary()) {
      page.media_box = nearest(kid.getKey("/MediaBox"), frame.media_box);
      page.resources = nearest(kid.getKey("/Resources"), frame.resources);
      page.art_box = kid.getKey("/ArtBox");
    }
    visit(page);
  }
}

}  // namespace sorvane::pdf
