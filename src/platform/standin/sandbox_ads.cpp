#include "platform/standin/sandbox_ads.h"

#include "platform/banner_size.h"
#include "platform/node.h"
#include "platform/runtime.h"
#include "platform/standin/standin_screen.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zarnavo::platform::standin {

namespace {

// The consent answer and a comment; anything larger is not ours.
constexpr std::size_t MAX_STATE_BYTES = 4096;

// The answers' codes, as the real networks number them.
constexpr int NETWORK_ERROR = 2;
constexpr int NO_FILL = 3;
constexpr int NOT_READY = 4;
constexpr int NOT_INITIALIZED = 1;
// Consent answers arrive after a moment, as over a network.
constexpr double ANSWER_SECONDS = 0.3;

}  // namespace

// The position of the word in MODES becomes the enum's value, so the table and SandboxMode must
// keep the same order: the word at index 2 gives the mode whose value is 2. A word that is not in
// the table gives no mode.
std::optional<SandboxMode> ParseSandboxMode(std::string_view text)
{
    for (std::size_t i = 0; i < SandboxAds::MODES.size(); ++i) {
        if (SandboxAds::MODES[i].word == text) return static_cast<SandboxMode>(i);
    }
    return std::nullopt;
}

// A banner is a strip on the layer that opens when a load arrives, not when the banner is made. It
// has to be owned by a shared_ptr, because LoadAd takes a weak pointer to itself.
class SandboxAds::Banner final : public BannerView, public std::enable_shared_from_this<Banner> {
public:
    Banner(SandboxAds& ads, AdSize size) : BannerView(ads._poster), _ads(ads), _size(size) {}
    ~Banner() override { CloseStrip(); }

    void LoadAd(const AdRequest& request) override
    {
        static_cast<void>(request);
        if (_isDestroyed) return;
        // The weak pointer lets a banner be released while its load is under way; the late arrival
        // then does nothing.
        _ads.After(LOAD_SECONDS, [weak = weak_from_this()] {
            if (const auto banner = weak.lock()) banner->Arrive();
        });
    }
    // Zero until the first load succeeds, since the height is worked out on arrival.
    float GetHeightInPixels() const override { return _height; }
    void Destroy() override
    {
        _isDestroyed = true;
        CloseStrip();
    }

private:
    void Arrive()
    {
        // Destroy may have come between the request and this moment, and a destroyed banner must
        // not open a strip again.
        if (_isDestroyed) return;
        if (_ads._mode == SandboxMode::Offline || _ads._mode == SandboxMode::NoFill) {
            const bool offline = _ads._mode == SandboxMode::Offline;
            // A failed load returns before CloseStrip, so a strip from an earlier load stays up
            // with its height unchanged.
            OnBannerAdLoadFailed.Raise(
                AdError{offline ? NETWORK_ERROR : NO_FILL, offline ? "Network error." : "No fill."});
            return;
        }
        Layer* layer = _ads.FindLayer();
        if (layer == nullptr) return;
        // A repeated load replaces the strip; without this the old one would lose its handle and
        // stay on the layer.
        CloseStrip();
        _height = static_cast<float>(_size.height) * PixelsPerDp(_ads._screen.dpi);
        // Converts screen pixels to the layer's own units by the ratio of the two heights. A
        // banner of 150 pixels on a screen 2400 high, with a layer 1920 high, gets 1920 * 150 /
        // 2400 = 120. The max avoids a division by zero when the screen reports no height.
        const float designHeight = layer->Size().y * _height / static_cast<float>(std::max(1, _ads._screen.height));
        _strip = Strip::Open(*layer, "Banner", designHeight, "Test Ad: a sandbox banner").Handle();
        OnBannerAdLoaded.Raise();
    }
    // Works when no strip is open as well, so Destroy, the destructor and a new load can all call
    // it without checking.
    void CloseStrip()
    {
        if (Strip* strip = Strip::From(_strip)) strip->Close();
        _strip = {};
    }

    SandboxAds& _ads;
    AdSize _size;
    float _height = 0.0f;
    bool _isDestroyed = false;
    NodeHandle _strip;
};

