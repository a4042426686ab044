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

struct Mutator {
  std::mt19937_64 random{std::random_device{}()};
  std::vector<std::string> tokens;

  std::size_t below(std::size_t n) { return n == 0 ? 0 : random() % n; }

  void mutate(std::string& data, const std::vector<std::string>& corpus, std::size_t max_len) {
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
