#pragma once

#include <string>
#include <string_view>

namespace zarnavo::promo {

// The name the promotion's image of `imageUrl` is cached under: a hash of the whole address (so
// that any address works, a query included, and two addresses never share a file by their last
// part) and the image's type, ".png" or ".jpg". Never a name of the profile's files.
std::string PromotionCacheName(std::string_view imageUrl, bool isPng);

}  // namespace zarnavo::promo
