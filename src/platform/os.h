#pragma once

#include <string>
#include <string_view>

namespace zarnavo::platform {

// What the game asks of the operating system.
class Os {
public:
    virtual ~Os() = default;

    // Opens a link (a web page or a store page) with the system; a failure is silent.
    virtual void OpenLink(std::string_view url) = 0;
    // The system language as a name such as "English" or "German".
    virtual std::string SystemLanguage() const = 0;
};

}  // namespace zarnavo::platform
