#include "protocol/protocol.hpp"

namespace sorvane {

Hello folder_hello() {
  Hello hello;
  hello.interface = INTERFACE_VERSION;
  hello.adapter = "morvek/folder";
  hello.ends = true;
  hello.divisible = false;
  hello.address_space = AddressSpace::per_corpus;
  hello.indexing = IndexingMode{IndexingMode::FullText{}};
  hello.catalog_version = "folder-2";
  return hello;
}

void append_json_string(std::string&, std::string_view) {}
void append_json_value(std::string&, const JsonValue&) {}
void append_record(std::string&, const Record&) {}

std::expected<void, std::string> write_message(const Record&) {
  return std::unexpected(std::string("not implemented yet"));
}

}  // namespace sorvane
