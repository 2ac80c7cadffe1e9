// The page's assets embedded in the executable: each file Brotli-compressed, beside its size,
// looked up by request path with the fallbacks that let every page address load the document.
// The table is generated into the build from the page build (see embed_assets_main.cpp).
// Immutable data; safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brindlemar {

struct EmbeddedAsset {
  std::string_view path;  // relative, no leading slash: "index.html", "assets/index-1a2b.js"
  std::string_view mime_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

using AssetSet = std::span<const EmbeddedAsset>;

// A trailing "/" is dropped and a leading "/" ignored; an empty path means "index.html". Tries the
// path, the path + ".html", the path + "/index.html", then "index.html". nullptr when even the
// document is missing.
const EmbeddedAsset* find_asset(AssetSet assets, std::string_view request_path);

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

// The content type served for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace brindlemar
