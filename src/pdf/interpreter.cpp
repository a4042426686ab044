#include "pdf/interpreter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "font/font.hpp"
#include "pdf/budget.hpp"
#include "pdf/lexer.hpp"
#include "pdf/matrix.hpp"
#include "pdf/page_tree.hpp"

namespace sorvane::pdf {
namespace {

using font::InternalFault;

// Bounds that keep a hostile document from exhausting memory or time. Real
// documents stay far below all of them. Time as a whole is bounded by the
// document's WorkBudget; these bound what the budget does not see.
// Graphics states saved by q and not yet restored; deeper saves are counted
// instead of stored, so that their Q operators still pair up.
constexpr std::size_t MAX_SAVED_STATES = 4096;
// Form XObjects painted inside one another: the depth of the interpreter's
// only recursion (paint_form → run_stream → the lexer → token → paint_form).
constexpr std::size_t MAX_FORM_DEPTH = 32;
// Form XObjects painted in one document: forms that each paint the next one
// twice would otherwise take time exponential in their depth.
constexpr std::size_t MAX_FORM_PAINTS = 65536;
// Operands kept while waiting for their operator: when more arrive, the
// oldest half is dropped. Operators take theirs from the end, and none
// takes more than six.
constexpr std::size_t MAX_OPERANDS = 64;
// Arrays and dictionaries open inside one another in an operand; deeper
// ones are skipped whole.
constexpr std::size_t MAX_OPERAND_NESTING = 256;
// Bytes of strings and names that the operands of one operator may hold;
// beyond it, further ones are kept as placeholders.
constexpr std::size_t MAX_OPERAND_BYTES = std::size_t{8} << 20;
// The memory a slot of the operand stack keeps for its next operand.
constexpr std::size_t KEPT_OPERAND_BYTES = std::size_t{64} << 10;
// Elements of arrays that the operands of one operator may hold; further
// ones are dropped.
constexpr std::size_t MAX_OPERAND_ITEMS = std::size_t{1} << 16;
// Decoded content kept per document for streams that are read again.
constexpr std::size_t CACHE_BYTES = std::size_t{16} << 20;
// Stored stream data is handed to qpdf's filters in pieces of this size, so
// that when decoding fails, what the pieces before decoded has been read.
constexpr std::size_t RAW_PIECE = 256;
// Cached content is lexed in pieces of this size, each paid for before it
// is read.
constexpr std::size_t REPLAY_PIECE = std::size_t{64} << 10;
// Work units, besides one for each byte of content read: for each token,
// operands included, which costs the interpreter about as much as eight
// bytes cost the lexer; for each glyph sent; and for painting a form (the
// state it saves and restores and the lookups it makes).
constexpr std::uint64_t TOKEN_WORK = 8;
constexpr std::uint64_t GLYPH_WORK = 8;
constexpr std::uint64_t FORM_PAINT_WORK = 64;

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
double number_value(std::string_view token) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  // The common case first: up to 15 digits with at most 15 after the
  // period. The digits then form an integer that a double holds exactly,
  // and dividing it by an exact power of ten rounds correctly, so the value
  // is the one from_chars gives.
  constexpr std::array<double, 16> POWERS = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = first != last && *first == '-';
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the period, once it is seen
  for (const char* p = negative ? first + 1 : first; p != last; ++p) {
    if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else if (*p >= '0' && *p <= '9' && count < 15) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else {
      count = -1;
      break;
    }
  }
  if (count >= 0) {
    const double value = static_cast<double>(digits) / POWERS[static_cast<std::size_t>(std::max(fraction, 0))];
    return negative ? -value : value;
  }
  double value = 0.0;
  std::from_chars(first, last, value);
  return value;
}

// The operators that text extraction honours, known by their bytes.
enum class Op : unsigned char {
  other, q, Q, cm, BT, ET, Tc, Tw, Tz, TL, Ts, Tr, Tf, Td, TD, Tm, T_star, Tj, TJ, quote, double_quote, Do, ID
};

constexpr unsigned pair(char first, char second) {
  return (static_cast<unsigned>(static_cast<unsigned char>(first)) << 8) | static_cast<unsigned char>(second);
}

Op operator_of(std::string_view word) {
  if (word.size() == 1) {
    switch (word[0]) {
      case 'q':
        return Op::q;
      case 'Q':
        return Op::Q;
      case '\'':
        return Op::quote;
      case '"':
        return Op::double_quote;
      default:
        return Op::other;
    }
  }
  if (word.size() != 2) return Op::other;
  switch (pair(word[0], word[1])) {
    case pair('c', 'm'):
      return Op::cm;
    case pair('B', 'T'):
      return Op::BT;
    case pair('E', 'T'):
      return Op::ET;
    case pair('T', 'c'):
      return Op::Tc;
    case pair('T', 'w'):
      return Op::Tw;
    case pair('T', 'z'):
      return Op::Tz;
    case pair('T', 'L'):
      return Op::TL;
    case pair('T', 's'):
      return Op::Ts;
    case pair('T', 'r'):
      return Op::Tr;
    case pair('T', 'f'):
      return Op::Tf;
    case pair('T', 'd'):
      return Op::Td;
    case pair('T', 'D'):
      return Op::TD;
    case pair('T', 'm'):
      return Op::Tm;
    case pair('T', '*'):
      return Op::T_star;
    case pair('T', 'j'):
      return Op::Tj;
    case pair('T', 'J'):
      return Op::TJ;
    case pair('D', 'o'):
      return Op::Do;
    case pair('I', 'D'):
      return Op::ID;
    default:
      return Op::other;
  }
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

// The decoded content of streams, by object, most recently used first,
// holding at most CACHE_BYTES. The count includes content that was dropped
// from the cache but is still being read, and content being decoded in the
// hope of keeping it, so that the bound holds for all of it together.
class ContentCache {
 public:
  ContentCache() = default;
  ContentCache(const ContentCache&) = delete;
  ContentCache& operator=(const ContentCache&) = delete;

  // The content of `id`, or null; a hit makes it the most recently used.
  [[nodiscard]] std::shared_ptr<const std::string> find(QPDFObjGen id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.place);
    return it->second.content;
  }

  // Counts `bytes` more of content being decoded, dropping the least
  // recently used entries to make room; false when there is no room.
  [[nodiscard]] bool reserve(std::size_t bytes) {
    while (held_ + bytes > CACHE_BYTES && !order_.empty()) {
      entries_.erase(order_.back());
      order_.pop_back();
    }
    if (held_ + bytes > CACHE_BYTES) return false;
    held_ += bytes;
    return true;
  }
  // Gives back a reservation of content that will not be kept.
  void release(std::size_t bytes) { held_ -= bytes; }

  // Keeps `content` of `id`, whose bytes were reserved.
  void insert(QPDFObjGen id, std::string&& content) {
    if (entries_.contains(id)) {
      release(content.size());
      return;
    }
    const std::size_t size = content.size();
    std::shared_ptr<const std::string> kept(new std::string(std::move(content)), [this, size](const std::string* p) {
      held_ -= size;
      delete p;
    });
    order_.push_front(id);
    entries_.emplace(id, Entry{std::move(kept), order_.begin()});
  }

 private:
  struct Entry {
    std::shared_ptr<const std::string> content;
    std::list<QPDFObjGen>::iterator place;
  };
  // Declared first, so that it outlives the entries whose release counts it down.
  std::size_t held_ = 0;
  std::list<QPDFObjGen> order_;
  std::map<QPDFObjGen, Entry> entries_;
};

// Hands stored stream data to qpdf's filters piece by piece (see RAW_PIECE).
class RawFeeder final : public QPDFObjectHandle::StreamDataProvider {
 public:
  using QPDFObjectHandle::StreamDataProvider::provideStreamData;

