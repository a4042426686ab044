#include "font/font.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>

#include "font/cff.hpp"
#include "font/cjk.hpp"
#include "font/cmap.hpp"
#include "font/encoding.hpp"
#include "font/glyph_names.hpp"
#include "font/range_table.hpp"
#include "font/standard_fonts.hpp"
#include "font/truetype.hpp"
#include "utf8/utf8.hpp"

namespace sorvane::font {
namespace {

// How many embedded CMaps a /UseCMap chain may link (ISO 32000-1 9.7.5.3
// sets no limit; real chains have one or two links).
constexpr int MAX_USE_CMAP_DEPTH = 8;

// ---- Reading font dictionaries defensively -------------------------------
// Every value is checked for its type before use: a font dictionary is input
// like any other, and qpdf throws on type errors for objects it does not own.

QPDFObjectHandle key(QPDFObjectHandle dict, const char* name) {
  return dict.isDictionary() ? dict.getKey(name) : QPDFObjectHandle::newNull();
}

// Read in place: a /W array may hold tens of thousands of numbers.
std::optional<double> number(QPDFObjectHandle& o) {
  double v = 0.0;
  if (!o.getValueAsNumber(v)) return std::nullopt;
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}
std::optional<double> number(QPDFObjectHandle&& o) { return number(o); }

std::optional<long long> integer(QPDFObjectHandle& o) {
  long long v = 0;
  if (!o.getValueAsInt(v)) return std::nullopt;
  return v;
}
std::optional<long long> integer(QPDFObjectHandle&& o) { return integer(o); }

// A name's text without its slash, or empty.
std::string name_text(QPDFObjectHandle o) {
  if (!o.isName()) return {};
  std::string n = o.getName();
  if (!n.empty() && n[0] == '/') n.erase(0, 1);
  return n;
}

// A string's bytes, or empty.
std::string string_text(QPDFObjectHandle o) { return o.isString() ? o.getStringValue() : std::string{}; }

// The most decoded bytes kept of one stream that a font reads. A stream is
// decoded up to its limit and no further, so a small file that inflates to
// gigabytes costs neither the memory nor the time. Real
// ToUnicode maps and embedded CMaps stay below a few hundred KiB, font
// programs below 25 MiB (a whole embedded CJK font); a CIDToGIDMap has two
// bytes for each of the 65536 possible CIDs.
constexpr std::size_t MAX_CMAP_BYTES = std::size_t{16} << 20;
constexpr std::size_t MAX_FONT_PROGRAM_BYTES = std::size_t{32} << 20;
constexpr std::size_t MAX_CID_TO_GID_BYTES = std::size_t{2} << 16;

// Thrown by BoundedSink once its limit is reached, to stop the decoding.
class LimitReached : public std::runtime_error {
 public:
  LimitReached() : std::runtime_error("font stream limit reached") {}
};

// Keeps the first `limit` bytes written to it, then stops the decoder that
// writes to it: qpdf takes the exception for a decoding error, ends the
// stream there and keeps what was written.
class BoundedSink final : public Pipeline {
 public:
  BoundedSink(std::string& out, std::size_t limit) : Pipeline("font stream", nullptr), out_(out), limit_(limit) {}

  void write(unsigned char const* data, std::size_t len) override {
    const std::size_t room = limit_ - std::min(limit_, out_.size());
    out_.append(reinterpret_cast<const char*>(data), std::min(len, room));
    if (len > room) {
      reached_ = true;
      throw LimitReached();
    }
  }
  void finish() override {}

  [[nodiscard]] bool reached() const { return reached_; }

