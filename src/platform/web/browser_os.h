#pragma once

#include "platform/os.h"

#include <string>

namespace zarnavo::platform::web {

// The system as a browser page has it: links open in a new tab (the player's tap lets the page
// open one), with neither the opener nor the referrer handed to the new page; the language is the
// browser's first preferred one.
class BrowserOs final : public Os {
public:
    // Opens http, https and market links (as SetMarketWeb says); other links are ignored.
    void OpenLink(std::string_view url) override;
    bool CanOpenLink(std::string_view url) const override;
    // A browser has no store app: "market://" links open as this web address instead.
    void SetMarketWeb(std::string prefix) { _marketWeb = std::move(prefix); }
    std::string SystemLanguage() const override;

private:
    std::string _marketWeb;
};

}  // namespace zarnavo::platform::web