  void set(std::shared_ptr<Buffer> raw) { raw_ = std::move(raw); }

  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    const unsigned char* data = raw_ ? raw_->getBuffer() : nullptr;
    const std::size_t size = raw_ ? raw_->getSize() : 0;
    for (std::size_t at = 0; at < size; at += RAW_PIECE) pipeline->write(data + at, std::min(RAW_PIECE, size - at));
    pipeline->finish();
  }

 private:
  std::shared_ptr<Buffer> raw_;
};

// A stream of our own through which qpdf decodes another one's stored data,
// and its feeder; one for each level of forms painted inside one another.
struct Decoder {
  QPDFObjectHandle stream;
  std::shared_ptr<RawFeeder> feeder;
};

// Stops qpdf's filters once the content they decode is not wanted any more.
// Not a std::exception, so that no filter takes it for a failure of its own.
struct StopDecoding {};

// Where a stream's decoded content goes: into the budget, the lexer and,
// while it fits, a copy for the cache.
class ContentReader {
 public:
  virtual void read(std::string_view content) = 0;

 protected:
  ~ContentReader() = default;
};

// The end of qpdf's filter chain. An exception of the reader (the budget, a
// fault in the document) must not be taken for a decoding error, which it
// would be, and qpdf's filters convert some exceptions on their way; it is
// kept here, decoding is stopped, and the caller throws it again.
class ContentPipe final : public Pipeline {
 public:
  explicit ContentPipe(ContentReader& reader) : Pipeline("content", nullptr), reader_(reader) {}

