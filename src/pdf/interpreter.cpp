#include "pdf/interpreter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "font/font.hpp"
#include "pdf/matrix.hpp"
#include "pdf/page_tree.hpp"

namespace sorvane::pdf {
namespace {

using font::InternalFault;

// Bounds that keep a hostile document from exhausting memory or time. Real
// documents stay far below all of them.
// Graphics states saved by q and not yet restored; deeper saves are counted
// instead of stored, so that their Q operators still pair up.
constexpr std::size_t MAX_SAVED_STATES = 4096;
// Form XObjects painted inside one another.
constexpr std::size_t MAX_FORM_DEPTH = 32;
// Form XObjects painted in one document: without this bound, forms that each
// paint the next one twice would take time exponential in their depth.
constexpr std::size_t MAX_FORM_PAINTS = 65536;
// Operands kept while waiting for their operator; no operator takes more.
constexpr std::size_t MAX_OPERANDS = 64;
// Arrays and dictionaries open inside one another in an operand; deeper
// ones are skipped whole.
constexpr std::size_t MAX_OPERAND_NESTING = 256;

// One operand of a content-stream operator, as far as text extraction
// looks at it. Dictionaries, booleans, null and anything malformed are
// `other`; arrays keep their elements.
struct Operand {
  enum class Kind : unsigned char { number, string, name, array, dictionary, other };
  Kind kind = Kind::other;
  double number = 0.0;
  std::string text;            // the bytes of a string, or a name with its slash
  std::vector<Operand> items;  // the elements of an array
};

// The value of a number token. Integers too large for 64 bits are read as
// reals rather than refused.
double number_value(const std::string& token) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  double value = 0.0;
  std::from_chars(first, last, value);
  return value;
}

// The parts of the graphics state that text extraction needs (ISO 32000-1
// §8.4.1): the CTM and the text state parameters of §9.3, which q and Q
// save and restore along with it.
struct GraphicsState {
  Matrix ctm;
  double char_spacing = 0.0;        // Tc
  double word_spacing = 0.0;        // Tw
  double horizontal_scaling = 1.0;  // Th, Tz / 100
  double leading = 0.0;             // TL
  double font_size = 0.0;           // Tfs
  double rise = 0.0;                // Trise
  std::shared_ptr<const font::Font> font;
};

// The fonts of one document, each loaded once. Indirect font dictionaries
// are known by their object number; a direct one has no identity of its
// own and is known by its name in the nearest indirect object that holds
// it (the /Font dictionary, the resources, or the page or form that owns
// them), so that a content stream switching fonts often reloads none.
class FontCache {
 public:
  [[nodiscard]] std::shared_ptr<const font::Font> get(QPDFObjectHandle dict, QPDFObjGen holder,
                                                      const std::string& name) {
    if (!dict.isDictionary()) {
      if (!missing_) missing_ = loader_.load(QPDFObjectHandle::newNull());
      return missing_;
    }
    std::shared_ptr<const font::Font>& slot =
        dict.isIndirect() ? by_object_[dict.getObjGen()] : by_holder_[std::make_pair(holder, name)];
    if (!slot) slot = loader_.load(dict);
    return slot;
  }

