// Feeds arbitrary command names and payload bytes to the bridge against a temporary database.
// Input layout: first byte = name length n, then n bytes of name, then the payload bytes (parsed
// as JSON when they are JSON, else passed as raw bytes). Every reply must be valid JSON text or an
// error text, and no exception may escape.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/logger.h"
#include "lib/bridge.h"
#include "lib/setup.h"
#include "models/json_parse.h"

namespace {

std::unique_ptr<brindlemar::Database> g_db;

// Commands that write files at a path taken from the payload: fuzzing them would write wherever
// the input says.
bool writes_files(std::string_view name) {
  constexpr std::string_view kDenied[] = {"export_terms_pdf",         "export_terms_docx",  "export_terms_json_to_file",
                                          "export_certificate_pdf",   "export_full_backup", "import_full_backup",
                                          "export_unencrypted_backup"};
  for (auto d : kDenied)
    if (name == d) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brindlemar::init_logger("off", false);
  const char* dir = std::getenv("BRINDLEMAR_FUZZ_DIR");
  std::filesystem::path base = dir ? dir : std::filesystem::temp_directory_path() / "brindlemar-fuzz";
  std::filesystem::create_directories(base);
  std::filesystem::remove(base / "data" / "brindlemar.db");
  auto db = brindlemar::open_app_database(base / "data");
  if (!db) std::abort();
  g_db = std::move(*db);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t name_len = std::min<std::size_t>(data[0], size - 1);
  const std::string name(reinterpret_cast<const char*>(data + 1), name_len);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1 + name_len), size - 1 - name_len);
  if (writes_files(name)) return 0;
  try {
    auto parsed = brindlemar::parse_json_limited(rest);
    const brindlemar::Payload payload =
        parsed ? brindlemar::Payload(std::move(*parsed)) : brindlemar::Payload(brindlemar::RawBytes{std::string(rest)});
    const brindlemar::AppState state{g_db.get()};
    const brindlemar::Reply reply = brindlemar::bridge_invoke(state, name, payload);
    if (reply.ok && !nlohmann::json::accept(reply.text)) std::abort();
  } catch (...) {
    std::abort();  // nothing may escape the bridge
  }
  return 0;
}