  void write(unsigned char const* data, std::size_t len) override {
    if (failure_) throw StopDecoding{};
    try {
      reader_.read(std::string_view(reinterpret_cast<const char*>(data), len));
    } catch (...) {
      failure_ = std::current_exception();
      throw StopDecoding{};
    }
  }
  void finish() override {}

  [[nodiscard]] std::exception_ptr failure() const { return failure_; }

 private:
  ContentReader& reader_;
  std::exception_ptr failure_;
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

// A resource dictionary and the page or form whose dictionary holds it.
struct Resources {
  QPDFObjectHandle dict;
  QPDFObjGen holder;
};

class Interpreter final : private Lexer::Handler {
 public:
  Interpreter(QPDF& document, PlainTextSink& sink, std::uint64_t file_size)
      : sink_(sink), budget_(file_size) {
    // The decoders' streams belong to a document of their own: adding an
    // object to the document being read would make qpdf resolve all of its
    // objects first.
    static_cast<void>(document);
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    decoding_.setLogger(logger);
    decoding_.setSuppressWarnings(true);
    decoding_.emptyPDF();
  }

  // Runs the content of `page` with its inherited `resources`, starting from
  // the initial graphics state (ISO 32000-1 §8.4.1).
  void run_page(QPDFObjectHandle page, QPDFObjectHandle resources) {
    resources_ = Resources{std::move(resources), page.getObjGen()};
    page_resources_ = resources_;
    fallback_.reset();
    state_ = GraphicsState{};
    saved_.clear();
    saved_base_ = 0;
    unsaved_ = 0;
    text_matrix_ = Matrix{};
    line_matrix_ = Matrix{};
    run_content(page.getKey("/Contents"));
  }

  [[nodiscard]] WorkReport report() const {
    WorkReport report = report_;
    report.work = budget_.used();
    return report;
  }

 private:
  // Runs a content stream, or an array of streams read as one (ISO 32000-1
  // §7.8.2: as if concatenated, so a token may run on from one stream into
  // the next), with a lexer of its own.
  void run_content(QPDFObjectHandle content);
  // Feeds the decoded content of `stream` into `lexer`, from the cache when
  // it is there, and sets last_byte_.
  void run_stream(QPDFObjectHandle stream, Lexer& lexer);
  void decode_stream(QPDFObjectHandle stream, Lexer& lexer);
  Decoder& decoder();
  // A direct copy of a stream's /Filter or /DecodeParms value for the
  // decoders' document, `depth` levels of arrays and dictionaries deep
  // (names, numbers and booleans are all that filters read), each element
  // paid for.
  QPDFObjectHandle copy_for_decoding(QPDFObjectHandle object, int depth);

  void token(TokenKind kind, std::string_view value) override;
  // Keeps a finished operand: on the stack, or in the array being read.
  void complete(Operand&& value);
  // A slot at the top of the operand stack; its old content is stale.
  Operand& push_operand();
  void close(Operand::Kind kind);
  void clear_operands() {
    operand_count_ = 0;
    open_.clear();
    skipped_depth_ = 0;
    operand_bytes_ = 0;
    operand_items_ = 0;
  }