// An interstitial is good for one showing: once shown or destroyed, CanShowAd stays false and a
// new one has to be loaded.
class SandboxAds::Interstitial final : public InterstitialAd, public std::enable_shared_from_this<Interstitial> {
public:
    explicit Interstitial(SandboxAds& ads) : InterstitialAd(ads._poster), _ads(ads) {}
    bool CanShowAd() const override { return !_isShown && !_isDestroyed; }
    void Destroy() override { _isDestroyed = true; }
    void Show() override
    {
        Layer* layer = _ads.FindLayer();
        // A refused showing leaves _isShown alone, so an ad turned down because another was on
        // screen can be shown later. FailShow takes effect here and not at loading, so the ad
        // loads normally and then fails.
        if (!CanShowAd() || _ads._isShowing || layer == nullptr || _ads._mode == SandboxMode::FailShow) {
            OnAdFullScreenContentFailed.Raise(AdError{NOT_READY, "The ad could not be shown."});
            return;
        }
        _isShown = true;
        _ads._isShowing = true;
        Screen& page = Screen::Open(*layer, "Interstitial", Backdrop::Opaque);
        page.Title("Test Ad").Text("An interstitial ad of the sandbox ad network.\nNo real ad is shown.");
        // The page has no Close button until the countdown ends. The callback finds the page again
        // through its handle, as the page may be gone by then.
        page.AddCountdown("You can close it in", INTERSTITIAL_SECONDS,
                          [weak = weak_from_this(), handle = page.Handle()] {
                              Screen* screen = Screen::From(handle);
                              if (screen == nullptr) return;
                              screen->AddButton("Close", [weak] {
                                  if (const auto ad = weak.lock()) {
                                      ad->_ads._isShowing = false;
                                      ad->OnAdFullScreenContentClosed.Raise();
                                  }
                              });
                          });
        OnAdFullScreenContentOpened.Raise();
        OnAdImpressionRecorded.Raise();
        OnAdPaid.Raise(AdValue{"USD", 0});
    }

private:
    SandboxAds& _ads;
    bool _isShown = false;
    bool _isDestroyed = false;
};

// Like the interstitial it can be shown once, but it runs as a video through PlayVideo, which sets
// and clears _isShowing for it.
class SandboxAds::Rewarded final : public RewardedAd, public std::enable_shared_from_this<Rewarded> {
public:
    explicit Rewarded(SandboxAds& ads) : RewardedAd(ads._poster), _ads(ads) {}
    bool CanShowAd() const override { return !_isShown && !_isDestroyed; }
    void Destroy() override { _isDestroyed = true; }
    Pending<Reward> Show() override
    {
        auto [pending, resolver] = Resolver<Reward>::Make(_ads._poster);
        // The same conditions as PlayVideo needs are checked first, because PlayVideo returns
        // without calling back when there is no layer. On failure the event tells the caller, and
        // the pending reward stays unresolved.
        if (!CanShowAd() || _ads._isShowing || _ads.FindLayer() == nullptr || _ads._mode == SandboxMode::FailShow) {
            OnAdFullScreenContentFailed.Raise(AdError{NOT_READY, "The ad could not be shown."});
            return pending;
        }
        _isShown = true;
        OnAdFullScreenContentOpened.Raise();
        OnAdImpressionRecorded.Raise();
        OnAdPaid.Raise(AdValue{"USD", 0});
        _ads.PlayVideo(
            "Rewarded video", VIDEO_SECONDS, false,
            [weak = weak_from_this(), resolver = std::move(resolver)](bool watched) {
                const auto ad = weak.lock();
                if (ad == nullptr) return;
                // The reward is resolved before the closed event is raised. Giving up raises the
                // closed event alone, so a caller must not wait for the reward to learn that the
                // ad has ended.
                if (watched) resolver.Resolve(Reward{"credits", 1.0});
                ad->OnAdFullScreenContentClosed.Raise();
            },
            nullptr);
        return pending;
    }

private:
    SandboxAds& _ads;
    bool _isShown = false;
    bool _isDestroyed = false;
};

class SandboxAds::Form final : public ConsentForm {
public:
    explicit Form(SandboxAds& ads) : _ads(ads) {}
    // Goes through OpenForm, which checks again that a form may be shown, as things can have
    // changed since it was loaded.
    Pending<FormResult> Show() override { return _ads.OpenForm(); }

private:
    SandboxAds& _ads;
};