 private:
  std::string& out_;
  std::size_t limit_;
  bool reached_ = false;
};

// The first `limit` bytes of the decoded data of a stream, or nothing when
// `o` is no stream or its filters cannot be applied. A damaged ToUnicode
// map, font program or embedded CMap costs that one piece of information,
// not the document: the font falls back to what it can read without it.
std::optional<std::string> stream_data(QPDFObjectHandle o, std::size_t limit) {
  if (!o.isStream()) return std::nullopt;
  std::string data;
  BoundedSink sink(data, limit);
  try {
    bool filtered = false;
    // As getStreamData does: a stream that cannot be decoded, wholly or
    // in part, gives no data; qpdf reports the stop at the limit as such a
    // failure, but what came before it is good.
    o.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, false, false);
    if (!filtered && !sink.reached()) return std::nullopt;
    return data;
  } catch (const LimitReached&) {
    return data;  // where qpdf lets it through
  } catch (const QPDFExc&) {
    return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The text of a CIDFontType2 font's CIDs from its embedded TrueType
// program: CID -> glyph through /CIDToGIDMap (Identity when it is no
// stream), glyph -> character through the program's Unicode cmap.
std::vector<char32_t> cid_unicodes(QPDFObjectHandle program, QPDFObjectHandle cid_to_gid) {
  const auto data = stream_data(program, MAX_FONT_PROGRAM_BYTES);
  if (!data) return {};
  std::vector<char32_t> by_glyph = truetype_glyph_unicodes(*data);
  if (by_glyph.empty()) return {};
  if (!cid_to_gid.isStream()) return by_glyph;
  const std::string gids = stream_data(cid_to_gid, MAX_CID_TO_GID_BYTES).value_or(std::string{});
  std::vector<char32_t> by_cid(gids.size() / 2, 0);
  for (std::size_t cid = 0; cid < by_cid.size(); ++cid) {
    const std::size_t gid = static_cast<unsigned char>(gids[2 * cid]) * 256u + static_cast<unsigned char>(gids[2 * cid + 1]);
    if (gid < by_glyph.size()) by_cid[cid] = by_glyph[gid];
  }
  return by_cid;
}

// The text of a CIDFontType2 font's CIDs from its embedded TrueType
// program, read the first time a code needs it: a font whose ToUnicode map
// covers every code it shows never decodes its program.
class ProgramText {
 public:
  ProgramText(QPDFObjectHandle program, QPDFObjectHandle cid_to_gid) : program_(program), cid_to_gid_(cid_to_gid) {}

  [[nodiscard]] const std::vector<char32_t>& by_cid() const {
    if (!by_cid_) by_cid_ = cid_unicodes(program_, cid_to_gid_);
    return *by_cid_;
  }

 private:
  QPDFObjectHandle program_;
  QPDFObjectHandle cid_to_gid_;
  mutable std::optional<std::vector<char32_t>> by_cid_;
};

}  // namespace

// What the fonts of one document share, each decoded and parsed once and
// known by its stream object; a null entry is a stream that gave nothing.
struct FontLoaderState {
  std::map<QPDFObjGen, std::shared_ptr<const CMap>> to_unicode;
  std::map<QPDFObjGen, std::shared_ptr<const CMap>> embedded_encodings;
  std::map<std::string, std::shared_ptr<const CMap>> predefined_encodings;
  std::map<QPDFObjGen, std::optional<GlyphNames>> type1_encodings;  // by /FontFile
  std::map<QPDFObjGen, std::optional<GlyphNames>> cff_encodings;    // by /FontFile3
  std::map<std::pair<QPDFObjGen, QPDFObjGen>, std::shared_ptr<const ProgramText>> program_texts;
  std::size_t mappings_left = FontLoader::MAX_DOCUMENT_MAPPINGS;
};

namespace {

// The ToUnicode CMap of a font dictionary, or null.
std::shared_ptr<const CMap> to_unicode_map(QPDFObjectHandle dict, FontLoaderState& state) {
  QPDFObjectHandle stream = key(dict, "/ToUnicode");
  if (!stream.isStream()) return nullptr;
  auto [it, fresh] = state.to_unicode.try_emplace(stream.getObjGen());
  if (!fresh) return it->second;
  const auto data = stream_data(stream, MAX_CMAP_BYTES);
  if (!data) return nullptr;
  auto map = std::make_shared<CMap>();
  map->set_capacity(state.mappings_left);
  map->add_program(*data);
  map->finish();
  state.mappings_left -= map->mappings();
  if (map->has_text()) it->second = std::move(map);
  return it->second;
}

// ---- Simple fonts ---------------------------------------------------------

// A simple font (ISO 32000-1 9.6): one byte per code, everything decided
// per code when the font is loaded, so decoding is two table lookups.
class SimpleFont final : public Font {
 public:
  SimpleFont(const std::array<std::string, 256>& text, const std::array<double, 256>& advance) : advance_(advance) {
    // The texts of all codes in one buffer: a document may hold many simple
    // fonts, and 256 strings of their own would cost each several KiB.
    std::size_t size = 0;
    for (const std::string& t : text) size += t.size();
    text_.reserve(size);
    for (std::size_t c = 0; c < 256; ++c) {
      offsets_[c] = static_cast<std::uint32_t>(text_.size());
      text_ += text[c];
    }
    offsets_[256] = static_cast<std::uint32_t>(text_.size());
  }