  void run_operator(Op op);
  void show_string(const std::string& bytes);
  void paint_xobject(const std::string& xobject_name);
  void paint_form(QPDFObjectHandle form);
  // The resource `name` of `category`, from the resources in use and, for a
  // form without resources of its own, those of its page; and the holder of
  // the dictionary it was found in.
  std::pair<QPDFObjectHandle, QPDFObjGen> lookup(const std::string& category, const std::string& name) const;

  // The operand `index` of the last `count` on the stack, if there are that
  // many and it is of `kind`.
  [[nodiscard]] const Operand* last(std::size_t count, std::size_t index, Operand::Kind kind) const {
    if (operand_count_ < count) return nullptr;
    const Operand& o = operands_[operand_count_ - count + index];
    return o.kind == kind ? &o : nullptr;
  }
  // The last `N` operands, if they are all numbers.
  template <std::size_t N>
  [[nodiscard]] std::optional<std::array<double, N>> numbers() const {
    std::array<double, N> v{};
    for (std::size_t i = 0; i < N; ++i) {
      const Operand* o = last(N, i, Operand::Kind::number);
      if (!o) return std::nullopt;
      v[i] = o->number;
    }
    return v;
  }

  // Td: ISO 32000-1 §9.4.2, Tlm := translation(tx, ty) × Tlm; Tm := Tlm.
  void move_line(double tx, double ty) {
    line_matrix_ = translation(tx, ty) * line_matrix_;
    text_matrix_ = line_matrix_;
  }

