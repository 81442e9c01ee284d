#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace zarnavo::platform::standin {

// One way a stand-in behaves for a test by hand: the word of `--test-NAME WORD`, and what it does
// (empty for the usual behaviour).
struct TestMode {
    std::string_view word;
    std::string_view meaning;
};

// What the command line sets of a stand-in: `--test-NAME MODE`, with what the modes change
// ("how the sandbox ad network behaves") and the modes, the usual one first.
struct TestOption {
    std::string_view name;
    std::string_view behaves;
    std::span<const TestMode> modes;
};

// A stand-in for a phone service as the program hands it the profile: it keeps its state in a file
// of its own there, and may take a test mode from the command line. Each bundle lists its
// stand-ins, and the program hands every one its file and its mode from that list.
class ProfileStandIn {
public:
    virtual ~ProfileStandIn() = default;

    // Its name, as in `--test-NAME` ("ads", "games").
    virtual std::string_view Name() const = 0;
    // The name of its file in the profile.
    virtual std::string_view StateFileName() const = 0;
    // Keeps the state in `file` from now on, and reads what it holds.
    virtual void UseStateFile(std::filesystem::path file) = 0;
    // Its test option; null for a stand-in the command line does not set.
    virtual const TestOption* Option() const { return nullptr; }
    // Behaves as the mode `word` of its option says; the usual way for a word it does not know.
    virtual void SetMode(std::string_view word) { static_cast<void>(word); }

    // The words of its modes, the usual one first; none without an option.
    std::span<const TestMode> Modes() const
    {
        return Option() != nullptr ? Option()->modes : std::span<const TestMode>{};
    }
};

}  // namespace zarnavo::platform::standin