  void decode(std::string_view bytes, std::vector<Glyph>& out) const override {
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      Glyph& g = out.emplace_back();
      g.code = c;
      g.advance = advance_[c];
      g.word_space = c == 32;
      g.text.assign(text_, offsets_[c], offsets_[c + 1] - offsets_[c]);
    }
  }

 private:
  std::string text_;
  std::array<std::uint32_t, 257> offsets_{};  // code c's text is text_[offsets_[c], offsets_[c + 1])
  std::array<double, 256> advance_;
};

// The built-in encoding of the Type 1 program embedded as /FontFile, read
// from its cleartext part: the first /Length1 bytes, or the bytes up to
// "eexec" when /Length1 is unusable.
std::optional<GlyphNames> read_type1_encoding(QPDFObjectHandle file) {
  const auto data = stream_data(file, MAX_FONT_PROGRAM_BYTES);
  if (!data || data->empty()) return std::nullopt;
  std::string_view program = *data;
  // A PFB segment header (0x80 0x01 and a 4-byte length) may precede the text.
  if (program.size() >= 6 && static_cast<unsigned char>(program[0]) == 0x80 && program[1] == 1) {
    program.remove_prefix(6);
  }
  const auto length1 = integer(key(file.getDict(), "/Length1"));
  std::size_t clear = program.size();
  if (length1 && *length1 > 0 && static_cast<unsigned long long>(*length1) < clear) {
    clear = static_cast<std::size_t>(*length1);
  } else if (const auto at = program.find("eexec"); at != std::string_view::npos) {
    clear = at;
  }
  return type1_builtin_encoding(program.substr(0, clear));
}

// The built-in encoding of the CFF program embedded as /FontFile3 of
// subtype Type1C.
std::optional<GlyphNames> read_cff_encoding(QPDFObjectHandle file) {
  if (name_text(key(file.getDict(), "/Subtype")) != "Type1C") return std::nullopt;
  const auto data = stream_data(file, MAX_FONT_PROGRAM_BYTES);
  return cff_builtin_encoding(data ? std::string_view(*data) : std::string_view{});
}

// What `read` makes of the font program `file`, read once per document.
const std::optional<GlyphNames>* program_encoding(QPDFObjectHandle file,
                                                  std::map<QPDFObjGen, std::optional<GlyphNames>>& cache,
                                                  std::optional<GlyphNames> (*read)(QPDFObjectHandle)) {
  if (!file.isStream()) return nullptr;
  auto [it, fresh] = cache.try_emplace(file.getObjGen());
  if (fresh) it->second = read(file);
  return &it->second;
}

// Applies a /Differences array (ISO 32000-1 9.6.6.1) to `names`.
void apply_differences(QPDFObjectHandle differences, GlyphNames& names) {
  if (!differences.isArray()) return;
  long long code = -1;  // no valid position until the first number
  for (auto item : differences.getArrayAsVector()) {
    if (item.isInteger()) {
      code = item.getIntValue();
    } else if (item.isName()) {
      if (code >= 0 && code <= 255) {
        const std::string n = name_text(item);
        names[static_cast<std::size_t>(code)] = n == ".notdef" ? std::string{} : n;
      }
      if (code >= 0 && code <= 255) ++code;
    }
  }
}

// How the glyph names of `names` that have no meaning of their own are
// numbered: decimal when every one of them reads as a decimal number, else
// hexadecimal when every one reads as two hexadecimal digits; nothing when
// there are none or they mix forms, since then the names are no numbering.
std::optional<NumericNames> numeric_names(const GlyphNames& names) {
  bool any = false;
  bool decimal = true;
  bool hex = true;
  std::string scratch;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    scratch.clear();
    if (append_glyph_name_text(name, scratch)) continue;
    any = true;
    decimal = decimal && numeric_glyph_name(name, NumericNames::decimal).has_value();
    hex = hex && numeric_glyph_name(name, NumericNames::hex).has_value();
  }
  if (!any) return std::nullopt;
  if (decimal) return NumericNames::decimal;
  if (hex) return NumericNames::hex;
  return std::nullopt;
}

// Whether the numbered glyph names of `names` look like TeX's T1 encoding:
// some code from 16 to 31 (T1's quotes, dashes and ligatures) is named, none
// of OT1's ligature codes 11 to 15 is.
bool numbers_tex_t1(const GlyphNames& names, NumericNames form) {
  bool t1 = false;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const auto n = numeric_glyph_name(name, form);
    if (!n || *n >= 32) continue;
    if (*n >= 11 && *n <= 15) return false;
    if (*n >= 16) t1 = true;
  }
  return t1;
}

