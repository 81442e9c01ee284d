/*
 * Opens links by spawning the opener as a child process and keeps its process id until it is
 * collected, which is tried at the next link and at destruction. The language is read from the
 * environment at each call.
 */
#include "platform/desktop/desktop_os.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace zarnavo::platform::desktop {

DesktopOs::~DesktopOs()
{
    // Does not wait: an opener still running outlives this object.
    ReapOpeners(false);
}

void DesktopOs::OpenLink(std::string_view url)
{
    ReapOpeners(false);
    const std::optional<std::string> opened = LinkToOpen(url, _marketWeb);
    if (!opened) return;
    const std::string& link = *opened;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    // The opener's chatter stays out of the game's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = _opener;
    std::array<char*, 3> argv{program.data(), const_cast<char*>(link.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) _children.push_back(child);
    posix_spawn_file_actions_destroy(&actions);
}

void DesktopOs::ReapOpeners(bool wait)
{
    std::erase_if(_children, [wait](pid_t child) {
        int status = 0;
        const pid_t done = waitpid(child, &status, wait ? 0 : WNOHANG);
        // waitpid gives 0 only for a child still running, which stays listed; a finished child
        // (its id) and an error (-1) are both dropped.
        return done != 0;
    });
}

std::string DesktopOs::SystemLanguage() const
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == '\0') continue;
        std::string_view text(value);
        // LANGUAGE is a list of preferences; the first one counts.
        text = text.substr(0, text.find(':'));
        // "de_DE:en" gives "de_DE"; a list that starts with a colon gives nothing, and the next
        // variable is tried.
        if (!text.empty()) return LanguageOfLocale(text);
    }
    return "Unknown";
}

}  // namespace zarnavo::platform::desktop
