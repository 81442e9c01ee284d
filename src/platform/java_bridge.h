#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zarnavo::platform {

// The bridge to the objects of the phone's Java runtime: classes and objects are reached through
// handles the caller releases. A call that throws on the Java side fails (nothing comes back) and
// leaves the handles as they were.
class JavaBridge {
public:
    // A class or object; 0 is none.
    struct Handle {
        std::uint32_t id = 0;
        bool operator==(const Handle&) const = default;
    };
    using Argument = std::variant<std::string, std::int32_t, Handle>;

    virtual ~JavaBridge() = default;

    virtual std::optional<Handle> FindClass(std::string_view className) = 0;
    virtual std::optional<Handle> GetStaticObjectField(Handle javaClass, std::string_view field) = 0;
    // A new object of the class, made with the constructor taking these arguments.
    virtual std::optional<Handle> NewObject(std::string_view className, std::span<const Argument> arguments) = 0;
    // Calls a method; a text result comes back as that text, any other result as an empty text (an
    // object returned is not handed out).
    virtual std::optional<std::string> Call(Handle object, std::string_view method,
                                            std::span<const Argument> arguments) = 0;
    virtual void Release(Handle handle) = 0;
};

}  // namespace zarnavo::platform