std::shared_ptr<const Font> load_simple(QPDFObjectHandle dict, FontLoaderState& state) {
  const std::string subtype = name_text(key(dict, "/Subtype"));
  const bool type3 = subtype == "Type3";
  const std::string base_font = name_text(key(dict, "/BaseFont"));
  QPDFObjectHandle descriptor = key(dict, "/FontDescriptor");
  const StandardFont* standard = StandardFont::match(base_font, false);
  const bool zapf_dingbats = standard != nullptr && standard->name() == "ZapfDingbats";

  // The implicit base encoding (ISO 32000-1 9.6.6.1): the embedded program's
  // own, else the built-in one of Symbol and ZapfDingbats, else
  // StandardEncoding. Type 3 fonts have none: their codes mean only what
  // /Differences says.
  auto implicit_encoding = [&]() -> GlyphNames {
    if (type3) return {};
    if (subtype == "Type1" || subtype == "MMType1" || subtype.empty()) {
      const auto* type1 = program_encoding(key(descriptor, "/FontFile"), state.type1_encodings, read_type1_encoding);
      if (type1 != nullptr && type1->has_value()) return **type1;
      const auto* cff = program_encoding(key(descriptor, "/FontFile3"), state.cff_encodings, read_cff_encoding);
      if (cff != nullptr && cff->has_value()) return **cff;
    }
    if (standard != nullptr && standard->symbolic()) {
      return encoding_glyph_names(zapf_dingbats ? NamedEncoding::zapf_dingbats : NamedEncoding::symbol);
    }
    return encoding_glyph_names(NamedEncoding::standard);
  };

  GlyphNames names;
  std::optional<NamedEncoding> named;  // the base encoding the dictionary names, if any
  QPDFObjectHandle encoding = key(dict, "/Encoding");
  if (encoding.isName()) {
    named = named_encoding(name_text(encoding));
    names = named ? encoding_glyph_names(*named) : implicit_encoding();
  } else if (encoding.isDictionary()) {
    named = named_encoding(name_text(key(encoding, "/BaseEncoding")));
    names = named ? encoding_glyph_names(*named) : implicit_encoding();
    apply_differences(key(encoding, "/Differences"), names);
  } else {
    names = implicit_encoding();
  }

  // Bitmap Type 3 fonts (dvips, pdfTeX's PK fonts and the like) name their
  // glyphs by number (/a82, /g12, /G3A) instead of by character. The number
  // is the character code in the base encoding: the one the dictionary
  // names, else WinAnsiEncoding, which reads the numbers of printable ASCII
  // and Latin-1 as those characters, as other readers do.
  // pdfTeX's bitmap fonts of the EC fonts number their glyphs in TeX's T1
  // encoding: their text shows codes below 32 (the ligatures ff, fi, fl, ffi
  // and ffl at 27 to 31, quotes and dashes at 16 to 22), where neither
  // WinAnsiEncoding nor a Latin text encoding has any character. TeX's
  // older OT1 encoding puts its ligatures at 11 to 15 instead; a font that
  // uses those is not read as T1.
  const std::optional<NumericNames> numbering = type3 ? numeric_names(names) : std::nullopt;
  const bool numeric = numbering.has_value();
  const NumericNames form = numbering.value_or(NumericNames::decimal);
  const NamedEncoding numeric_base = named                                   ? *named
                                     : numeric && numbers_tex_t1(names, form) ? NamedEncoding::tex_t1
                                                                              : NamedEncoding::win_ansi;

  // Text: the ToUnicode map where it has the code (ISO 32000-1 9.10.2),
  // exactly as it is written; else the glyph name, with Latin ligatures
  // given as their letters.
  const std::shared_ptr<const CMap> to_unicode = to_unicode_map(dict, state);
  std::array<std::string, 256> text;
  for (std::size_t c = 0; c < 256; ++c) {
    if (to_unicode && to_unicode->append_text(static_cast<std::uint32_t>(c), text[c])) continue;
    if (names[c].empty()) continue;
    if (!append_glyph_name_text(names[c], text[c], zapf_dingbats) && numeric) {
      if (const auto n = numeric_glyph_name(names[c], form)) {
        append_glyph_name_text(encoding_glyph_name(numeric_base, *n), text[c]);
      }
    }
    expand_latin_ligatures(text[c]);
  }

  // Widths (ISO 32000-1 9.6.2.1 and 9.6.5): /Widths from /FirstChar on, the
  // descriptor's /MissingWidth for other codes; a font without /Widths takes
  // the metrics of the standard font its name stands for. Type 3 widths are
  // in glyph space and go through /FontMatrix; the others are in thousandths.
  double scale = 0.001;
  if (type3) {
    QPDFObjectHandle matrix = key(dict, "/FontMatrix");
    if (matrix.isArray() && matrix.getArrayNItems() == 6) {
      if (const auto a = number(matrix.getArrayItem(0))) scale = *a;
    }
  }
  const double missing = number(key(descriptor, "/MissingWidth")).value_or(0.0);
  std::array<double, 256> advance;
  advance.fill(missing * scale);
  QPDFObjectHandle widths = key(dict, "/Widths");
  if (widths.isArray()) {
    // /LastChar is not consulted: the array's own length bounds it, and
    // producers get /LastChar wrong more often than the array.
    // Clamped so that no arithmetic below can overflow; any /FirstChar
    // outside these bounds leaves every code to /MissingWidth anyway.
    const long long first = std::clamp(integer(key(dict, "/FirstChar")).value_or(0), -(1LL << 32), 256LL);
    const int n = widths.getArrayNItems();
    for (long long c = std::max(0LL, first); c <= 255 && c - first < n; ++c) {
      if (const auto w = number(widths.getArrayItem(static_cast<int>(c - first)))) {
        advance[static_cast<std::size_t>(c)] = *w * scale;
      }
    }
  } else if (!type3) {
    // Without /Widths (the standard 14 fonts, and damaged dictionaries) the
    // widths come from the standard font the name stands for or resembles;
    // Helvetica when it resembles none.
    const StandardFont* metrics = StandardFont::match(base_font, true);
    for (std::size_t c = 0; c < 256; ++c) {
      if (names[c].empty()) continue;
      if (const auto w = metrics->width(names[c])) advance[c] = *w * scale;
    }
  }
  return std::make_shared<SimpleFont>(text, advance);
}

