#include "pdf/pdf.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFSystemError.hh>

#include "pdf/budget.hpp"
#include "pdf/input.hpp"
#include "pdf/interpreter.hpp"
#include "pdf/repair.hpp"
#include "pdf/sink.hpp"
#include "sys/sys.hpp"

namespace sorvane {
namespace {

// The memory a document may use while it is read, beyond what the process
// held before: a fixed share and a share per byte of the file. The real
// documents we measured need less than a third of the fixed share and eight
// bytes per byte of the file.
constexpr std::uint64_t MEMORY_BASE = std::uint64_t{48} << 20;
constexpr std::uint64_t MEMORY_PER_FILE_BYTE = 60;

std::unexpected<std::string> could_not_read(const std::string& engine_error) {
  return std::unexpected("the PDF could not be read: PDF error: " + engine_error);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the header, "%PDF-" followed by a version "digits.digits", starts.
// Other bytes may precede it anywhere in the file.
std::optional<std::size_t> find_header(std::string_view bytes) {
  constexpr std::string_view MARK = "%PDF-";
  for (std::size_t at = bytes.find(MARK); at != std::string_view::npos; at = bytes.find(MARK, at + 1)) {
    std::size_t i = at + MARK.size();
    const std::size_t major = i;
    while (i < bytes.size() && is_digit(bytes[i])) ++i;
    if (i == major || i >= bytes.size() || bytes[i] != '.') continue;
    ++i;
    if (i < bytes.size() && is_digit(bytes[i])) return at;
  }
  return std::nullopt;
}

// Makes `logger` drop everything, so that none of its diagnostics reaches
// the process's streams.
std::shared_ptr<QPDFLogger> silenced(std::shared_ptr<QPDFLogger> logger) {
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  return logger;
}

// qpdf reports some problems of objects that belong to no document through
// its process-wide logger rather than a document's; that one is switched off
// once, for the whole run, before the first document is read.
void silence_default_logger() {
  [[maybe_unused]] static const bool done = [] {
    silenced(QPDFLogger::defaultLogger());
    return true;
  }();
}

// Parses the document held in `bytes` from its header on; the bytes must
// outlive it, as qpdf reads them in place. Offsets in the file count from
// the header, as qpdf itself reads them when the header is near the start;
// given the whole file, qpdf would look for the header only in its first
// KiB. An encrypted document is opened with the empty password, which qpdf
// tries as user and as owner password while loading; a document that
// needs another password fails here. A `repair` section is read as if it
// followed the bytes.
std::unique_ptr<QPDF> parse(std::string_view bytes, std::string repair = {}) {
  auto document = std::make_unique<QPDF>();
  document->setSuppressWarnings(true);
  document->setLogger(silenced(QPDFLogger::create()));
  document->processInputSource(std::make_shared<pdf::DocumentInput>(bytes, std::move(repair)));
  return document;
}

// Whether qpdf refused the document only because its trailer's /Encrypt
// entry leads to something other than a dictionary.
bool refused_for_encrypt_entry(const QPDFExc& error) {
  return error.getErrorCode() == qpdf_e_damaged_pdf &&
         error.getMessageDetail() == "/Encrypt in trailer dictionary is not a dictionary";
}

bool is_delimiter_or_space(char c) {
  return std::string_view(" \t\n\f\r\0()<>[]{}/%", 16).find(c) != std::string_view::npos;
}

// Renames, in place and keeping every offset, each /Encrypt name from
// `from` on that stands in the file's own syntax. Literal strings,
// comments and the data of streams are passed over, so that the text and
// names inside them stay as they are.
void hide_encrypt_entries(std::string& bytes, std::size_t from) {
  constexpr std::string_view KEY = "/Encrypt";
  constexpr std::string_view STREAM = "stream";
  constexpr std::string_view END_STREAM = "endstream";
  const std::string_view all(bytes);
  const auto follows_token = [&](std::size_t at) { return at == all.size() || is_delimiter_or_space(all[at]); };
  std::size_t i = from;
  while (i < all.size()) {
    if (all[i] == '(') {
      // Balanced parentheses, each escaped byte passed over.
      int depth = 0;
      for (; i < all.size(); ++i) {
        if (all[i] == '\\') {
          ++i;
        } else if (all[i] == '(') {
          ++depth;
        } else if (all[i] == ')' && --depth == 0) {
          break;
        }
      }
      ++i;
    } else if (all[i] == '%') {
      while (i < all.size() && all[i] != '\n' && all[i] != '\r') ++i;
    } else if (all.substr(i, STREAM.size()) == STREAM && i > 0 && is_delimiter_or_space(all[i - 1]) &&
               i + STREAM.size() < all.size() && (all[i + STREAM.size()] == '\n' || all[i + STREAM.size()] == '\r')) {
      const std::size_t end = all.find(END_STREAM, i + STREAM.size());
      i = end == std::string_view::npos ? all.size() : end + END_STREAM.size();
    } else if (all.substr(i, KEY.size()) == KEY && follows_token(i + KEY.size())) {
      bytes[i + KEY.size() - 1] = '_';
      i += KEY.size();
    } else {
      ++i;
    }
  }
}

// Loads the document whose header starts at `header`. Only an /Encrypt
// entry that leads to a dictionary makes a document encrypted; qpdf refuses
// any other such entry outright, so the document is then read again with
// the entry out of its sight.
std::unique_ptr<QPDF> load(std::string& bytes, std::size_t header) {
  try {
    return parse(std::string_view(bytes).substr(header));
  } catch (const QPDFExc& error) {
    if (!refused_for_encrypt_entry(error)) throw;
  }
  hide_encrypt_entries(bytes, header);
  return parse(std::string_view(bytes).substr(header));
}

// Whether qpdf gave up on the structure of the file while loading it, after
// its own recovery, which is where our repair may still find the objects.
// Encryption and password failures are not of that kind.
bool worth_repairing(const QPDFExc& error) {
  return error.getErrorCode() == qpdf_e_damaged_pdf && error.getObject() != "encryption dictionary";
}

// The text of `file` read through each of our repairs in turn. A repair
// counts only when the whole document reads through it; when none does,
// the failure is qpdf's `original` one.
std::string extract_repaired(std::string_view file, const QPDFExc& original) {
  for (std::string& section : pdf::repair_sections(file)) {
    try {
      const std::unique_ptr<QPDF> document = parse(file, std::move(section));
      PlainTextSink sink;
      pdf::output_document_text(*document, sink, file.size());
      return sink.take_output();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const pdf::WorkBudgetExceeded&) {
      // The repair worked; the document is too costly to read, whatever
      // repair would lead to it.
      throw;
    } catch (...) {
      // This repair leads nowhere; the next one may.
    }
  }
  throw original;
}

// The extraction proper. Failures found before qpdf sees the file come back
// as values; everything after that may throw.
std::expected<std::string, std::string> extract(const std::string& path) {
  PlainTextSink sink;
  // Declared before the document, which reads it in place, so that it is
  // released after it.
  auto bytes = sys::read_whole_file(path);
  if (!bytes) return could_not_read("IO error: " + bytes.error());
  const std::optional<std::size_t> header = find_header(*bytes);
  if (!header) return could_not_read("couldn't parse input: invalid file header");

  // qpdf builds its objects from the file without regard to their cost: a
  // few kilobytes can describe arrays of millions of numbers or object
  // streams of millions of objects. What a document may take beyond its own
  // bytes is bounded by its size; past that, its allocations fail and it is
  // skipped for lack of memory.
  const sys::DataAllowance allowance(MEMORY_BASE + MEMORY_PER_FILE_BYTE * static_cast<std::uint64_t>(bytes->size()));
  std::unique_ptr<QPDF> document;
  try {
    document = load(*bytes, *header);
  } catch (const QPDFExc& error) {
    if (!worth_repairing(error)) throw;
    return extract_repaired(std::string_view(*bytes).substr(*header), error);
  }
  pdf::output_document_text(*document, sink, bytes->size());
  return sink.take_output();
}

// The reason for a qpdf error.
std::string describe(const QPDFExc& error) {
  if (error.getErrorCode() == qpdf_e_password) return "decryption error: the supplied password is incorrect";
  if (error.getObject() == "encryption dictionary") return "decryption error: " + error.getMessageDetail();
  return error.what();
}

}  // namespace

std::expected<std::string, std::string> extract_pdf_text(const std::string& path) {
  silence_default_logger();
  // The isolation boundary: qpdf's errors (QPDFExc, QPDFSystemError and
  // other runtime errors) are errors of the document; everything else,
  // above all our own InternalFault and other logic errors, is a fault of
  // the engine, whose details are of no use to the reader.
  try {
    return extract(path);
  } catch (const QPDFExc& error) {
    return could_not_read(describe(error));
  } catch (const std::logic_error&) {
    return std::unexpected(std::string("the PDF is malformed"));
  } catch (const std::runtime_error& error) {
    return could_not_read(error.what());
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the document; the dispatcher
    // reports it as it does for every other format.
    throw;
  } catch (...) {
    return std::unexpected(std::string("the PDF is malformed"));
  }
}

}  // namespace sorvane