SandboxAds::SandboxAds(const platform::Screen& screen, SandboxMode mode) : _screen(screen), _mode(mode) {}

void SandboxAds::UseStateFile(std::filesystem::path file)
{
    _stateFile = StateFile(std::move(file), MAX_STATE_BYTES);
    LoadState();
}

SandboxAds::~SandboxAds() = default;

// Has to come before the first request: without a runtime After drops its work and FindLayer finds
// no layer.
void SandboxAds::Attach(Runtime& runtime)
{
    _runtime = &runtime;
    _poster = runtime.Completions().GetPoster();
}

Layer* SandboxAds::FindLayer() const
{
    return _runtime != nullptr ? Layer::Find(*_runtime) : nullptr;
}

// Work given before a runtime is attached is dropped, not kept for later.
void SandboxAds::After(double seconds, std::function<void()> work)
{
    if (_runtime != nullptr) RunAfter(*_runtime, seconds, std::move(work));
}

// Consent.

void SandboxAds::LoadState()
{
    const auto text = _stateFile.Load();
    if (!text) return;
    // Lines that match neither form, such as the comment SaveState writes, are skipped. If several
    // match, the last one wins; if none does, _answer stays as it was.
    for (const std::string_view line : TextLines(*text)) {
        if (line == "consent=yes") _answer = true;
        if (line == "consent=no") _answer = false;
    }
}

void SandboxAds::SaveState()
{
    // No answer yet is different from a refusal, so nothing is written until the player has
    // chosen.
    if (!_answer) return;
    _stateFile.Save(std::string("# The sandbox ad network's consent answer.\nconsent=") + (*_answer ? "yes" : "no") +
                    "\n");
}

Pending<FormResult> SandboxAds::Update(const ConsentRequestParameters& parameters)
{
    auto [pending, resolver] = Resolver<FormResult>::Make(_poster);
    // The region comes from the debug setting alone and is read now, as the parameters may be gone
    // when the answer arrives.
    const bool eea = parameters.consentDebugSettings.debugGeography == DebugGeography::EEA;
    After(ANSWER_SECONDS, [this, resolver = std::move(resolver), eea] {
        // A failed update leaves _isEea and _isUpdated alone, so the result of an earlier
        // successful one still holds.
        if (_mode == SandboxMode::Offline) {
            resolver.Resolve(FormError{NETWORK_ERROR, "Error making request: the network is unavailable."});
            return;
        }
        _isEea = eea;
        _isUpdated = true;
        // An empty result means there was no error.
        resolver.Resolve(std::nullopt);
    });
    return pending;
}

bool SandboxAds::IsConsentFormAvailable() const
{
    return _isUpdated && _isEea;
}

// Obtained means that the player has answered, not that they agreed: after "Do not consent" the
// status is Obtained while HasConsentForAds is false.
ConsentStatus SandboxAds::GetConsentStatus() const
{
    if (!_isUpdated) return ConsentStatus::Unknown;
    if (!_isEea) return ConsentStatus::NotRequired;
    return _answer ? ConsentStatus::Obtained : ConsentStatus::Required;
}

PrivacyOptionsRequirementStatus SandboxAds::GetPrivacyOptionsRequirementStatus() const
{
    if (!_isUpdated) return PrivacyOptionsRequirementStatus::Unknown;
    return _isEea ? PrivacyOptionsRequirementStatus::Required : PrivacyOptionsRequirementStatus::NotRequired;
}

// Doesn't depend on Update, so an answer read from the state file counts from the start. No answer
// counts as no consent.
bool SandboxAds::HasConsentForAds() const
{
    return _answer.value_or(false);
}

Pending<ConsentFormLoad> SandboxAds::LoadConsentForm()
{
    auto [pending, resolver] = Resolver<ConsentFormLoad>::Make(_poster);
    After(ANSWER_SECONDS, [this, resolver = std::move(resolver)] {
        // Availability is checked when the answer is due, so an Update that finishes during the
        // wait still counts.
        if (_mode == SandboxMode::Offline || !IsConsentFormAvailable()) {
            resolver.Resolve(ConsentFormLoad{nullptr, FormError{NETWORK_ERROR, "No consent form is available."}});
        } else {
            resolver.Resolve(ConsentFormLoad{std::make_shared<Form>(*this), std::nullopt});
        }
    });
    return pending;
}

