/*
 * Lets a script switch the system language, and prints it followed by the opened links, one JSON
 * object a line, with repeated links kept.
 */
#include "platform/headless/headless_os.h"

#include "platform/json.h"

#include <ostream>

namespace zarnavo::platform::headless {

bool HeadlessOs::RunVerb(std::string_view verb, std::span<const std::string> args, std::string& failure)
{
    static_cast<void>(failure);
    if (verb == "language") language = args.front();
    return true;
}

void HeadlessOs::Dump(std::ostream& out) const
{
    out << "{\"language\":" << JsonString(language) << "}\n";
    for (const auto& link : links) out << "{\"url\":" << JsonString(link) << "}\n";
}

}  // namespace zarnavo::platform::headless
