/*
 * Finds an embedded file for a request path by linear search, unpacks its Brotli data into a
 * string, and picks content types by file extension.
 */
#include "platform/assets.h"

#include <brotli/decode.h>

#include <fmt/format.h>

namespace brindlemar {

namespace {

const EmbeddedAsset* find_exact(AssetSet assets, std::string_view path) {
  // Taken by reference because the returned pointer must point into the table, not at a loop copy.
  for (const auto& asset : assets)
    if (asset.path == path) return &asset;
  return nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(AssetSet assets, std::string_view request_path) {
  std::string_view path = request_path;
  // One slash at most goes from each end: "/trusts/" becomes "trusts", and "/" becomes empty and
  // so the document.
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  if (const auto* found = find_exact(assets, path)) return found;
  if (const auto* found = find_exact(assets, std::string(path) + ".html")) return found;
  if (const auto* found = find_exact(assets, std::string(path) + "/index.html")) return found;
  // An unknown path gets the document as well, even one that names a script or image.
  return find_exact(assets, "index.html");
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, so output shorter than
  // the recorded size is also refused.
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size)
    return std::unexpected(fmt::format("embedded asset {} is corrupt", asset.path));
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension, type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},  {".png", "image/png"},       {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".txt", "text/plain"},
  };
  // The match is case-sensitive: "a.PNG" gets the general binary type.
  for (const auto& entry : kTypes)
    if (path.ends_with(entry.extension)) return entry.type;
  return "application/octet-stream";
}

}  // namespace brindlemar
