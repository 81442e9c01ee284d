#include "app/save_notice.h"

#include "platform/node_handle.h"
#include "platform/standin/standin_screen.h"

#include <memory>
#include <string>

namespace zarnavo::app {

namespace {

// A one-line strip: lower than a test banner, which it covers while it shows.
constexpr float NOTICE_HEIGHT = 70.0f;

struct Notice {
    platform::NodeHandle strip;
    std::string shown;
};

}  // namespace

void ShowSaveFailures(platform::Runtime& runtime, const platform::FilePrefs& prefs,
                      std::function<std::string()> storageFailure)
{
    // The callback shares ownership of the notice, so its state lasts after this function returns.
    auto notice = std::make_shared<Notice>();
    runtime.AddEndOfFrameCallback([&runtime, &prefs, notice, storageFailure = std::move(storageFailure)] {
        using platform::standin::Strip;
        // A failure counts only while changes are unsaved, and `storageFailure` is asked only when
        // the profile gives no reason.
        std::string failure = prefs.Dirty() ? prefs.SaveFailure() : std::string();
        if (failure.empty() && storageFailure) failure = storageFailure();
        const std::string text = failure.empty() ? std::string() : "Your progress could not be saved: " + failure;
        Strip* strip = Strip::From(notice->strip);
        if (strip != nullptr && notice->shown == text) {
            // A test banner that opens later stays below it.
            strip->RaiseOverStrips();
            return;
        }
        if (strip != nullptr) strip->Close();
        notice->strip = {};
        notice->shown = text;
        if (text.empty()) return;
        if (auto* layer = platform::standin::Layer::Find(runtime)) {
            notice->strip = Strip::Open(*layer, SAVE_NOTICE, NOTICE_HEIGHT, text).Handle();
        }
    });
}

}  // namespace zarnavo::app
