#pragma once

#include "platform/link_rules.h"
#include "platform/os.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zarnavo::platform::desktop {

// The system as the desktop has it: links open with the desktop's opener (xdg-open), started
// directly without a shell; the language comes from the locale environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, the first one set).
class DesktopOs final : public Os {
public:
    // `opener`: the program that opens links, looked up on PATH.
    explicit DesktopOs(std::string opener = "xdg-open") : _opener(std::move(opener)) {}
    ~DesktopOs() override;
    DesktopOs(const DesktopOs&) = delete;
    DesktopOs& operator=(const DesktopOs&) = delete;

    // Starts the opener on the address LinkToOpen gives and returns at once; other links, and an
    // opener that cannot be started, are ignored without a word.
    void OpenLink(std::string_view url) override;
    bool CanOpenLink(std::string_view url) const override { return LinkToOpen(url, _marketWeb).has_value(); }
    // A desktop has no store app: "market://" links open as this web address instead (for example
    // "https://play.google.com/store/apps/"); empty leaves them as they are.
    void SetMarketWeb(std::string prefix) { _marketWeb = std::move(prefix); }
    std::string SystemLanguage() const override;

    // Collects the openers that have finished; with `wait`, waits for all of them (tests).
    void ReapOpeners(bool wait = false);
    std::size_t RunningOpeners() const { return _children.size(); }

private:
    std::string _opener;
    std::string _marketWeb;
    std::vector<pid_t> _children;
};

}  // namespace zarnavo::platform::desktop
