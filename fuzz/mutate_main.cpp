// A small coverage-guided fuzzing driver for g++ builds, for campaigns on
// machines where libFuzzer cannot build the project. The library code is
// compiled with -fsanitize-coverage=trace-pc,trace-cmp (this file without):
// each basic block lands in a hashed edge map, and inputs that reach new
// (edge, hit-count class) pairs join the corpus. Constants that the code
// compares against are kept as extra mutation material.
//
//   fuzz_x -seconds=N -out=DIR [-max_len=N] [-timeout=S] [-dict=FILE] SEEDS...
//
// A build for it (the stub object gives CMake's compiler check weak
// definitions of the coverage callbacks; this driver's own take over):
//
//   g++ -std=c++23 -O2 -g -fsanitize=address,undefined -c fuzz/mutate_main.cpp -o /tmp/mutate_main.o
//   gcc -c fuzz/coverage_stub.c -o /tmp/coverage_stub.o
//   cmake -S . -B build-fuzz-cov -DSORVANE_SANITIZE=ON
//     -DCMAKE_CXX_FLAGS=-fsanitize-coverage=trace-pc,trace-cmp
//     -DCMAKE_EXE_LINKER_FLAGS=/tmp/coverage_stub.o -DSORVANE_FUZZ_ENGINE=/tmp/mutate_main.o
//
// Dictionaries (-dict) hold one token a line, with \n, \r, \t and \xHH escapes.
//
// Besides byte-level changes, one mutation in eight builds structure: it
// repeats a piece or a reference many times, nests brackets or tags deep,
// duplicates a ZIP central-directory record, repeats a form paint, puts a
// deep (or shared) chain of page-tree nodes above a PDF's pages, or turns a
// PDF stream into a Flate bomb of its own content. Those are the shapes
// where a small file makes a reader repeat its work, which flipping bytes
// does not reach.
//
// New corpus inputs go to DIR/queue; an input that crashes, times out or
// makes the target write to standard output or error is saved as
// DIR/crash-*, DIR/timeout-* or DIR/output-* before the driver stops.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr std::size_t MAP_SIZE = 1 << 16;
std::array<std::uint8_t, MAP_SIZE> hits{};
std::uintptr_t previous = 0;
std::array<std::uint64_t, 512> compared{};  // constants seen in comparisons
std::size_t compared_next = 0;

std::string out_dir;
const std::string* current = nullptr;

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A message on the real standard error, kept on descriptor 3.
void tell(std::string_view text) { write_all(3, text); }

void save(const std::string& name, const std::string& data) {
  const std::string path = out_dir + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  write_all(fd, data);
  ::close(fd);
}

std::string digest(const std::string& data) {
  char text[17];
  std::snprintf(text, sizeof text, "%016zx", std::hash<std::string>{}(data));
  return text;
}

int scratch_fd = -1;

// Copies what the target (or a sanitizer's report) wrote to the real
// standard error.
void show_scratch() {
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(scratch_fd, buffer, sizeof buffer, at);
    if (n <= 0) return;
    write_all(3, std::string_view(buffer, static_cast<std::size_t>(n)));
    at += n;
  }
}

void on_death() {
  show_scratch();
  if (current != nullptr) save("crash-" + digest(*current), *current);
}

void on_signal(int signal_number) {
  show_scratch();
  if (current != nullptr) save((signal_number == SIGALRM ? "timeout-" : "crash-") + digest(*current), *current);
  tell("mutate: stopped by a signal; input saved\n");
  std::_Exit(1);
}

void note_constant(std::uint64_t value) {
  if (value > 255) compared[compared_next++ % compared.size()] = value;
}

}  // namespace