// ---- Composite fonts ------------------------------------------------------

// Horizontal widths (/W) or vertical metrics (/W2) of a CIDFont by CID
// range; only the displacement is kept (w0, or w1 for vertical metrics).
class CidMetrics {
 public:
  // Reads a /W array (`stride` 1) or a /W2 array (`stride` 3: w1 vx vy, of
  // which w1 is kept). Where entries overlap, the later one wins (ISO
  // 32000-1 9.7.4.3 leaves it open); an item that fits neither form is skipped.
  void read(QPDFObjectHandle array, int stride) {
    if (!array.isArray()) return;
    std::vector<QPDFObjectHandle> items = array.getArrayAsVector();
    std::size_t i = 0;
    while (i < items.size()) {
      const auto first = integer(items[i]);
      if (!first || *first < 0 || *first > 0xFFFFFFFFLL) {
        ++i;
        continue;
      }
      const auto low = static_cast<std::uint32_t>(*first);
      if (i + 1 < items.size() && items[i + 1].isArray()) {
        // c [w w ...]: consecutive CIDs from c.
        QPDFObjectHandle& ws = items[i + 1];
        const std::size_t count = static_cast<std::size_t>(ws.getArrayNItems()) / static_cast<std::size_t>(stride);
        const auto offset = static_cast<std::uint32_t>(values_.size());
        for (std::size_t k = 0; k < count; ++k) {
          values_.push_back(number(ws.getArrayItem(static_cast<int>(k) * stride)).value_or(fallback_));
        }
        if (count > 0 && std::uint64_t{low} + (count - 1) <= 0xFFFFFFFFu) {
          entries_.push_back({low, static_cast<std::uint32_t>(low + (count - 1)), offset, true});
        }
        i += 2;
      } else if (i + 1 + static_cast<std::size_t>(stride) < items.size() &&
                 integer(items[i + 1]).has_value()) {
        // c_first c_last w (or c_first c_last w1 vx vy).
        const auto last = *integer(items[i + 1]);
        const auto w = number(items[i + 2]);
        if (last >= *first && last <= 0xFFFFFFFFLL && w) {
          entries_.push_back({low, static_cast<std::uint32_t>(last), static_cast<std::uint32_t>(values_.size()), false});
          values_.push_back(*w);
        }
        i += 2 + static_cast<std::size_t>(stride);
      } else {
        ++i;
      }
    }
    pieces_ = resolve_ranges(entries_);
  }

