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
    // Whether OpenLink would hand this link to the system at all (so that a button that would do
    // nothing is not offered).
    virtual bool CanOpenLink(std::string_view url) const = 0;
    // The system language as a name: one of "Arabic", "Chinese", "ChineseSimplified",
    // "ChineseTraditional", "English", "French", "German", "Indonesian", "Italian", "Japanese",
    // "Korean", "Portuguese", "Russian", "Spanish", "Thai", "Turkish", "Vietnamese", or the
    // language's English name in the same form (such as "Dutch" or "Polish"); "Unknown" when the
    // system does not say.
    virtual std::string SystemLanguage() const = 0;
    // Whether the game runs on iOS (where the ad networks know it by its iOS ids).
    virtual bool IsIos() const { return false; }
};

}  // namespace zarnavo::platform