extern "C" {
void __sanitizer_cov_trace_pc() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++hits[(here ^ previous) % MAP_SIZE];
  previous = here >> 1;
}
void __sanitizer_cov_trace_const_cmp2(std::uint16_t a, std::uint16_t) { note_constant(a); }
void __sanitizer_cov_trace_const_cmp4(std::uint32_t a, std::uint32_t) { note_constant(a); }
void __sanitizer_cov_trace_const_cmp8(std::uint64_t a, std::uint64_t) { note_constant(a); }
void __sanitizer_cov_trace_const_cmp1(std::uint8_t, std::uint8_t) {}
void __sanitizer_cov_trace_cmp1(std::uint8_t, std::uint8_t) {}
void __sanitizer_cov_trace_cmp2(std::uint16_t, std::uint16_t) {}
void __sanitizer_cov_trace_cmp4(std::uint32_t, std::uint32_t) {}
void __sanitizer_cov_trace_cmp8(std::uint64_t, std::uint64_t) {}
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
void __sanitizer_cov_trace_switch(std::uint64_t, std::uint64_t*) {}
}

namespace {

std::uint8_t bucket(std::uint8_t count) {
  if (count <= 3) return count;
  if (count <= 7) return 4;
  if (count <= 15) return 5;
  if (count <= 31) return 6;
  return count <= 127 ? 7 : 8;
}

std::string unescape(const std::string& line) {
  std::string token;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char c = line[++i];
      if (c == 'n') token += '\n';
      else if (c == 'r') token += '\r';
      else if (c == 't') token += '\t';
      else if (c == 'x' && i + 2 < line.size()) {
        token += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else token += c;
    } else token += line[i];
  }
  return token;
}

bool read_file(const std::string& path, std::string& data) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return n == 0;
}

// Appends a fixed-Huffman DEFLATE stream in a zlib wrapper whose content is
// `period` repeated to at least `size` bytes: the literals once, then
// matches of 258 bytes at distance period.size() (at most 32768).
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // `count` bits of `value`, least significant first (extra bits, headers).
  void bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1u);
  }
  // A Huffman code of `count` bits, most significant first.
  void code(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) put((value >> i) & 1u);
  }
  void flush() {
    if (used_ > 0) out_ += static_cast<char>(byte_);
    byte_ = 0;
    used_ = 0;
  }

 private:
  void put(std::uint32_t bit) {
    byte_ |= bit << used_;
    if (++used_ == 8) flush();
  }
  std::string& out_;
  std::uint32_t byte_ = 0;
  unsigned used_ = 0;
};

void fixed_literal(BitWriter& w, unsigned value) {
  if (value < 144) w.code(0x30 + value, 8);
  else if (value < 256) w.code(0x190 + value - 144, 9);
  else if (value < 280) w.code(value - 256, 7);
  else w.code(0xC0 + value - 280, 8);
}

std::string flate_bomb(std::string_view period, std::size_t size) {
  std::string out = "\x78\x01";
  BitWriter w(out);
  w.bits(1, 1);  // the last block
  w.bits(1, 2);  // fixed Huffman codes
  for (const char c : period) fixed_literal(w, static_cast<unsigned char>(c));
  const std::size_t distance = period.size();
  unsigned code = 0;
  while (code < 29) {
    const unsigned extra = code < 4 ? 0 : code / 2 - 1;
    const std::size_t base = code < 4 ? code + 1 : (std::size_t{2} + (code & 1u)) << extra | 1u;
    if (distance < base + (std::size_t{1} << extra)) break;
    ++code;
  }
  const unsigned extra = code < 4 ? 0 : code / 2 - 1;
  const std::size_t base = code < 4 ? code + 1 : (std::size_t{2} + (code & 1u)) << extra | 1u;
  std::size_t written = period.size();
  for (; written < size; written += 258) {
    fixed_literal(w, 285);  // length 258
    w.code(code, 5);
    w.bits(static_cast<std::uint32_t>(distance - base), extra);
  }
  fixed_literal(w, 256);
  w.flush();
  // Adler-32 of the content, which repeats `period`.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t i = 0; i < written; ++i) {
    a = (a + static_cast<unsigned char>(period[i % period.size()])) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the run of digits that ends just before `end` begins (== end when none).
std::size_t digits_before(std::string_view data, std::size_t end) {
  while (end > 0 && is_digit(data[end - 1])) --end;
  return end;
}

// The indirect reference ("12 0 R") whose R is at `r`, or empty.
std::string_view reference_at(std::string_view data, std::size_t r) {
  if (r < 4 || data[r] != 'R' || data[r - 1] != ' ') return {};
  const std::size_t generation = digits_before(data, r - 1);
  if (generation == r - 1 || generation < 2 || data[generation - 1] != ' ') return {};
  const std::size_t number = digits_before(data, generation - 1);
  if (number == generation - 1) return {};
  return data.substr(number, r + 1 - number);
}

std::uint32_t read_le(std::string_view data, std::size_t at, unsigned width) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
  return value;
}