  void set_fallback(double value) { fallback_ = value; }

  // The metric of `cid`, or the fallback (/DW or the w1 of /DW2).
  [[nodiscard]] double get(std::uint32_t cid) const {
    const RangePiece* p = find_range_piece(pieces_, cid);
    if (p == nullptr) return fallback_;
    const Entry& e = entries_[p->entry];
    return values_[e.offset + (e.per_cid ? cid - e.low : 0)];
  }

 private:
  struct Entry {
    std::uint32_t low, high;
    std::uint32_t offset;  // into values_
    bool per_cid;          // one value per CID (array form) or one for all (range form)
  };
  std::vector<Entry> entries_;
  std::vector<double> values_;
  std::vector<RangePiece> pieces_;
  double fallback_ = 0.0;
};

// Where a composite font's text comes from when its ToUnicode map lacks a
// code, in this order: the characters that the embedded TrueType program's
// cmap gives the CID's glyph (by CID); for the predefined Unicode CMaps
// (UniJIS-UCS2-H, UniGB-UTF16-H and the like), the code itself read as
// UTF-16; the text of the CID in the Adobe character collection the CIDFont
// names. Latin ligatures from these sources are given as their letters.
struct FallbackText {
  std::shared_ptr<const ProgramText> program;  // null for fonts without a TrueType program
  bool unicode_codes = false;
  const CharacterCollection* collection = nullptr;
};

// Appends the character `c` of a source other than ToUnicode to `out`.
void append_fallback(std::string& out, char32_t c) {
  const std::size_t start = out.size();
  utf8::append(out, c);
  expand_latin_ligatures(out, start);
}

class CompositeFont final : public Font {
 public:
  CompositeFont(std::shared_ptr<const CMap> encoding, std::shared_ptr<const CMap> to_unicode, FallbackText fallback,
                CidMetrics widths, CidMetrics vertical)
      : encoding_(std::move(encoding)),
        to_unicode_(std::move(to_unicode)),
        fallback_(std::move(fallback)),
        widths_(std::move(widths)),
        vertical_metrics_(std::move(vertical)),
        vertical_(encoding_->writing_mode() == 1) {}