Pending<FormResult> SandboxAds::ShowPrivacyOptionsForm()
{
    return OpenForm();
}

// Shared by a loaded form and the privacy options. A form that can't be shown resolves at once
// with an error, so the caller gets its answer the same way in both cases.
Pending<FormResult> SandboxAds::OpenForm()
{
    auto [pending, resolver] = Resolver<FormResult>::Make(_poster);
    if (FindLayer() == nullptr || !IsConsentFormAvailable()) {
        resolver.Resolve(FormError{NETWORK_ERROR, "The form could not be shown."});
    } else {
        OpenConsentScreen(resolver);
    }
    return pending;
}

// Each button carries a copy of the resolver, so whichever path the player takes ends in Answer
// and resolves the one pending result. "Manage options" answers nothing yet and passes the
// resolver on, with both choices off whatever was answered before.
void SandboxAds::OpenConsentScreen(const Resolver<FormResult>& resolver)
{
    Layer* layer = FindLayer();
    if (layer == nullptr) return;
    Screen& form = Screen::Open(*layer, "Consent");
    form.Title("Zarnavo asks for your consent")
        .Text(
            "Zarnavo and its ad partners would like to use data about you and your device to show you "
            "personalised ads and to measure how ads perform.\nYou can change your choice at any time "
            "under Settings, Privacy Options.");
    form.AddButton("Consent", [this, resolver] { Answer(resolver, true); });
    form.AddButton("Do not consent", [this, resolver] { Answer(resolver, false); });
    form.AddButton("Manage options", [this, resolver] { OpenOptionsScreen(resolver, false, false); });
}

// The choices live in the arguments, not in the object. A switch opens the page again with its own
// value flipped and the other unchanged, which also redraws the ": on" and ": off" labels.
void SandboxAds::OpenOptionsScreen(const Resolver<FormResult>& resolver, bool personalised, bool measurement)
{
    Layer* layer = FindLayer();
    if (layer == nullptr) return;
    Screen& options = Screen::Open(*layer, "Consent Options");
    options.Title("Manage your choices").Text("Choose what Zarnavo's ad partners may do with your data.");
    const auto onOff = [](bool on) { return std::string(on ? ": on" : ": off"); };
    options.AddButton(
        "Personalised ads",
        [this, resolver, personalised, measurement] { OpenOptionsScreen(resolver, !personalised, measurement); },
        "Personalised ads" + onOff(personalised));
    options.AddButton(
        "Ad measurement",
        [this, resolver, personalised, measurement] { OpenOptionsScreen(resolver, personalised, !measurement); },
        "Ad measurement" + onOff(measurement));
    // The personalised choice becomes the consent answer; the measurement choice isn't passed on.
    options.AddButton("Confirm", [this, resolver, personalised] { Answer(resolver, personalised); });
}

void SandboxAds::Answer(const Resolver<FormResult>& resolver, bool consent)
{
    // The answer is stored and saved before the result is resolved, so a caller that then asks for
    // the status sees the new one.
    _answer = consent;
    SaveState();
    resolver.Resolve(std::nullopt);
}

// Mobile ads.

void SandboxAds::SetRaiseAdEventsOnMainThread(bool on)
{
    static_cast<void>(on);
}

void SandboxAds::SetRequestConfiguration(const RequestConfiguration& configuration)
{
    static_cast<void>(configuration);
}

// Being offline isn't an error here: the result still resolves, with both adapters marked
// NotReady.
Pending<AdapterStatusMap> SandboxAds::Initialize()
{
    auto [pending, resolver] = Resolver<AdapterStatusMap>::Make(_poster);
    After(ANSWER_SECONDS, [this, resolver = std::move(resolver)] {
        const AdapterState state = _mode == SandboxMode::Offline ? AdapterState::NotReady : AdapterState::Ready;
        resolver.Resolve(AdapterStatusMap{{"SandboxAds", state, "the sandbox network"},
                                          {"SandboxVideoAdapter", state, "the sandbox video network"}});
    });
    return pending;
}

