#pragma once

#include <string_view>

#ifdef ENABLE_LOG
#include "platform/node.h"

#include <cstdio>
#include <sstream>
#include <string>
#endif

namespace zarnavo::ui {

// The debug-logging facade. Its calls are written through ZARNAVO_LOG and ZARNAVO_LOG_CONTEXT, which
// exist only in builds that define ENABLE_LOG: elsewhere a call compiles to nothing and its
// arguments are never evaluated, so a log line costs nothing in a release.
class Logger {
public:
    // The build symbol that switches the logging calls on.
    static constexpr std::string_view ENABLE_LOGS = "ENABLE_LOG";

    // Whether this is a development build of the game (assertions on).
#ifdef NDEBUG
    static constexpr bool isDebugBuild = false;
#else
    static constexpr bool isDebugBuild = true;
#endif

#ifdef ENABLE_LOG
    // Writes the text form of `message` (anything a stream can print) as one line of the debug log.
    template <class Message>
    static void Log(const Message& message)
    {
        std::ostringstream line;
        line << message;
        WriteDebugLog(line.str(), nullptr);
    }

    // The same, naming the node the message concerns; a null node is logged without one.
    template <class Message>
    static void Log(const Message& message, const platform::Node* context)
    {
        std::ostringstream line;
        line << message;
        WriteDebugLog(line.str(), context);
    }

    // The debug log itself: one line on the standard error stream, the node's name after the text.
    static void WriteDebugLog(const std::string& message, const platform::Node* context)
    {
        if (context != nullptr) {
            std::fprintf(stderr, "%s (%s)\n", message.c_str(), context->Name().c_str());
        } else {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
        std::fflush(stderr);
    }
#endif
};

}  // namespace zarnavo::ui

#ifdef ENABLE_LOG
#define ZARNAVO_LOG(message) ::zarnavo::ui::Logger::Log(message)
#define ZARNAVO_LOG_CONTEXT(message, context) ::zarnavo::ui::Logger::Log((message), (context))
#else
// The operands of sizeof are never evaluated: the call still names its arguments, so that a
// variable used only for logging draws no warning, but runs nothing.
#define ZARNAVO_LOG(message) static_cast<void>(sizeof((message), 0))
#define ZARNAVO_LOG_CONTEXT(message, context) static_cast<void>(sizeof((message), (context), 0))
#endif