void write_le(std::string& data, std::size_t at, std::uint32_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) data[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Mutator {
  std::mt19937_64 random{std::random_device{}()};
  std::vector<std::string> tokens;

  std::size_t below(std::size_t n) { return n == 0 ? 0 : random() % n; }

  // How many copies of a piece of `piece` bytes to add, within `room`.
  std::size_t copies(std::size_t piece, std::size_t room) {
    static constexpr std::size_t counts[] = {2, 16, 256, 4096, 65536, 1 << 20};
    if (piece == 0) return 0;
    return std::min(counts[below(std::size(counts))], room / piece);
  }

  // One structure-building change (see the header); false when the input
  // has nothing it applies to or there is no room left.
  bool grow(std::string& data, std::size_t max_len) {
    const std::size_t room = max_len > data.size() ? max_len - data.size() : 0;
    const std::string_view view(data);
    switch (below(7)) {
      case 0: {  // repeat a piece in place
        if (data.empty()) return false;
        const std::size_t from = below(data.size());
        const std::string piece = data.substr(from, 1 + below(std::min<std::size_t>(64, data.size() - from)));
        const std::size_t n = copies(piece.size(), room);
        if (n == 0) return false;
        std::string run;
        run.reserve(piece.size() * n);
        for (std::size_t i = 0; i < n; ++i) run += piece;
        data.insert(from + piece.size(), run);
        return true;
      }
      case 1: {  // nest brackets or tags deep
        static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
            {"[", "]"}, {"<<", ">>"}, {"<</A ", ">>"}, {"q ", " Q"}, {"(", ")"}, {"<x>", "</x>"},
            {"<w:p>", "</w:p>"}, {"<div>", "</div>"}, {"> ", ""}, {"BT ", " ET"}, {"{", "}"}};
        const auto& [open, close] = pairs[below(std::size(pairs))];
        const std::size_t n = copies(open.size() + close.size(), room);
        if (n == 0) return false;
        const std::size_t at = below(data.size() + 1);
        const std::size_t end = at + below(data.size() - at + 1);
        std::string closes;
        for (std::size_t i = 0; i < n; ++i) closes += close;
        data.insert(end, closes);
        std::string opens;
        for (std::size_t i = 0; i < n; ++i) opens += open;
        data.insert(at, opens);
        return true;
      }
      case 2: {  // repeat an indirect reference ("/Kids [3 0 R 3 0 R ...]")
        for (std::size_t r = view.find(" R", below(data.size() + 1)); r != std::string_view::npos; r = view.find(" R", r + 2)) {
          const std::string piece = " " + std::string(reference_at(view, r + 1));
          if (piece.size() == 1) continue;
          const std::size_t n = copies(piece.size(), room);
          if (n == 0) return false;
          std::string run;
          for (std::size_t i = 0; i < n; ++i) run += piece;
          data.insert(r + 2, run);
          return true;
        }
        return false;
      }
      case 3: {  // repeat a form paint ("/X1 Do")
        for (std::size_t d = view.find(" Do", below(data.size() + 1)); d != std::string_view::npos; d = view.find(" Do", d + 3)) {
          const std::size_t name = view.rfind('/', d);
          if (name == std::string_view::npos || d - name > 64) continue;
          const std::string piece = "\n" + std::string(view.substr(name, d + 3 - name));
          const std::size_t n = copies(piece.size(), room);
          if (n == 0) return false;
          std::string run;
          for (std::size_t i = 0; i < n; ++i) run += piece;
          data.insert(d + 3, run);
          return true;
        }
        return false;
      }
      case 4: {  // duplicate a ZIP central-directory record
        const std::size_t record = view.find("PK\x01\x02", below(data.size() + 1));
        const std::size_t end = view.rfind("PK\x05\x06");
        if (record == std::string_view::npos || end == std::string_view::npos || end < record ||
            record + 46 > data.size() || end + 22 > data.size()) {
          return false;
        }
        const std::size_t length = 46 + read_le(view, record + 28, 2) + read_le(view, record + 30, 2) + read_le(view, record + 32, 2);
        const std::uint32_t entries = read_le(view, end + 10, 2);
        if (record + length > end || entries == 0xFFFF) return false;
        const std::size_t n = std::min<std::size_t>(copies(length, room), 0xFFFF - entries);
        if (n == 0) return false;
        const std::string piece = data.substr(record, length);
        write_le(data, end + 8, static_cast<std::uint32_t>(read_le(view, end + 8, 2) + n), 2);
        write_le(data, end + 10, static_cast<std::uint32_t>(entries + n), 2);
        write_le(data, end + 12, static_cast<std::uint32_t>(read_le(view, end + 12, 4) + n * length), 4);
        std::string run;
        for (std::size_t i = 0; i < n; ++i) run += piece;
        data.insert(record + length, run);
        return true;
      }
      case 5: {  // a deep (or shared) chain of page-tree nodes above the pages
        const std::size_t key = view.find("/Pages ");
        const std::size_t startxref = view.rfind("startxref");
        if (key == std::string_view::npos || startxref == std::string_view::npos) return false;
        std::size_t r = key + 7;
        while (r < data.size() && data[r] != 'R' && r < key + 32) ++r;
        const std::string_view old_pages = r < data.size() ? reference_at(view, r) : std::string_view{};
        std::size_t at = startxref + 9;
        while (at < data.size() && !is_digit(data[at])) ++at;
        const std::size_t prev_end = at + (view.substr(at).find_first_not_of("0123456789") == std::string_view::npos
                                               ? data.size() - at : view.substr(at).find_first_not_of("0123456789"));
        if (old_pages.empty() || prev_end == at) return false;
        const std::string prev(view.substr(at, prev_end - at));
        const bool shared = below(2) == 0;  // each node lists the next twice
        const std::size_t levels = std::min(copies(96, room), std::size_t{200000});
        if (levels == 0) return false;
        const std::size_t base = 500000;
        std::string tail = "\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i <= levels; ++i) {
          offsets.push_back(data.size() + tail.size());
          tail += std::to_string(base + i) + " 0 obj\n";
          if (i == levels) {
            tail += "<</Type/Catalog/Pages " + std::to_string(base) + " 0 R>>";
          } else {
            const std::string next = i + 1 < levels ? std::to_string(base + i + 1) + " 0 R" : std::string(old_pages);
            tail += "<</Type/Pages/Kids[" + next + (shared ? " " + next : "") + "]/Count 1>>";
          }
          tail += "\nendobj\n";
        }
        const std::size_t xref = data.size() + tail.size();
        tail += "xref\n" + std::to_string(base) + " " + std::to_string(levels + 1) + "\n";
        char line[32];
        for (const std::size_t offset : offsets) {
          std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
          tail += line;
        }
        tail += "trailer\n<</Size " + std::to_string(base + levels + 1) + "/Root " + std::to_string(base + levels) +
                " 0 R/Prev " + prev + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        data += tail;
        return true;
      }
      default: {  // a PDF stream without filter becomes a Flate bomb of its own content
        const std::size_t keyword = view.find("stream\n", below(data.size() + 1));
        if (keyword == std::string_view::npos || keyword < 2 || data[keyword - 1] == 'd') return false;
        const std::size_t begin = keyword + 7;
        const std::size_t end = view.find("endstream", begin);
        // The stream's own dictionary is the first one after "obj", not
        // the innermost before "stream".
        const std::size_t object = view.rfind("obj", keyword);
        const std::size_t dict = object == std::string_view::npos ? object : view.find("<<", object);
        if (end == std::string_view::npos || dict == std::string_view::npos || dict > keyword || end == begin ||
            view.substr(dict, keyword - dict).find("/Filter") != std::string_view::npos) {
          return false;
        }
        const std::string_view period = view.substr(begin, std::min<std::size_t>(end - begin, 32768));
        static constexpr std::size_t sizes[] = {1 << 16, 1 << 20, 1 << 24, 1 << 26};
        const std::size_t size = sizes[below(std::size(sizes))];
        if (size / 64 + period.size() + 64 > room) return false;
        const std::string bomb = flate_bomb(period, size);
        std::string head(view.substr(dict, keyword - dict));
        const std::size_t length = head.find("/Length ");
        if (length != std::string::npos) {
          std::size_t digits = length + 8;
          while (digits < head.size() && is_digit(head[digits])) ++digits;
          if (digits + 1 < head.size() && head[digits] == ' ' && is_digit(head[digits + 1])) {
            return false;  // an indirect length: leave it alone
          }
          head.replace(length + 8, digits - (length + 8), std::to_string(bomb.size()));
        }
        head.insert(2, "/Filter/FlateDecode ");
        data.replace(dict, end - dict, head + "stream\n" + bomb + "\n");
        return true;
      }
    }
  }

  void mutate(std::string& data, const std::vector<std::string>& corpus, std::size_t max_len) {
    if (below(8) == 0 && grow(data, max_len)) {
      if (data.size() > max_len) data.resize(max_len);
      return;
    }
    const std::size_t rounds = 1 + below(6);
    for (std::size_t r = 0; r < rounds; ++r) {
      const std::size_t at = below(data.size() + 1);
      switch (below(11)) {
        case 0:
          if (!data.empty()) data[below(data.size())] ^= static_cast<char>(1u << below(8));
          break;
        case 1:
          if (!data.empty()) data[below(data.size())] = static_cast<char>(random());
          break;
        case 2: data.insert(at, 1 + below(4), static_cast<char>(random())); break;
        case 3: data.erase(at, 1 + below(below(2) ? 4 : 64)); break;
        case 4: {  // copy a piece of the input elsewhere
          if (data.empty()) break;
          const std::size_t from = below(data.size());
          data.insert(at, data.substr(from, 1 + below(64)));
          break;
        }
        case 5: {  // splice with another corpus input
          const std::string& other = corpus[below(corpus.size())];
          const std::size_t from = below(other.size());
          data.insert(at, other.substr(from, 1 + below(256)));
          break;
        }
        case 6:
          if (!tokens.empty()) data.insert(at, tokens[below(tokens.size())]);
          break;
        case 7:
          if (!tokens.empty()) {
            const std::string& token = tokens[below(tokens.size())];
            data.replace(at, std::min(token.size(), data.size() - at), token);
          }
          break;
        case 8: {  // an interesting or compared integer, little or big endian
          static constexpr std::uint64_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF,
                                                           0xFFFFFFFF, 0x80000000, 0xFFFFFFFFFFFFFFFF};
          std::uint64_t value = below(2) ? interesting[below(std::size(interesting))]
                                         : compared[below(std::min(compared_next, compared.size()))];
          const std::size_t width = std::size_t{1} << below(4);
          std::string bytes;
          for (std::size_t i = 0; i < width; ++i, value >>= 8) bytes += static_cast<char>(value & 0xFF);
          if (below(2)) std::reverse(bytes.begin(), bytes.end());
          data.replace(at, std::min(width, data.size() - at), bytes);
          break;
        }
        case 9: {  // a decimal number, for text formats
          static constexpr const char* numbers[] = {"0", "-1", "4294967295", "2147483648", "99999999999999999999",
                                                    "1e308", "-0.0", "65536", "256", "3.4e38", "nan"};
          data.insert(at, numbers[below(std::size(numbers))]);
          break;
        }
        default:
          if (below(8) == 0) data.resize(below(data.size() + 1));
          break;
      }
    }
    if (data.size() > max_len) data.resize(max_len);
  }
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  std::size_t max_len = 1 << 20;
  unsigned timeout = 5;
  std::vector<std::string> inputs;
  Mutator mutator;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-seconds=")) seconds = std::stod(arg.substr(9));
    else if (arg.starts_with("-out=")) out_dir = arg.substr(5);
    else if (arg.starts_with("-max_len=")) max_len = std::stoul(arg.substr(9));
    else if (arg.starts_with("-timeout=")) timeout = static_cast<unsigned>(std::stoul(arg.substr(9)));
    else if (arg.starts_with("-dict=")) {
      std::string text;
      read_file(arg.substr(6), text);
      for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) mutator.tokens.push_back(unescape(text.substr(start, end - start)));
        start = end + 1;
      }
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path().string());
      }
    } else inputs.push_back(arg);
  }
  if (out_dir.empty()) return 2;
  std::filesystem::create_directories(out_dir + "/queue");

  // Standard error stays reachable on descriptor 3; what the target writes
  // on 1 and 2 lands in a scratch file that must stay empty.
  if (::dup2(2, 3) < 0) return 2;
  FILE* scratch = std::tmpfile();
  if (scratch == nullptr) return 2;
  scratch_fd = ::fileno(scratch);
  if (::dup2(scratch_fd, 1) < 0 || ::dup2(scratch_fd, 2) < 0) return 2;
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_death);
  std::signal(SIGABRT, on_signal);
  std::signal(SIGALRM, on_signal);

  std::array<std::uint8_t, MAP_SIZE> seen{};  // bit (class - 1) set per edge once reached
  std::vector<std::string> corpus;
  std::uint64_t executions = 0;
  const auto run = [&](const std::string& data) {
    hits.fill(0);
    previous = 0;
    current = &data;
    const itimerval limit{{0, 0}, {static_cast<time_t>(timeout), 0}};
    setitimer(ITIMER_REAL, &limit, nullptr);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    ++executions;
    std::fflush(stdout);
    std::fflush(stderr);
    struct stat info {};
    if (::fstat(::fileno(scratch), &info) == 0 && info.st_size > 0) {
      show_scratch();
      save("output-" + digest(data), data);
      tell("mutate: the target wrote output; input saved\n");
      std::_Exit(1);
    }
    current = nullptr;
    bool fresh = false;
    for (std::size_t i = 0; i < MAP_SIZE; ++i) {
      if (hits[i] == 0) continue;
      const auto bit = static_cast<std::uint8_t>(1u << (bucket(hits[i]) - 1));
      if ((seen[i] & bit) == 0) {
        seen[i] |= bit;
        fresh = true;
      }
    }
    return fresh;
  };

  for (const std::string& path : inputs) {
    std::string data;
    if (!read_file(path, data)) continue;
    if (data.size() > max_len) data.resize(max_len);
    if (run(data) || corpus.empty()) corpus.push_back(std::move(data));
  }
  if (corpus.empty()) corpus.emplace_back();
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  double next_report = 0;
  while (elapsed() < seconds) {
    // Later (newer) corpus entries are picked a little more often.
    const std::size_t pick = mutator.below(2) ? mutator.below(corpus.size())
                                              : corpus.size() - 1 - mutator.below(std::min<std::size_t>(corpus.size(), 16));
    std::string data = corpus[pick];
    mutator.mutate(data, corpus, max_len);
    if (run(data)) {
      save("queue/" + digest(data), data);
      corpus.push_back(std::move(data));
    }
    if (elapsed() >= next_report) {
      const std::string line = "mutate: " + std::to_string(static_cast<long>(elapsed())) + " s, " +
                               std::to_string(executions) + " runs, corpus " + std::to_string(corpus.size()) + "\n";
      tell(line);
      next_report += 30;
    }
  }
  const std::string line = "mutate: done, " + std::to_string(executions) + " runs in " +
                           std::to_string(static_cast<long>(elapsed())) + " s, corpus " + std::to_string(corpus.size()) + "\n";
  tell(line);
  return 0;
}