AdSize SandboxAds::GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(int width) const
{
    return PortraitAdaptiveBannerSize(_screen, width);
}

std::shared_ptr<BannerView> SandboxAds::CreateBanner(std::string_view adUnitId, AdSize size, AdPosition position)
{
    static_cast<void>(adUnitId);
    static_cast<void>(position);
    // The banner must come from make_shared for its weak_from_this to work. The unit id and the
    // position don't affect the strip.
    return std::make_shared<Banner>(*this, size);
}

// `Ad` is the interface the caller gets and `Made` the sandbox class behind it. The result carries
// either an ad or an error, and FailShow loads normally, since it acts when the ad is shown.
template <class Ad, class Made>
Pending<AdLoad<Ad>> SandboxAds::LoadFullScreen()
{
    auto [pending, resolver] = Resolver<AdLoad<Ad>>::Make(_poster);
    After(LOAD_SECONDS, [this, resolver = std::move(resolver)] {
        if (_mode == SandboxMode::Offline) {
            resolver.Resolve({nullptr, AdError{NETWORK_ERROR, "Network error."}});
        } else if (_mode == SandboxMode::NoFill) {
            resolver.Resolve({nullptr, AdError{NO_FILL, "No fill."}});
        } else {
            resolver.Resolve({std::make_shared<Made>(*this), std::nullopt});
        }
    });
    return pending;
}

Pending<AdLoad<InterstitialAd>> SandboxAds::LoadInterstitial(std::string_view adUnitId, const AdRequest& request)
{
    static_cast<void>(adUnitId);
    static_cast<void>(request);
    return LoadFullScreen<InterstitialAd, Interstitial>();
}

Pending<AdLoad<RewardedAd>> SandboxAds::LoadRewarded(std::string_view adUnitId, const AdRequest& request)
{
    static_cast<void>(adUnitId);
    static_cast<void>(request);
    return LoadFullScreen<RewardedAd, Rewarded>();
}

void SandboxAds::SetVideoNetworkConsentMetaData(std::string_view key, bool value)
{
    static_cast<void>(key);
    static_cast<void>(value);
}

// Opens the page and reports its end through `onEnd` or `onSkip`. The caller must make sure a
// layer exists, since without one neither is called. A skippable video has a Skip button; any
// other has a Close button that asks first.
void SandboxAds::PlayVideo(std::string_view title, int seconds, bool skippable, std::function<void(bool)> onEnd,
                           std::function<void()> onSkip)
{
    Layer* layer = FindLayer();
    if (layer == nullptr) return;
    _isShowing = true;
    const double end = _runtime->RunningTime() + seconds;
    Screen& video = Screen::Open(*layer, "Video", Backdrop::Opaque);
    video.Title("Test Ad").Text(std::string(title) + " of the sandbox ad network.\nNo real ad is shown.");
    video.AddPlayback(static_cast<float>(seconds));
    // Shared by the countdown and the buttons of this page, so that whichever comes first ends the
    // video and the others do nothing. Without it a reward could be reported twice.
    auto finished = std::make_shared<bool>(false);
    const auto finish = [this, onEnd, finished](bool watched) {
        if (*finished) return;
        *finished = true;
        _isShowing = false;
        onEnd(watched);
    };
    video.AddCountdown(skippable ? "Ends in" : "Reward in", seconds, [finish, handle = video.Handle()] {
        // Watched to the end: the page closes by itself.
        if (Screen* screen = Screen::From(handle)) screen->Close();
        finish(true);
    });
    if (skippable) {
        video.AddButton("Skip", [this, onSkip, finished] {
            if (*finished) return;
            *finished = true;
            _isShowing = false;
            if (onSkip) onSkip();
        });
        return;
    }
    video.AddButton("Close", [this, title = std::string(title), end, finish, onEnd, finished, layer] {
        if (*finished) return;
        // Closed early: ask before giving up the reward; keeping on watching goes on from there.
        const int left = std::max(1, static_cast<int>(end - _runtime->RunningTime() + 0.999));
        Screen& ask = Screen::Open(*layer, "Give Up");
        ask.Title("Give up the reward?").Text("Close the video now and you get no reward.");
        // Marks this round as finished before starting the next, so its countdown can't report an
        // end. The new PlayVideo makes its own flag and runs for the time left when Close was
        // pressed, so the pause for the question costs nothing.
        ask.AddButton("Keep watching", [this, title, left, onEnd, finished] {
            *finished = true;
            PlayVideo(title, left, false, onEnd, nullptr);
        });
        ask.AddButton("Give up", [finish] { finish(false); });
    });
}

