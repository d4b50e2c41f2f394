#pragma once
// The files of service/assets, compiled into the program (see cmake/EmbedAssets.cmake).
#include <cstddef>
#include <optional>
#include <string_view>

namespace service {

struct EmbeddedAsset {
    const char* name;  // path below assets/, e.g. "face/1.gif"
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

// The bytes of the asset `name`, or nothing when there is no such asset.
std::optional<std::string_view> findAsset(std::string_view name);

}  // namespace service
