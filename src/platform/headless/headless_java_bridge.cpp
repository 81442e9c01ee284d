/*
 * Records each bridge call as a finished JSON line and answers it with a new handle, a text or an
 * empty optional. The calls share one pattern: ask Fails about the name, make the result, log it
 * through Outcome, return it. _failing, filled and emptied by the script verbs, decides the
 * failures, while _held follows handles from Make to Release so that the dump can show those left
 * over.
 */
#include "platform/headless/headless_java_bridge.h"

#include "platform/json.h"

#include <ostream>

namespace zarnavo::platform::headless {

namespace {

// Wrapped in an object so that handle 3 among the arguments reads differently from the number 3.
std::string HandleJson(JavaBridge::Handle handle)
{
    return "{\"handle\":" + std::to_string(handle.id) + "}";
}

std::string ArgumentsJson(std::span<const JavaBridge::Argument> arguments)
{
    std::string list = "[";
    for (const auto& argument : arguments) {
        // A size above 1 means something already follows the opening bracket, so a comma is due.
        if (list.size() > 1) list += ',';
        if (const auto* text = std::get_if<std::string>(&argument)) {
            list += JsonString(*text);
        } else if (const auto* number = std::get_if<std::int32_t>(&argument)) {
            list += std::to_string(*number);
        } else {
            // Whatever is neither text nor number is taken for a handle; std::get throws for
            // another alternative, so a new argument type needs its own branch.
            list += HandleJson(std::get<JavaBridge::Handle>(argument));
        }
    }
    return list + "]";
}

// What a call gave back: a handle, a text, or a failure.
std::string Outcome(const std::optional<JavaBridge::Handle>& handle)
{
    // Both overloads supply the tail of a log line, from the comma to the closing brace, so
    // callers leave their object open.
    return handle ? ",\"handle\":" + std::to_string(handle->id) + "}" : std::string(",\"failed\":true}");
}

std::string Outcome(const std::optional<std::string>& text)
{
    return text ? ",\"result\":" + JsonString(*text) + "}" : std::string(",\"failed\":true}");
}

}  // namespace

constinit const ScriptVerb HeadlessJavaBridge::VERBS[]{
    {"fail", "the class, field or method names whose calls fail", 1, 16, false, nullptr,
     Verb<&HeadlessJavaBridge::OnFail>},
    {"ok", "nothing", 0, 0, false, nullptr, Verb<&HeadlessJavaBridge::OnOk>},
};

constinit const ScriptVerbTable HeadlessJavaBridge::TABLE{"bridge", VERBS};

// Counts up before use, so the first handle is 1. A released number is not handed out again, which
// keeps old log lines unambiguous.
JavaBridge::Handle HeadlessJavaBridge::Make()
{
    const Handle handle{++_lastId};
    _held.insert(handle.id);
    return handle;
}

std::optional<JavaBridge::Handle> HeadlessJavaBridge::FindClass(std::string_view className)
{
    std::optional<Handle> found;
    // A failed call makes no handle and uses up no number: after handle 4 and a failure, the next
    // success gets 5.
    if (!Fails(className)) found = Make();
    _calls.push_back("{\"call\":\"FindClass\",\"class\":" + JsonString(className) + Outcome(found));
    return found;
}

std::optional<JavaBridge::Handle> HeadlessJavaBridge::GetStaticObjectField(Handle javaClass, std::string_view field)
{
    std::optional<Handle> value;
    // Only the field name decides; the class handle is logged but not looked up in _held.
    if (!Fails(field)) value = Make();
    _calls.push_back("{\"call\":\"GetStaticObjectField\",\"class\":" + std::to_string(javaClass.id) +
                     ",\"field\":" + JsonString(field) + Outcome(value));
    return value;
}

std::optional<JavaBridge::Handle> HeadlessJavaBridge::NewObject(std::string_view className,
                                                                std::span<const Argument> arguments)
{
    std::optional<Handle> made;
    if (!Fails(className)) made = Make();
    _calls.push_back("{\"call\":\"NewObject\",\"class\":" + JsonString(className) +
                     ",\"args\":" + ArgumentsJson(arguments) + Outcome(made));
    return made;
}

std::optional<std::string> HeadlessJavaBridge::Call(Handle object, std::string_view method,
                                                    std::span<const Argument> arguments)
{
    std::optional<std::string> result;
    // An empty text is a success and differs from the empty optional of a failure. A failing name
    // wins even for getPackageName.
    if (!Fails(method)) result = method == "getPackageName" ? _deployment.appId : std::string();
    _calls.push_back("{\"call\":\"Call\",\"object\":" + std::to_string(object.id) +
                     ",\"method\":" + JsonString(method) + ",\"args\":" + ArgumentsJson(arguments) + Outcome(result));
    return result;
}

void HeadlessJavaBridge::Release(Handle handle)
{
    // erase returns 0 for a handle already released or never made; the line is then marked unknown
    // instead of the call failing.
    const bool wasHeld = _held.erase(handle.id) > 0;
    _calls.push_back("{\"call\":\"Release\",\"handle\":" + std::to_string(handle.id) +
                     (wasHeld ? std::string("}") : std::string(",\"unknown\":true}")));
}

std::vector<JavaBridge::Handle> HeadlessJavaBridge::Held() const
{
    // The set iterates in ascending order, and since numbers only grow that is the order of
    // making.
    std::vector<Handle> held;
    for (const std::uint32_t id : _held) held.push_back({id});
    return held;
}

void HeadlessJavaBridge::OnFail(std::span<const std::string> args)
{
    for (const auto& name : args) Fail(name);
}

void HeadlessJavaBridge::OnOk(std::span<const std::string> /*args*/)
{
    Heal();
}

void HeadlessJavaBridge::Dump(std::ostream& out) const
{
    for (const auto& call : _calls) out << call << '\n';
    std::string held = "[";
    for (const Handle handle : Held()) held += (held.size() > 1 ? "," : "") + std::to_string(handle.id);
    out << "{\"held\":" << held << "]}\n";
}

}  // namespace zarnavo::platform::headless
