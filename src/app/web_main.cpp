#include "app/options.h"
#include "app/web_run.h"
#include "platform/web/browser_platform.h"

#include <cstdio>
#include <string>
#include <vector>

// The page hands over the options of its address ("?test-ads=offline" becomes --test-ads offline).
int main(int argc, char** argv)
{
    using namespace zarnavo;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = app::ParseOptions(args, platform::web::BrowserPlatform::TEST_OPTIONS, error);
    if (!options) {
        std::fprintf(stderr, "zarnavo: %s\n", error.c_str());
        return 2;
    }
    app::RunWeb(*options);
    return 0;
}
