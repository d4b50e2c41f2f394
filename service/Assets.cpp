/*
 * Looks up an embedded asset by exact name with a linear scan, returning a view of its bytes.
 */
#include "Assets.h"

namespace service {

std::optional<std::string_view> findAsset(std::string_view name)
{
    for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
        const EmbeddedAsset& asset = kEmbeddedAssets[i];
        if (name == asset.name)
            return std::string_view(reinterpret_cast<const char*>(asset.data), asset.size);
    }
    return std::nullopt;
}

}  // namespace service