// Video ads.

void SandboxAds::Initialize(std::string_view gameId, bool testMode, Node& owner,
                            VideoAdsInitializationListener& listener)
{
    static_cast<void>(gameId);
    static_cast<void>(testMode);
    // The listener is held by reference, so the owner's handle stands guard for it: the listener
    // must live at least as long as the owner node. If the owner is gone, _videoInitialized isn't
    // touched either.
    After(ANSWER_SECONDS, [this, handle = owner.Handle(), &listener] {
        if (!handle.IsAlive()) return;
        if (_mode == SandboxMode::Offline) {
            _videoInitialized = false;
            listener.OnInitializationFailed(NETWORK_ERROR, "The sandbox video network cannot be reached.");
        } else {
            _videoInitialized = true;
            listener.OnInitializationComplete();
        }
    });
}

void SandboxAds::Load(std::string_view placementId, Node& owner, VideoAdsLoadListener& listener)
{
    // The placement is copied into a string because the caller's view may not last until the load
    // arrives.
    After(LOAD_SECONDS, [this, handle = owner.Handle(), &listener, placement = std::string(placementId)] {
        if (!handle.IsAlive()) return;
        if (!_videoInitialized) {
            listener.OnAdFailedToLoad(placement, NOT_INITIALIZED, "The SDK is not initialized.");
        } else if (_mode == SandboxMode::Offline || _mode == SandboxMode::NoFill) {
            listener.OnAdFailedToLoad(placement, NO_FILL, "No fill.");
        } else {
            // A placement loaded twice is listed once, so it still gives a single showing; the
            // listener hears of both loads.
            if (std::find(_videoLoaded.begin(), _videoLoaded.end(), placement) == _videoLoaded.end()) {
                _videoLoaded.push_back(placement);
            }
            listener.OnAdLoaded(placement);
        }
    });
}

void SandboxAds::Show(std::string_view placementId, Node& owner, VideoAdsShowListener& listener)
{
    const std::string placement(placementId);
    const auto loaded = std::find(_videoLoaded.begin(), _videoLoaded.end(), placement);
    const bool ready = _videoInitialized && loaded != _videoLoaded.end() && !_isShowing && FindLayer() != nullptr &&
                       _mode != SandboxMode::FailShow;
    // The failure is sent through After, so the listener isn't called from inside Show. The
    // placement stays in the list and can be tried again without another load.
    if (!ready) {
        After(0.0, [handle = owner.Handle(), &listener, placement] {
            if (handle.IsAlive()) listener.OnShowFailure(placement, NOT_READY, "The placement is not ready.");
        });
        return;
    }
    // A showing uses up the placement, which must be loaded again before the next one. The
    // iterator is still valid because nothing has changed the list since the search.
    _videoLoaded.erase(loaded);
    // Posts the outcome instead of calling the listener from within the page's button or
    // countdown, and checks the owner only when the post is delivered.
    const auto report = [handle = owner.Handle(), &listener, placement, poster = _poster](ShowCompletionState state) {
        poster.Post([handle, &listener, placement, state] {
            if (handle.IsAlive()) listener.OnShowComplete(placement, state);
        });
    };
    After(0.0, [handle = owner.Handle(), &listener, placement] {
        if (handle.IsAlive()) listener.OnShowStart(placement);
    });
    PlayVideo(
        "A video", VIDEO_SECONDS, true,
        [report](bool watched) { report(watched ? ShowCompletionState::Completed : ShowCompletionState::Skipped); },
        [report] { report(ShowCompletionState::Skipped); });
}

}  // namespace zarnavo::platform::standin