 private:
  font::FontLoader loader_;  // shares the streams that several fonts use
  std::map<QPDFObjGen, std::shared_ptr<const font::Font>> by_object_;
  std::map<std::pair<QPDFObjGen, std::string>, std::shared_ptr<const font::Font>> by_holder_;
  std::shared_ptr<const font::Font> missing_;
};

// `dict[key]` when `dict` is a dictionary, else null; a missing resource
// category reads the same as an empty one.
QPDFObjectHandle entry(QPDFObjectHandle dict, const std::string& key) {
  if (!dict.isDictionary()) return QPDFObjectHandle::newNull();
  return dict.getKey(key);
}

// The numbers held by `array`, when it is an array of exactly N numbers.
template <std::size_t N>
std::optional<std::array<double, N>> read_numbers(QPDFObjectHandle array) {
  if (!array.isArray() || array.getArrayNItems() != static_cast<int>(N)) return std::nullopt;
  std::array<double, N> v{};
  for (std::size_t i = 0; i < N; ++i) {
    QPDFObjectHandle item = array.getArrayItem(static_cast<int>(i));
    if (!item.isNumber()) return std::nullopt;
    v[i] = item.getNumericValue();
  }
  return v;
}

// The rectangle held by `box`, when it is an array of four numbers.
std::optional<Rect> read_rect(QPDFObjectHandle box) {
  const auto v = read_numbers<4>(box);
  if (!v) return std::nullopt;
  return Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

class Interpreter {
 public:
  explicit Interpreter(PlainTextSink& sink) : sink_(sink) {}

  // Runs the content of `page` with its inherited `resources`, starting from
  // the initial graphics state (ISO 32000-1 §8.4.1).
  void run_page(QPDFPageObjectHelper& page, QPDFObjectHandle resources) {
    QPDFObjectHandle page_object = page.getObjectHandle();
    page_resources_ = resources;
    page_holder_ = page_object.getObjGen();
    resources_holder_ = page_holder_;
    state_ = GraphicsState{};
    saved_.clear();
    saved_base_ = 0;
    unsaved_ = 0;
    text_matrix_ = Matrix{};
    line_matrix_ = Matrix{};
    resources_ = std::move(resources);
    run_content(page_object.getKey("/Contents"), "page object " + page_object.getObjGen().unparse(' '));
  }

 private:
  // Decodes the content stream (or array of streams) `streams` and runs its
  // operators; `description` names it in qpdf's messages.
  void run_content(QPDFObjectHandle streams, const std::string& description);
  // Keeps an operand for the next operator, within MAX_OPERANDS.
  void take_operand(Operand&& operand);
  void run_operator(const std::string& op);
  void show_string(const std::string& bytes);
  void paint_xobject(std::string xobject_name);
  void paint_form(QPDFObjectHandle form);

  // Checks that the operator has exactly `count` operands.
  void need(std::size_t count) const {
    if (operands_dropped_ || operands_.size() != count) throw InternalFault("operator with a wrong number of operands");
  }
  [[nodiscard]] double number(std::size_t i) const {
    const Operand& o = operands_[i];
    if (o.kind != Operand::Kind::number) throw InternalFault("operand is not a number");
    return o.number;
  }
  [[nodiscard]] const std::string& name(std::size_t i) const {
    const Operand& o = operands_[i];
    if (o.kind != Operand::Kind::name) throw InternalFault("operand is not a name");
    return o.text;
  }
  [[nodiscard]] const std::string& string(std::size_t i) const {
    const Operand& o = operands_[i];
    if (o.kind != Operand::Kind::string) throw InternalFault("operand is not a string");
    return o.text;
  }
  [[nodiscard]] Matrix matrix_operands() const {
    need(6);
    return Matrix{number(0), number(1), number(2), number(3), number(4), number(5)};
  }

  // Td: ISO 32000-1 §9.4.2, Tlm := translation(tx, ty) × Tlm; Tm := Tlm.
  void move_line(double tx, double ty) {
    line_matrix_ = translation(tx, ty) * line_matrix_;
    text_matrix_ = line_matrix_;
  }

  PlainTextSink& sink_;
  FontCache fonts_;
  GraphicsState state_;
  std::vector<GraphicsState> saved_;
  std::size_t saved_base_ = 0;  // saved_ entries below this belong to an enclosing content stream
  std::size_t unsaved_ = 0;     // saves beyond MAX_SAVED_STATES that were counted, not stored
  // The text matrix and text line matrix of §9.4.2; not part of the graphics state.
  Matrix text_matrix_;
  Matrix line_matrix_;
  QPDFObjectHandle resources_;
  QPDFObjGen resources_holder_;  // the page or form whose resources are in use
  // The resources of the page being run, for forms that have none.
  QPDFObjectHandle page_resources_;
  QPDFObjGen page_holder_;
  std::vector<QPDFObjGen> open_forms_;
  std::size_t form_paints_ = 0;
  std::vector<Operand> operands_;
  bool operands_dropped_ = false;
  std::vector<font::Glyph> glyphs_;
};

void Interpreter::take_operand(Operand&& operand) {
  if (operands_.size() == MAX_OPERANDS) {
    operands_.clear();
    operands_dropped_ = true;
  }
  operands_.push_back(std::move(operand));
}

void Interpreter::run_content(QPDFObjectHandle streams, const std::string& description) {
  // qpdf decodes and joins the streams (ISO 32000-1 §7.8.2: an array of
  // streams is one content stream, split anywhere between tokens) and
  // throws when one cannot be decoded.
  Pl_Buffer joined("content");
  std::string all_description;
  streams.pipeContentStreams(&joined, description, all_description);
  const std::shared_ptr<Buffer> data = joined.getBufferSharedPointer();
  const auto input = std::make_shared<BufferInputSource>(description, data.get());

  operands_.clear();
  operands_dropped_ = false;
  // Arrays and dictionaries being read, innermost last, and how many more
  // are open beyond MAX_OPERAND_NESTING.
  std::vector<Operand> open;
  std::size_t skipped_depth = 0;
  const auto complete = [&](Operand&& value) {
    if (skipped_depth > 0) return;
    if (open.empty()) {
      take_operand(std::move(value));
    } else if (open.back().kind == Operand::Kind::array) {
      open.back().items.push_back(std::move(value));
    }
    // Dictionary entries play no part in text extraction.
  };
  const auto close = [&](Operand::Kind kind) {
    if (skipped_depth > 0) {
      --skipped_depth;
    } else if (!open.empty() && open.back().kind == kind) {
      Operand value = std::move(open.back());
      open.pop_back();
      if (kind == Operand::Kind::dictionary) value = Operand{};
      complete(std::move(value));
    } else {
      // A stray closing bracket reads as null.
      complete(Operand{});
    }
  };

  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  for (;;) {
    const qpdf_offset_t before = input->tell();
    const QPDFTokenizer::Token token = tokenizer.readToken(input, description, true);
    switch (token.getType()) {
      case QPDFTokenizer::tt_eof:
        return;
      case QPDFTokenizer::tt_word:
        if (skipped_depth > 0 || !open.empty()) {
          complete(Operand{});
          break;
        }
        run_operator(token.getValue());
        operands_.clear();
        operands_dropped_ = false;
        if (token.getValue() == "ID") {
          // The inline image's data (§8.9.7) follows the one white-space
          // byte after ID and runs to EI; it is passed over whole.
          char separator;
          input->read(&separator, 1);
          tokenizer.expectInlineImage(input);
          static_cast<void>(tokenizer.readToken(input, description, true));
        }
        break;
      case QPDFTokenizer::tt_integer:
      case QPDFTokenizer::tt_real: {
        Operand value;
        value.kind = Operand::Kind::number;
        value.number = number_value(token.getValue());
        complete(std::move(value));
        break;
      }
      case QPDFTokenizer::tt_string:
      case QPDFTokenizer::tt_name: {
        Operand value;
        value.kind = token.getType() == QPDFTokenizer::tt_string ? Operand::Kind::string : Operand::Kind::name;
        value.text = token.getValue();
        complete(std::move(value));
        break;
      }
      case QPDFTokenizer::tt_array_open:
      case QPDFTokenizer::tt_dict_open:
        if (skipped_depth > 0 || open.size() >= MAX_OPERAND_NESTING) {
          ++skipped_depth;
        } else {
          Operand container;
          container.kind = token.getType() == QPDFTokenizer::tt_array_open ? Operand::Kind::array
                                                                           : Operand::Kind::dictionary;
          open.push_back(std::move(container));
        }
        break;
      case QPDFTokenizer::tt_array_close:
        close(Operand::Kind::array);
        break;
      case QPDFTokenizer::tt_dict_close:
        close(Operand::Kind::dictionary);
        break;
      default:
        // Booleans, null, braces and malformed tokens.
        complete(Operand{});
        break;
    }
    // Every token but the end consumes input; this guards the loop should
    // the tokenizer ever stall.
    if (input->tell() <= before) return;
  }
}

void Interpreter::run_operator(const std::string& op) {
  // Operators that play no part in text extraction (paths, colours, images,
  // marked content, compatibility sections) are passed over with their
  // operands, as are operators unknown to the standard.
  if (op == "q") {
    need(0);
    if (saved_.size() < MAX_SAVED_STATES) {
      saved_.push_back(state_);
    } else {
      ++unsaved_;
    }
  } else if (op == "Q") {
    need(0);
    // A Q without its q, or one that would restore a state saved outside
    // the form being painted, is ignored.
    if (unsaved_ > 0) {
      --unsaved_;
    } else if (saved_.size() > saved_base_) {
      state_ = std::move(saved_.back());
      saved_.pop_back();
    }
  } else if (op == "cm") {
    state_.ctm = matrix_operands() * state_.ctm;
  } else if (op == "BT") {
    need(0);
    text_matrix_ = Matrix{};
    line_matrix_ = Matrix{};
  } else if (op == "ET") {
    need(0);
  } else if (op == "Tc") {
    need(1);
    state_.char_spacing = number(0);
  } else if (op == "Tw") {
    need(1);
    state_.word_spacing = number(0);
  } else if (op == "Tz") {
    need(1);
    state_.horizontal_scaling = number(0) / 100.0;
  } else if (op == "TL") {
    need(1);
    state_.leading = number(0);
  } else if (op == "Ts") {
    need(1);
    state_.rise = number(0);
  } else if (op == "Tr") {
    // Every rendering mode counts, the invisible mode 3 included: it carries
    // the text layer of scanned pages.
    need(1);
    static_cast<void>(number(0));
  } else if (op == "Tf") {
    need(2);
    const std::string& font_name = name(0);
    const double size = number(1);
    QPDFObjectHandle font_dicts = entry(resources_, "/Font");
    const QPDFObjGen holder = font_dicts.isIndirect()  ? font_dicts.getObjGen()
                              : resources_.isIndirect() ? resources_.getObjGen()
                                                        : resources_holder_;
    state_.font = fonts_.get(font_dicts.isDictionary() ? font_dicts.getKey(font_name) : QPDFObjectHandle::newNull(),
                             holder, font_name);
    state_.font_size = size;
  } else if (op == "Td") {
    need(2);
    move_line(number(0), number(1));
  } else if (op == "TD") {
    need(2);
    const double tx = number(0);
    const double ty = number(1);
    state_.leading = -ty;
    move_line(tx, ty);
  } else if (op == "Tm") {
    text_matrix_ = matrix_operands();
    line_matrix_ = text_matrix_;
  } else if (op == "T*") {
    need(0);
    move_line(0.0, -state_.leading);
  } else if (op == "Tj") {
    need(1);
    show_string(string(0));
  } else if (op == "'") {
    need(1);
    move_line(0.0, -state_.leading);
    show_string(string(0));
  } else if (op == "\"") {
    need(3);
    const double word_spacing = number(0);
    const double char_spacing = number(1);
    const std::string& bytes = string(2);
    state_.word_spacing = word_spacing;
    state_.char_spacing = char_spacing;
    move_line(0.0, -state_.leading);
    show_string(bytes);
  } else if (op == "TJ") {
    need(1);
    const Operand& array = operands_[0];
    if (array.kind != Operand::Kind::array) throw InternalFault("TJ operand is not an array");
    for (const Operand& item : array.items) {
      if (item.kind == Operand::Kind::string) {
        // Each string of the array is a shown string of its own: the
        // numbers between them are the only positioning, and a large one
        // (a word gap) must be able to separate the strings.
        show_string(item.text);
      } else if (item.kind == Operand::Kind::number) {
        // ISO 32000-1 §9.4.3: the number is subtracted from the next
        // glyph's position, in thousandths of text space units.
        const double shift = -item.number / 1000.0 * state_.font_size;
        const bool vertical = state_.font && state_.font->vertical();
        text_matrix_ = (vertical ? translation(0.0, shift) : translation(shift * state_.horizontal_scaling, 0.0)) *
                       text_matrix_;
      } else {
        throw InternalFault("TJ element is neither a string nor a number");
      }
    }
  } else if (op == "Do") {
    need(1);
    paint_xobject(name(0));
  }
}

void Interpreter::show_string(const std::string& bytes) {
  if (!state_.font) state_.font = fonts_.get(QPDFObjectHandle::newNull(), QPDFObjGen(), {});
  const font::Font& font = *state_.font;
  glyphs_.clear();
  font.decode(bytes, glyphs_);
  const bool vertical = font.vertical();
  const GraphicsState& s = state_;

  sink_.string_begin();
  for (const font::Glyph& glyph : glyphs_) {
    // ISO 32000-1 §9.4.4: the text rendering matrix, here without its
    // font-size factor.
    const Matrix rendering = Matrix{s.horizontal_scaling, 0.0, 0.0, 1.0, 0.0, s.rise} * text_matrix_ * s.ctm;
    sink_.glyph(rendering, glyph.advance, s.font_size, glyph.text);
    const double spacing = s.char_spacing + (glyph.word_space ? s.word_spacing : 0.0);
    if (vertical) {
      text_matrix_ = translation(0.0, glyph.vertical_advance * s.font_size + spacing) * text_matrix_;
    } else {
      text_matrix_ = translation((glyph.advance * s.font_size + spacing) * s.horizontal_scaling, 0.0) * text_matrix_;
    }
  }
  sink_.string_end();
}

void Interpreter::paint_xobject(std::string xobject_name) {
  // A missing XObject paints nothing, as does an image.
  QPDFObjectHandle xobject = entry(entry(resources_, "/XObject"), xobject_name);
  if (!xobject.isStream()) return;
  QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
  if (subtype.isName() && subtype.getName() == "/Form") paint_form(xobject);
}

void Interpreter::paint_form(QPDFObjectHandle form) {
  // A form that is already being painted further out would paint itself
  // without end; it is passed over, as are forms nested too deeply and all
  // forms once the document has used up its budget.
  const QPDFObjGen id = form.getObjGen();
  if (open_forms_.size() >= MAX_FORM_DEPTH || form_paints_ >= MAX_FORM_PAINTS ||
      std::find(open_forms_.begin(), open_forms_.end(), id) != open_forms_.end()) {
    return;
  }
  ++form_paints_;

  QPDFObjectHandle dict = form.getDict();
  Matrix matrix;
  QPDFObjectHandle matrix_object = dict.getKey("/Matrix");
  if (!matrix_object.isNull()) {
    const auto v = read_numbers<6>(matrix_object);
    if (!v) throw InternalFault("form matrix is not six numbers");
    matrix = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
  }

  // ISO 32000-1 §8.10.1: painting a form saves the graphics state,
  // concatenates the form matrix with the CTM, runs the form's content with
  // its own resources and restores the graphics state afterwards. A form
  // without resources uses those of the page it is painted on (§7.8.3),
  // also when another form paints it.
  const GraphicsState outer_state = state_;
  QPDFObjectHandle outer_resources = resources_;
  const QPDFObjGen outer_holder = resources_holder_;
  const std::size_t outer_base = saved_base_;
  const std::size_t outer_unsaved = unsaved_;
  const Matrix outer_text = text_matrix_;
  const Matrix outer_line = line_matrix_;

  state_.ctm = matrix * state_.ctm;
  QPDFObjectHandle form_resources = dict.getKey("/Resources");
  if (form_resources.isDictionary()) {
    resources_ = form_resources;
    resources_holder_ = id;
  } else {
    resources_ = page_resources_;
    resources_holder_ = page_holder_;
  }
  saved_base_ = saved_.size();
  unsaved_ = 0;
  open_forms_.push_back(id);

  run_content(form, "object " + id.unparse(' '));

  open_forms_.pop_back();
  saved_.erase(saved_.begin() + static_cast<std::ptrdiff_t>(saved_base_), saved_.end());
  saved_base_ = outer_base;
  unsaved_ = outer_unsaved;
  resources_ = outer_resources;
  resources_holder_ = outer_holder;
  state_ = outer_state;
  text_matrix_ = outer_text;
  line_matrix_ = outer_line;
}

}  // namespace

void output_document_text(QPDF& document, PlainTextSink& sink) {
  Interpreter interpreter(sink);
  unsigned number = 0;
  walk_page_tree(document, [&](const PageRef& ref) {
    ++number;
    // The media box is required and inheritable (ISO 32000-1 §7.7.3.3,
    // Table 30); a page without a usable one cannot be laid out.
    const std::optional<Rect> media_box = read_rect(ref.media_box);
    if (!media_box) throw InternalFault("page without a media box of four numbers");
    // The art box is not inherited; a damaged one counts as absent.
    const std::optional<Rect> art_box = read_rect(ref.art_box);
    sink.page_begin(number, *media_box, art_box);
    QPDFPageObjectHelper page(ref.page);
    interpreter.run_page(page, ref.resources);
    sink.page_end();
  });
}

}  // namespace sorvane::pdf
