// The JSON reader of the games service and its client. Whatever the text, reading it ends; a
// document it accepts holds only valid UTF-8 texts and nests no deeper than the limit, and written
// out again it reads back as the same document.
#include "fuzz_support.h"

#include "platform/json.h"
#include "platform/json_value.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace zarnavo;
using platform::JsonValue;

namespace {

// The document as JSON text; numbers that are not integers are left out of the comparison (their
// text form is not unique), so they write as null on both readings.
std::string Write(const JsonValue& value, int depth, int& deepest)
{
    deepest = std::max(deepest, depth);
    switch (value.GetKind()) {
    case JsonValue::Kind::Null:
    case JsonValue::Kind::Number: return "null";
    case JsonValue::Kind::Bool: return *value.Bool() ? "true" : "false";
    case JsonValue::Kind::Integer: return std::to_string(*value.Integer());
    case JsonValue::Kind::String:
        fuzz::Require(platform::IsValidUtf8(*value.Text()), "a text read is UTF-8");
        return platform::JsonString(*value.Text());
    case JsonValue::Kind::Array: {
        std::string out = "[";
        for (const JsonValue& element : value.Elements()) {
            out += (out.size() > 1 ? "," : "") + Write(element, depth + 1, deepest);
        }
        return out + "]";
    }
    case JsonValue::Kind::Object: {
        std::string out = "{";
        for (const auto& [key, member] : value.Members()) {
            fuzz::Require(platform::IsValidUtf8(key), "a member name read is UTF-8");
            out += (out.size() > 1 ? "," : "") + platform::JsonString(key) + ":" + Write(member, depth + 1, deepest);
        }
        return out + "}";
    }
    }
    return "null";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto first = platform::ParseJson(fuzz::Text(data, size));
    if (!first) return 0;
    int deepest = 0;
    const std::string written = Write(*first, 0, deepest);
    fuzz::Require(deepest <= platform::MAX_JSON_DEPTH, "nesting stays within the limit");
    const auto second = platform::ParseJson(written);
    fuzz::Require(second.has_value(), "a document written out reads again");
    int ignored = 0;
    fuzz::Require(Write(*second, 0, ignored) == written, "a document written out reads as the same");
    return 0;
}