  PlainTextSink& sink_;
  WorkBudget budget_;
  WorkReport report_;
  QPDF decoding_;  // owns the decoders' streams
  FontCache fonts_;
  ContentCache cache_;
  std::deque<Decoder> decoders_;  // a deque: references to a level stay valid while deeper ones are added
  GraphicsState state_;
  std::vector<GraphicsState> saved_;
  std::size_t saved_base_ = 0;  // saved_ entries below this belong to an enclosing content stream
  std::size_t unsaved_ = 0;     // saves beyond MAX_SAVED_STATES that were counted, not stored
  // The text matrix and text line matrix of §9.4.2; not part of the graphics state.
  Matrix text_matrix_;
  Matrix line_matrix_;
  // The resources in use, and those of the page when a form without
  // resources of its own is painted by another form.
  Resources resources_;
  std::optional<Resources> fallback_;
  Resources page_resources_;
  std::vector<QPDFObjGen> open_forms_;
  std::size_t form_paints_ = 0;
  Lexer* lexer_ = nullptr;  // the lexer of the content being run
  char last_byte_ = 0;      // the last byte of the stream last run, or 0 if it was empty
  // The operands read since the last operator; arrays and dictionaries
  // being read, innermost last, and how many more are open beyond
  // MAX_OPERAND_NESTING; the bytes of strings and names among them, and the
  // elements of arrays.
  // The stack is operands_[0, operand_count_); the slots beyond are kept
  // for reuse, so that the operands of each operator cost no allocation.
  std::vector<Operand> operands_;
  std::size_t operand_count_ = 0;
  std::vector<Operand> open_;
  std::size_t skipped_depth_ = 0;
  std::size_t operand_bytes_ = 0;
  std::size_t operand_items_ = 0;
  std::vector<font::Glyph> glyphs_;
};

void Interpreter::run_content(QPDFObjectHandle content) {
  Lexer lexer;
  Lexer* const outer = lexer_;
  lexer_ = &lexer;
  clear_operands();
  if (content.isArray()) {
    // Elements that are not streams are passed over. The end of a stream
    // ends a token (§7.8.2 puts the division between streams at a token
    // boundary): a stream that does not end in a line feed is followed by
    // one, as qpdf joins them.
    const int count = content.getArrayNItems();
    bool first = true;
    for (int i = 0; i < count; ++i) {
      QPDFObjectHandle item = content.getArrayItem(i);
      if (!item.isStream()) continue;
      if (!first && last_byte_ != '\n') lexer.feed("\n", *this);
      first = false;
      run_stream(item, lexer);
    }
  } else if (content.isStream()) {
    run_stream(content, lexer);
  }
  lexer.finish(*this);
  clear_operands();
  lexer_ = outer;
}

Decoder& Interpreter::decoder() {
  const std::size_t level = open_forms_.size();
  while (decoders_.size() <= level) {
    decoders_.push_back(Decoder{QPDFObjectHandle::newStream(&decoding_), std::make_shared<RawFeeder>()});
  }
  return decoders_[level];
}

QPDFObjectHandle Interpreter::copy_for_decoding(QPDFObjectHandle object, int depth) {
  budget_.charge(1);
  if (object.isName()) return QPDFObjectHandle::newName(object.getName());
  if (object.isInteger()) return QPDFObjectHandle::newInteger(object.getIntValue());
  if (object.isReal()) return QPDFObjectHandle::newReal(object.getRealValue());
  if (object.isBool()) return QPDFObjectHandle::newBool(object.getBoolValue());
  if (depth > 0 && object.isArray()) {
    QPDFObjectHandle copy = QPDFObjectHandle::newArray();
    const int count = object.getArrayNItems();
    for (int i = 0; i < count; ++i) copy.appendItem(copy_for_decoding(object.getArrayItem(i), depth - 1));
    return copy;
  }
  if (depth > 0 && object.isDictionary()) {
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    for (const std::string& key : object.getKeys()) copy.replaceKey(key, copy_for_decoding(object.getKey(key), depth - 1));
    return copy;
  }
  return QPDFObjectHandle::newNull();
}

void Interpreter::run_stream(QPDFObjectHandle stream, Lexer& lexer) {
  if (stream.isIndirect()) {
    if (const std::shared_ptr<const std::string> cached = cache_.find(stream.getObjGen())) {
      ++report_.streams_replayed;
      for (std::string_view rest = *cached; !rest.empty();) {
        const std::string_view piece = rest.substr(0, REPLAY_PIECE);
        budget_.charge(piece.size());
        lexer.feed(piece, *this);
        rest.remove_prefix(piece.size());
      }
      last_byte_ = cached->empty() ? '\0' : cached->back();
      return;
    }
  }
  decode_stream(stream, lexer);
}

void Interpreter::decode_stream(QPDFObjectHandle stream, Lexer& lexer) {
  ++report_.streams_decoded;
  // The stored data, decrypted, is read whole before decoding begins:
  // decoding hands each piece of content to the interpreter, which may read
  // other objects, and qpdf reads a stream's stored data from the file
  // position that reading those objects moves. A read that breaks off
  // keeps what it read.
  Pl_Buffer stored("stored content");
  static_cast<void>(stream.pipeStreamData(&stored, nullptr, 0, qpdf_dl_none, true, false));
  Decoder& decoder = this->decoder();
  decoder.feeder->set(stored.getBufferSharedPointer());
  QPDFObjectHandle dict = stream.getDict();
  decoder.stream.replaceStreamData(decoder.feeder, copy_for_decoding(dict.getKey("/Filter"), 2),
                                   copy_for_decoding(dict.getKey("/DecodeParms"), 2));

  class Reader final : public ContentReader {
   public:
    Reader(Interpreter& interpreter, Lexer& lexer, bool keep)
        : interpreter_(interpreter), lexer_(lexer), keep_(keep) {}
    ~Reader() {
      if (keep_) interpreter_.cache_.release(copy_.size());
    }
    void read(std::string_view content) override {
      interpreter_.budget_.charge(content.size());
      if (!content.empty()) last_byte_ = content.back();
      if (keep_) {
        if (interpreter_.cache_.reserve(content.size())) {
          copy_.append(content);
        } else {
          interpreter_.cache_.release(copy_.size());
          copy_ = std::string();
          keep_ = false;
        }
      }
      lexer_.feed(content, interpreter_);
    }
    [[nodiscard]] char last_byte() const { return last_byte_; }
    // Hands the copy to the cache, if it was kept whole.
    void keep(QPDFObjGen id) {
      if (!keep_) return;
      keep_ = false;
      interpreter_.cache_.insert(id, std::move(copy_));
    }

   private:
    Interpreter& interpreter_;
    Lexer& lexer_;
    bool keep_;
    std::string copy_;
    char last_byte_ = 0;
  };

  Reader reader(*this, lexer, stream.isIndirect());
  ContentPipe pipe(reader);
  try {
    // ISO 32000-1 §7.4: the filters that qpdf undoes without loss; a stream
    // whose filters it does not know comes through as stored.
    decoder.stream.pipeStreamData(&pipe, nullptr, 0, qpdf_dl_specialized, true, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Decoding failed part way (a damaged Flate stream): the content ends
    // where the decoded data ends, as in other readers. A failure of the
    // reader is thrown again below.
  }
  decoder.feeder->set(nullptr);
  if (pipe.failure()) std::rethrow_exception(pipe.failure());
  last_byte_ = reader.last_byte();
  reader.keep(stream.getObjGen());
}

void Interpreter::complete(Operand&& value) {
  if (skipped_depth_ > 0) return;
  if (value.kind == Operand::Kind::string || value.kind == Operand::Kind::name) {
    operand_bytes_ += value.text.size();
    if (operand_bytes_ > MAX_OPERAND_BYTES) value = Operand{};
  }
  if (!open_.empty()) {
    // Dictionary entries play no part in text extraction.
    if (open_.back().kind == Operand::Kind::array && operand_items_ < MAX_OPERAND_ITEMS) {
      ++operand_items_;
      open_.back().items.push_back(std::move(value));
    }
    return;
  }
  push_operand() = std::move(value);
}

Operand& Interpreter::push_operand() {
  if (operand_count_ == MAX_OPERANDS) {
    std::move(operands_.begin() + MAX_OPERANDS / 2, operands_.end(), operands_.begin());
    operand_count_ -= MAX_OPERANDS / 2;
  }
  if (operand_count_ == operands_.size()) operands_.emplace_back();
  // A slot keeps no large buffer of an operand it held before.
  Operand& slot = operands_[operand_count_++];
  if (!slot.items.empty()) std::vector<Operand>().swap(slot.items);
  if (slot.text.capacity() > KEPT_OPERAND_BYTES) std::string().swap(slot.text);
  return slot;
}

void Interpreter::close(Operand::Kind kind) {
  if (skipped_depth_ > 0) {
    --skipped_depth_;
  } else if (!open_.empty() && open_.back().kind == kind) {
    Operand value = std::move(open_.back());
    open_.pop_back();
    if (kind == Operand::Kind::dictionary) value = Operand{};
    complete(std::move(value));
  } else {
    // A stray closing bracket reads as null.
    complete(Operand{});
  }
}

void Interpreter::token(TokenKind kind, std::string_view value) {
  budget_.charge(TOKEN_WORK);
  switch (kind) {
    case TokenKind::word: {
      if (skipped_depth_ > 0 || !open_.empty()) {
        complete(Operand{});
        break;
      }
      const Op op = operator_of(value);
      if (op == Op::ID) {
        // The inline image's data (§8.9.7) is passed over whole.
        lexer_->expect_inline_image();
      } else if (op != Op::other) {
        run_operator(op);
      }
      // Operators that play no part in text extraction (paths, colours,
      // images, marked content, compatibility sections) are passed over
      // with their operands, as are operators unknown to the standard.
      operand_count_ = 0;
      operand_bytes_ = 0;
      operand_items_ = 0;
      break;
    }
    case TokenKind::integer:
    case TokenKind::real: {
      if (skipped_depth_ == 0 && open_.empty()) {
        // The common case, in a slot of the stack.
        Operand& number = push_operand();
        number.kind = Operand::Kind::number;
        number.number = number_value(value);
        break;
      }
      Operand number;
      number.kind = Operand::Kind::number;
      number.number = number_value(value);
      complete(std::move(number));
      break;
    }
    case TokenKind::string:
    case TokenKind::name: {
      if (skipped_depth_ == 0 && open_.empty() && operand_bytes_ + value.size() <= MAX_OPERAND_BYTES) {
        operand_bytes_ += value.size();
        Operand& text = push_operand();
        text.kind = kind == TokenKind::string ? Operand::Kind::string : Operand::Kind::name;
        text.text.assign(value);
        break;
      }
      Operand text;
      text.kind = kind == TokenKind::string ? Operand::Kind::string : Operand::Kind::name;
      text.text = value;
      complete(std::move(text));
      break;
    }
    case TokenKind::array_open:
    case TokenKind::dict_open:
      if (skipped_depth_ > 0 || open_.size() >= MAX_OPERAND_NESTING) {
        ++skipped_depth_;
      } else {
        Operand container;
        container.kind = kind == TokenKind::array_open ? Operand::Kind::array : Operand::Kind::dictionary;
        open_.push_back(std::move(container));
      }
      break;
    case TokenKind::array_close:
      close(Operand::Kind::array);
      break;
    case TokenKind::dict_close:
      close(Operand::Kind::dictionary);
      break;
    case TokenKind::inline_image:
      break;
    default:
      // Booleans, null, braces and damaged tokens.
      complete(Operand{});
      break;
  }
}

void Interpreter::run_operator(Op op) {
  // Each operator takes the operands it needs from the end of the stack
  // and leaves any before them alone; one whose operands are missing or of
  // the wrong kind does nothing.
  switch (op) {
    case Op::q:
      if (saved_.size() < MAX_SAVED_STATES) {
        saved_.push_back(state_);
      } else {
        ++unsaved_;
      }
      break;
    case Op::Q:
      // A Q without its q, or one that would restore a state saved outside
      // the form being painted, is ignored.
      if (unsaved_ > 0) {
        --unsaved_;
      } else if (saved_.size() > saved_base_) {
        state_ = std::move(saved_.back());
        saved_.pop_back();
      }
      break;
    case Op::cm:
      if (const auto v = numbers<6>()) state_.ctm = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]} * state_.ctm;
      break;
    case Op::BT:
      text_matrix_ = Matrix{};
      line_matrix_ = Matrix{};
      break;
    case Op::Tc:
      if (const auto v = numbers<1>()) state_.char_spacing = (*v)[0];
      break;
    case Op::Tw:
      if (const auto v = numbers<1>()) state_.word_spacing = (*v)[0];
      break;
    case Op::Tz:
      if (const auto v = numbers<1>()) state_.horizontal_scaling = (*v)[0] / 100.0;
      break;
    case Op::TL:
      if (const auto v = numbers<1>()) state_.leading = (*v)[0];
      break;
    case Op::Ts:
      if (const auto v = numbers<1>()) state_.rise = (*v)[0];
      break;
    case Op::Tf: {
      const Operand* font_name = last(2, 0, Operand::Kind::name);
      const Operand* size = last(2, 1, Operand::Kind::number);
      if (!font_name || !size) break;
      const auto [font, holder] = lookup("/Font", font_name->text);
      state_.font = fonts_.get(font, holder, font_name->text);
      state_.font_size = size->number;
      break;
    }
    case Op::Td:
      if (const auto v = numbers<2>()) move_line((*v)[0], (*v)[1]);
      break;
    case Op::TD:
      if (const auto v = numbers<2>()) {
        state_.leading = -(*v)[1];
        move_line((*v)[0], (*v)[1]);
      }
      break;
    case Op::Tm:
      if (const auto v = numbers<6>()) {
        text_matrix_ = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
        line_matrix_ = text_matrix_;
      }
      break;
    case Op::T_star:
      move_line(0.0, -state_.leading);
      break;
    case Op::Tj:
      if (const Operand* bytes = last(1, 0, Operand::Kind::string)) show_string(bytes->text);
      break;
    case Op::quote:
      if (const Operand* bytes = last(1, 0, Operand::Kind::string)) {
        move_line(0.0, -state_.leading);
        show_string(bytes->text);
      }
      break;
    case Op::double_quote: {
      const Operand* word_spacing = last(3, 0, Operand::Kind::number);
      const Operand* char_spacing = last(3, 1, Operand::Kind::number);
      const Operand* bytes = last(3, 2, Operand::Kind::string);
      if (!word_spacing || !char_spacing || !bytes) break;
      state_.word_spacing = word_spacing->number;
      state_.char_spacing = char_spacing->number;
      move_line(0.0, -state_.leading);
      show_string(bytes->text);
      break;
    }
    case Op::TJ: {
      const Operand* array = last(1, 0, Operand::Kind::array);
      if (!array) break;
      for (const Operand& item : array->items) {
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
        }
        // Any other element is passed over.
      }
      break;
    }
    case Op::Do:
      if (const Operand* xobject_name = last(1, 0, Operand::Kind::name)) paint_xobject(xobject_name->text);
      break;
    case Op::ET:
    case Op::Tr:
      // Every rendering mode counts, the invisible mode 3 included: it
      // carries the text layer of scanned pages.
    case Op::ID:
    case Op::other:
      break;
  }
}

