#pragma once

#include "platform/headless/script_verbs.h"
#include "platform/os.h"

#include <array>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// Records the links the game opens; the system language is set by the owner, or by a script's
// `os language NAME`.
class HeadlessOs final : public Os, public ScriptableFake {
public:
    // Records every link a phone could open (CanOpenLink), and none other.
    void OpenLink(std::string_view url) override
    {
        if (CanOpenLink(url)) links.emplace_back(url);
    }
    // An http, https or store ("market://") address with something after the scheme, of visible
    // characters only, as a phone's system hands on.
    bool CanOpenLink(std::string_view url) const override;
    std::string SystemLanguage() const override { return language; }

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    // The system language, then every link opened, in order.
    void Dump(std::ostream& out) const override;

    std::vector<std::string> links;
    std::string language = "English";

private:
    // The script's side: one member per verb of VERBS.
    static const ScriptVerb VERBS[];
    void OnLanguage(std::span<const std::string> args) { language = args.front(); }
};

}  // namespace zarnavo::platform::headless