  void decode(std::string_view bytes, std::vector<Glyph>& out) const override {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      std::uint32_t code = 0;
      const std::size_t n = encoding_->read_code(bytes, pos, code);
      pos += n;
      const std::uint32_t cid = encoding_->cid(code);
      Glyph& g = out.emplace_back();
      g.code = code;
      g.advance = widths_.get(cid) / 1000.0;
      if (vertical_) g.vertical_advance = vertical_metrics_.get(cid) / 1000.0;
      g.word_space = n == 1 && code == 32;
      // ToUnicode decides every code it maps; the other sources only fill
      // in, code by code, what it leaves out.
      if (to_unicode_ && to_unicode_->append_text(code, g.text)) continue;
      if (const char32_t c = program_text(cid); c != 0) {
        append_fallback(g.text, c);
      } else if (const auto u = unicode_code(code, n)) {
        append_fallback(g.text, *u);
      } else if (fallback_.collection != nullptr) {
        append_collection_text(*fallback_.collection, cid, g.text);
        expand_latin_ligatures(g.text);
      }
    }
  }

  [[nodiscard]] bool vertical() const override { return vertical_; }

 private:
  // The character the embedded TrueType program gives `cid`, or 0.
  [[nodiscard]] char32_t program_text(std::uint32_t cid) const {
    if (!fallback_.program) return 0;
    const std::vector<char32_t>& by_cid = fallback_.program->by_cid();
    return cid < by_cid.size() ? by_cid[cid] : 0;
  }

  // The character a code of a predefined Unicode CMap stands for: a
  // two-byte code is a UTF-16 code unit, a four-byte one a surrogate pair.
  [[nodiscard]] std::optional<char32_t> unicode_code(std::uint32_t code, std::size_t length) const {
    if (!fallback_.unicode_codes) return std::nullopt;
    if (length <= 2) {
      if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
      return static_cast<char32_t>(code);
    }
    const std::uint32_t high = code >> 16;
    const std::uint32_t low = code & 0xFFFF;
    if (length != 4 || high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }

  std::shared_ptr<const CMap> encoding_;  // never null
  std::shared_ptr<const CMap> to_unicode_;
  FallbackText fallback_;
  CidMetrics widths_;
  CidMetrics vertical_metrics_;
  bool vertical_;
};

// Adds the predefined CMap `name` to `map`: Identity-H or Identity-V, one
// of the predefined CJK CMaps that have tables, or, for any other name,
// Identity (vertical when the name ends in "-V"). Predefined CMaps without
// tables thus get CIDs equal to their codes.
void add_predefined(const std::string& name, CMap& map) {
  if (add_predefined_cmap(name, map)) return;
  map.use_identity();
  map.set_writing_mode(name.size() >= 2 && name.ends_with("-V") ? 1 : 0);
}

// The encoding CMap of the embedded CMap stream `encoding` with its
// /UseCMap chain, holding at most what is left of the document's mappings.
std::shared_ptr<CMap> embedded_encoding_cmap(QPDFObjectHandle encoding, FontLoaderState& state) {
  // The chain, from this CMap down to the one it uses last.
  std::vector<QPDFObjectHandle> chain{encoding};
  QPDFObjectHandle used = key(encoding.getDict(), "/UseCMap");
  while (used.isStream() && chain.size() < MAX_USE_CMAP_DEPTH) {
    chain.push_back(used);
    used = key(used.getDict(), "/UseCMap");
  }
  // The predefined CMap at the end of the chain goes in first, so that the
  // embedded programs' own mappings take precedence over it. The programs of
  // the whole chain share one limit on their decoded bytes.
  std::vector<std::string> programs;
  std::size_t room = MAX_CMAP_BYTES;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    programs.push_back(stream_data(*it, room).value_or(std::string{}));
    room -= programs.back().size();
  }
  std::size_t predefined_mappings = 0;
  auto build = [&](const std::string& predefined) {
    // The predefined CMap's own mappings are not charged to the document.
    auto map = std::make_shared<CMap>();
    if (!predefined.empty()) add_predefined(predefined, *map);
    predefined_mappings = map->mappings();
    map->set_capacity(predefined_mappings + state.mappings_left);
    for (std::size_t i = 0; i < programs.size(); ++i) {
      map->add_program(programs[i]);
      const auto mode = integer(key(chain[chain.size() - 1 - i].getDict(), "/WMode"));
      if (mode) map->set_writing_mode(static_cast<int>(*mode));
    }
    return map;
  };
  const std::string used_stream_name = used.isName() ? name_text(used) : std::string{};
  auto map = build(used_stream_name);
  // A program's own "usecmap" names either a CMap of the chain (by its
  // /CMapName, already added above) or a predefined CMap, which must then
  // go in before the programs: the map is built again.
  if (const std::string used_name = map->used_cmap_name(); !used_name.empty() && used_name != used_stream_name) {
    const bool in_chain = std::any_of(chain.begin(), chain.end(), [&used_name](QPDFObjectHandle s) {
      return name_text(key(s.getDict(), "/CMapName")) == used_name;
    });
    if (!in_chain) map = build(used_name);
  }
  if (map->code_space().empty()) map->add_code_space({2, {0, 0, 0, 0}, {0xFF, 0xFF, 0, 0}});
  map->finish();
  state.mappings_left -= std::min(state.mappings_left, map->mappings() - predefined_mappings);
  return map;
}

