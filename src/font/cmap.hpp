// CMaps (ISO 32000-1 9.7.5 and 9.10.3; Adobe Technical Note #5014): the
// encoding CMaps of composite fonts, which read character codes of one to
// four bytes by their code space ranges and map them to CIDs, and ToUnicode
// CMaps, which map character codes to Unicode text. One parser serves both:
// a small PostScript tokenizer that picks out codespacerange, cidrange,
// cidchar, bfchar, bfrange, usecmap and /WMode and passes over everything
// else, however damaged. Ranges are stored as ranges, never expanded, so
// that a declared range decides no allocation; the number of mappings and
// the amount of text a map may hold are bounded.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/range_table.hpp"

namespace sorvane::font {

// One code space range: codes of `length` bytes whose every byte lies
// between the corresponding bytes of `low` and `high` (ISO 32000-1 9.7.6.2).
struct CodeSpaceRange {
  std::uint8_t length = 0;  // 1 to 4
  std::array<std::uint8_t, 4> low{};
  std::array<std::uint8_t, 4> high{};
};

class CMap {
 public:
  // At most this many mappings (cidchar, cidrange, bfchar and bfrange
  // entries, and each destination of a bfrange array, empty ones included)
  // are kept from all programs of one map; later ones are ignored. Four
  // times what a map of every two-byte code needs.
  static constexpr std::size_t MAX_MAPPINGS = std::size_t{1} << 18;
  // Lowers the number of mappings this map may keep below MAX_MAPPINGS
  // (a document's fonts share a budget of them).
  void set_capacity(std::size_t mappings) { capacity_ = std::min(mappings, MAX_MAPPINGS); }
  // The number of mappings kept so far.
  [[nodiscard]] std::size_t mappings() const { return mappings_; }

  // At most this many bytes of one destination are kept (the most a CMap
  // destination string may hold); the rest is dropped, so that no code's
  // text grows with the input.
  static constexpr std::size_t MAX_DESTINATION_BYTES = 512;
  // At most this many UTF-16 code units of destination text are kept.
  static constexpr std::size_t MAX_TEXT_UNITS = std::size_t{1} << 22;
  // At most this many code space ranges are kept.
  static constexpr std::size_t MAX_CODE_SPACE_RANGES = 256;

  // The predefined Identity-H (or, with `vertical`, Identity-V) CMap: two-byte
  // codes, CID = code.
  [[nodiscard]] static CMap identity(bool vertical);

  // Adds the content of the CMap program `program`. Mappings added later
  // take precedence over earlier ones, so a map that another one uses must be
  // added first. Garbage is skipped; this never fails.
  void add_program(std::string_view program);

  // Makes codes without a CID mapping map to themselves, as the predefined
  // Identity CMaps do (for a map that uses one), and adds the two-byte code
  // space range <0000> <FFFF> of those CMaps.
  void use_identity();

  // Sets the writing mode: 0 horizontal, 1 vertical.
  void set_writing_mode(int mode) { writing_mode_ = mode == 1 ? 1 : 0; }

  // Prepares the lookups; call once after the last add_program. Takes time
  // O(n log n) in the number of mappings.
  void finish();

  // The name given to the last usecmap operator, or empty.
  [[nodiscard]] const std::string& used_cmap_name() const { return used_cmap_name_; }

  // 1 when the map declares vertical writing (/WMode 1), else 0.
  [[nodiscard]] int writing_mode() const { return writing_mode_; }

  // Reads the character code that starts at `pos` of `bytes` (pos < size):
  // the shortest prefix of one to four bytes that lies in a code space range;
  // when none does, as many bytes as the shortest range has (at least one,
  // and no more than remain). Returns the number of bytes read, always >= 1.
  [[nodiscard]] std::size_t read_code(std::string_view bytes, std::size_t pos, std::uint32_t& code) const;

  // Codes are keyed by their numeric value, whatever their length: <41> and
  // <0041> are one code. Simple fonts' ToUnicode maps written with two-byte
  // codes are common enough to make this the useful reading.

  // The CID of `code`, or 0 (the .notdef CID) when the map has none.
  [[nodiscard]] std::uint32_t cid(std::uint32_t code) const;

  // Appends the Unicode text (UTF-8) that the map gives `code` to `out` and
  // returns true, or returns false when the map has no text for the code.
  bool append_text(std::uint32_t code, std::string& out) const;

  // True when the map holds any text mapping.
  [[nodiscard]] bool has_text() const { return !text_entries_.empty(); }

  // The code space ranges (for tests and callers that need them).
  [[nodiscard]] const std::vector<CodeSpaceRange>& code_space() const { return code_space_; }

  // How a text mapping's destination applies to its codes: one code with one
  // destination (bfchar), a range whose destination's last character
  // advances with the code (bfrange with a string), or a range with one
  // destination per code (bfrange with an array).
  enum class TextKind : std::uint8_t { single, increment, array };

  // The parser's way in. Adds a code space range; ranges beyond
  // MAX_CODE_SPACE_RANGES or of a length outside 1 to 4 are dropped.
  void add_code_space(const CodeSpaceRange& range);
  // Maps codes low..high to CIDs cid, cid + 1, ...; nothing once the map is full.
  void add_cid(std::uint32_t low, std::uint32_t high, std::uint32_t cid);
  // Maps codes low..high to text (TextKind::single or increment); the
  // destination is a UTF-16BE byte string. Nothing once the map is full or
  // its text would exceed MAX_TEXT_UNITS.
  void add_text(std::uint32_t low, std::uint32_t high, TextKind kind, std::string_view destination);
  // Starts a mapping of codes low..high to one destination each
  // (TextKind::array); the destinations follow one by one through
  // add_array_text, each counted as a mapping, and those beyond the range,
  // the map's capacity or MAX_TEXT_UNITS are dropped.
  void begin_array_text(std::uint32_t low, std::uint32_t high);
  void add_array_text(std::string_view destination);
  // True while add_array_text still takes destinations.
  [[nodiscard]] bool takes_array_text() const { return array_open_; }
  // Records the operand of a usecmap operator.
  void set_used_cmap_name(std::string_view name) { used_cmap_name_ = name; }

 private:
  struct CidEntry {
    std::uint32_t low, high, cid;
  };
  struct TextEntry {
    std::uint32_t low, high;
    TextKind kind;
    std::uint32_t offset;  // into units_ (single, increment) or items_ (array)
    std::uint32_t count;   // code units (single, increment) or items (array)
  };
  struct Item {
    std::uint32_t offset, count;  // into units_
  };

  [[nodiscard]] bool full() const { return mappings_ >= capacity_; }
  // Appends the UTF-16BE bytes `bytes` to units_ as an Item.
  Item store_units(std::string_view bytes);

  std::vector<CodeSpaceRange> code_space_;
  std::uint8_t shortest_length_ = 0;
  std::vector<CidEntry> cid_entries_;
  std::vector<TextEntry> text_entries_;
  std::vector<char16_t> units_;
  std::vector<Item> items_;
  std::vector<RangePiece> cid_pieces_;
  std::vector<RangePiece> text_pieces_;
  std::size_t mappings_ = 0;
  std::size_t capacity_ = MAX_MAPPINGS;
  bool array_open_ = false;  // add_array_text adds to the last text entry
  std::string used_cmap_name_;
  int writing_mode_ = 0;
  bool identity_ = false;
};

}  // namespace sorvane::font