std::pair<QPDFObjectHandle, QPDFObjGen> Interpreter::lookup(const std::string& category,
                                                            const std::string& name) const {
  const auto find = [&](const Resources& resources) -> std::pair<QPDFObjectHandle, QPDFObjGen> {
    QPDFObjectHandle dicts = entry(resources.dict, category);
    const QPDFObjGen holder = dicts.isIndirect()           ? dicts.getObjGen()
                              : resources.dict.isIndirect() ? resources.dict.getObjGen()
                                                            : resources.holder;
    return {entry(dicts, name), holder};
  };
  auto found = find(resources_);
  if (found.first.isNull() && fallback_) found = find(*fallback_);
  return found;
}

void Interpreter::show_string(const std::string& bytes) {
  if (!state_.font) state_.font = fonts_.get(QPDFObjectHandle::newNull(), QPDFObjGen(), {});
  const font::Font& font = *state_.font;
  glyphs_.clear();
  font.decode(bytes, glyphs_);
  budget_.charge(GLYPH_WORK * glyphs_.size());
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

void Interpreter::paint_xobject(const std::string& xobject_name) {
  // A missing XObject paints nothing, as does an image.
  QPDFObjectHandle xobject = lookup("/XObject", xobject_name).first;
  if (!xobject.isStream()) return;
  QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
  if (subtype.isName() && subtype.getName() == "/Form") paint_form(xobject);
}

void Interpreter::paint_form(QPDFObjectHandle form) {
  // A form that is already being painted further out would paint itself
  // without end; it is passed over, as are forms nested too deeply and all
  // forms once the document has painted MAX_FORM_PAINTS.
  const QPDFObjGen id = form.getObjGen();
  if (open_forms_.size() >= MAX_FORM_DEPTH || form_paints_ >= MAX_FORM_PAINTS ||
      std::find(open_forms_.begin(), open_forms_.end(), id) != open_forms_.end()) {
    return;
  }
  ++form_paints_;
  budget_.charge(FORM_PAINT_WORK);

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
  // without resources looks its names up in those of the content that
  // paints it, then in those of its page (§7.8.3).
  const GraphicsState outer_state = state_;
  const Resources outer_resources = resources_;
  const std::optional<Resources> outer_fallback = fallback_;
  const std::size_t outer_base = saved_base_;
  const std::size_t outer_unsaved = unsaved_;
  const Matrix outer_text = text_matrix_;
  const Matrix outer_line = line_matrix_;

  state_.ctm = matrix * state_.ctm;
  QPDFObjectHandle form_resources = dict.getKey("/Resources");
  if (form_resources.isDictionary()) {
    resources_ = Resources{form_resources, id};
    fallback_.reset();
  } else if (!fallback_ && resources_.holder != page_resources_.holder) {
    // Painted by a form with resources of its own: the page's come next.
    fallback_ = page_resources_;
  }
  saved_base_ = saved_.size();
  unsaved_ = 0;
  open_forms_.push_back(id);

  run_content(form);

  open_forms_.pop_back();
  saved_.erase(saved_.begin() + static_cast<std::ptrdiff_t>(saved_base_), saved_.end());
  saved_base_ = outer_base;
  unsaved_ = outer_unsaved;
  resources_ = outer_resources;
  fallback_ = outer_fallback;
  state_ = outer_state;
  text_matrix_ = outer_text;
  line_matrix_ = outer_line;
}

}  // namespace

WorkReport output_document_text(QPDF& document, PlainTextSink& sink, std::uint64_t file_size) {
  Interpreter interpreter(document, sink, file_size);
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
    interpreter.run_page(ref.page, ref.resources);
    sink.page_end();
  });
  return interpreter.report();
}

}  // namespace sorvane::pdf