// The encoding CMap of a Type 0 font: a predefined CMap by name, or an
// embedded CMap stream with its /UseCMap chain.
std::shared_ptr<const CMap> encoding_cmap(QPDFObjectHandle encoding, FontLoaderState& state) {
  if (!encoding.isStream()) {
    const std::string name = name_text(encoding);
    std::shared_ptr<const CMap>& slot = state.predefined_encodings[name];
    if (!slot) {
      auto map = std::make_shared<CMap>();
      add_predefined(name, *map);
      map->finish();
      slot = std::move(map);
    }
    return slot;
  }
  std::shared_ptr<const CMap>& slot = state.embedded_encodings[encoding.getObjGen()];
  if (!slot) slot = embedded_encoding_cmap(encoding, state);
  return slot;
}

// The text of the CIDs of `cid_font` from its embedded TrueType program,
// shared by the fonts whose program and /CIDToGIDMap are the same objects;
// null when the font has no such program.
std::shared_ptr<const ProgramText> shared_program_text(QPDFObjectHandle cid_font, FontLoaderState& state) {
  if (name_text(key(cid_font, "/Subtype")) != "CIDFontType2") return nullptr;
  QPDFObjectHandle program = key(key(cid_font, "/FontDescriptor"), "/FontFile2");
  if (!program.isStream()) return nullptr;
  QPDFObjectHandle map = key(cid_font, "/CIDToGIDMap");
  std::shared_ptr<const ProgramText>& slot =
      state.program_texts[{program.getObjGen(), map.isStream() ? map.getObjGen() : QPDFObjGen()}];
  if (!slot) slot = std::make_shared<ProgramText>(program, map);
  return slot;
}

std::shared_ptr<const Font> load_composite(QPDFObjectHandle dict, FontLoaderState& state) {
  QPDFObjectHandle encoding_object = key(dict, "/Encoding");
  std::shared_ptr<const CMap> encoding = encoding_cmap(encoding_object, state);
  QPDFObjectHandle descendants = key(dict, "/DescendantFonts");
  QPDFObjectHandle cid_font = descendants.isArray() && descendants.getArrayNItems() > 0
                                  ? descendants.getArrayItem(0)
                                  : descendants;  // tolerate a bare dictionary
  CidMetrics widths;
  widths.set_fallback(number(key(cid_font, "/DW")).value_or(1000.0));
  widths.read(key(cid_font, "/W"), 1);
  // /DW2 is [vy w1] with the default [880 -1000] (ISO 32000-1 9.7.4.3).
  CidMetrics vertical;
  double w1 = -1000.0;
  QPDFObjectHandle dw2 = key(cid_font, "/DW2");
  if (dw2.isArray() && dw2.getArrayNItems() == 2) w1 = number(dw2.getArrayItem(1)).value_or(w1);
  vertical.set_fallback(w1);
  vertical.read(key(cid_font, "/W2"), 3);
  std::shared_ptr<const CMap> to_unicode = to_unicode_map(dict, state);
  FallbackText fallback;
  fallback.program = shared_program_text(cid_font, state);
  const std::string encoding_name = name_text(encoding_object);
  fallback.unicode_codes = encoding_name.starts_with("Uni") &&
                           (encoding_name.find("UCS2") != std::string::npos || encoding_name.find("UTF16") != std::string::npos);
  QPDFObjectHandle system_info = key(cid_font, "/CIDSystemInfo");
  fallback.collection = character_collection(string_text(key(system_info, "/Registry")),
                                             string_text(key(system_info, "/Ordering")));
  return std::make_shared<CompositeFont>(std::move(encoding), std::move(to_unicode), std::move(fallback),
                                         std::move(widths), std::move(vertical));
}

}  // namespace

std::shared_ptr<const Font> Font::load(QPDFObjectHandle dict) {
  FontLoader loader;
  return loader.load(dict);
}

FontLoader::FontLoader() : state_(std::make_unique<FontLoaderState>()) {}

FontLoader::~FontLoader() = default;

std::shared_ptr<const Font> FontLoader::load(QPDFObjectHandle dict) {
  if (name_text(key(dict, "/Subtype")) == "Type0") return load_composite(dict, *state_);
  return load_simple(dict, *state_);
}

}  // namespace sorvane::font
