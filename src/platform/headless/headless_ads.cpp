/*
 * Plays the mobile-ads, consent and video-ad SDKs for a script, without any network. Requests from
 * the game are written to `_calls` as lines of JSON; an answer usually uses the outcome the script
 * had set when the request was made, and goes through `_gate` and then the poster's queue to the
 * game. The script's verbs, listed in VERBS, either set those outcomes beforehand or act on the ad
 * that `_showing` or `_videoShowing` holds. A video placement needs a finished initialisation,
 * then a finished load, before it can be shown.
 */
#include "platform/headless/headless_ads.h"

#include "platform/banner_size.h"
#include "platform/json.h"
#include "platform/node.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <utility>

namespace zarnavo::platform::headless {

namespace {

// The mobile-ads network's error code for a request that found no ad to serve.
constexpr int NO_FILL = 3;
// The video-ad network's codes for a placement used before the SDK is ready, and for one that has
// not loaded.
constexpr int NOT_INITIALIZED = 1;
constexpr int NOT_READY = 2;
// The consent SDK's code for a form asked for where none is available.
constexpr int NO_FORM = 2;

// A minus sign is accepted; a plus sign, blanks, trailing text and numbers beyond an int are not:
// "12" and "-3" pass, "3px" and "99999999999" do not.
bool IsWholeNumber(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// Drops the error, so text without a readable int gives 0; callers rely on IsWholeNumber having
// passed the text first.
int ToInt(const std::string& text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// ok, or error N.
bool IsResult(std::span<const std::string> args)
{
    if (args.size() == 1) return args[0] == "ok";
    return args.size() == 2 && args[0] == "error" && IsWholeNumber(args[1]);
}

// ok, no-fill, or error N.
bool IsFill(std::span<const std::string> args)
{
    return IsResult(args) || (args.size() == 1 && args[0] == "no-fill");
}

// The player's choice in the form, or an error code in place of the form.
bool IsFormAnswer(std::span<const std::string> args)
{
    if (args.size() == 1) return args[0] == "consent" || args[0] == "refuse";
    return args.size() == 2 && args[0] == "error" && IsWholeNumber(args[1]);
}

// OnConsentForm compares with the first word, so the order of the two matters.
constexpr std::array<std::string_view, 2> AVAILABILITY{"available", "unavailable"};

// Used both ways: the consent-status verb turns a word into a status, and Dump turns the status
// back into its word.
constexpr WordMap<ConsentStatus, 4> CONSENT_WORDS{{
    {ConsentStatus::Unknown, "unknown"},
    {ConsentStatus::NotRequired, "not-required"},
    {ConsentStatus::Required, "required"},
    {ConsentStatus::Obtained, "obtained"},
}};

constexpr WordMap<PrivacyOptionsRequirementStatus, 3> PRIVACY_OPTIONS_WORDS{{
    {PrivacyOptionsRequirementStatus::Unknown, "unknown"},
    {PrivacyOptionsRequirementStatus::NotRequired, "not-required"},
    {PrivacyOptionsRequirementStatus::Required, "required"},
}};

constexpr WordMap<ShowCompletionState, 3> COMPLETION_WORDS{{
    {ShowCompletionState::Completed, "completed"},
    {ShowCompletionState::Skipped, "skipped"},
    {ShowCompletionState::Unknown, "unknown"},
}};

// The last colon splits the state from the name, so a name may hold colons itself: "a:b:ready" is
// the adapter "a:b". A word with an empty name, such as ":ready", is refused, and so is "none"
// beside other words, as it has no colon.
bool IsAdapterList(std::span<const std::string> args)
{
    if (args.size() == 1 && args[0] == "none") return true;
    return std::all_of(args.begin(), args.end(), [](const std::string& word) {
        const auto colon = word.rfind(':');
        if (colon == std::string::npos || colon == 0) return false;
        const std::string_view state = std::string_view(word).substr(colon + 1);
        return state == "ready" || state == "not-ready";
    });
}

// One word is auto or a height, two are a failure with its code. "-1" is refused as a height but
// allowed as a code.
bool IsBannerAnswer(std::span<const std::string> args)
{
    if (args.size() == 1 && args[0] == "auto") return true;
    // 0 is a banner that loads with no height at all, as an SDK may report one.
    if (args.size() == 1) return IsWholeNumber(args[0]) && ToInt(args[0]) >= 0;
    return args.size() == 2 && args[0] == "fail" && IsWholeNumber(args[1]);
}

// Reads args[1] unchecked because the verb takes exactly two words. The value has to fit an int,
// so the wider std::stoll in OnPaid cannot throw on it; the currency code is taken as it is.
bool IsPaid(std::span<const std::string> args)
{
    return IsWholeNumber(args[1]);
}

const char* GeographyName(DebugGeography geography)
{
    switch (geography) {
    case DebugGeography::Disabled: return "disabled";
    case DebugGeography::EEA: return "EEA";
    case DebugGeography::NotEEA: return "not-EEA";
    }
    // Reached only by a value outside the cases above.
    return "disabled";
}

std::string JsonList(const std::vector<std::string>& texts)
{
    std::string list = "[";
    for (const auto& text : texts) {
        // The list holds just its opening bracket before the first text, so commas start with the
        // second.
        if (list.size() > 1) list += ',';
        list += JsonString(text);
    }
    return list + "]";
}

// `more` is pasted in as finished JSON members without a leading comma. `sdk` and `call` are not
// escaped, so they must be plain words: Call("consent", "form-load") gives
// {"sdk":"consent","call":"form-load"}.
std::string Call(std::string_view sdk, std::string_view call, std::string_view more = {})
{
    std::string line = "{\"sdk\":\"" + std::string(sdk) + "\",\"call\":\"" + std::string(call) + "\"";
    if (!more.empty()) line += "," + std::string(more);
    return line + "}";
}

}  // namespace

// The game owns the banner and the fake lists it only weakly. The banner holds a plain reference
// to the fake, which must outlive it.
class HeadlessAds::Banner final : public BannerView, public std::enable_shared_from_this<Banner> {
public:
    Banner(HeadlessAds& ads, AdSize size) : BannerView(ads._poster), _ads(ads), _size(size) {}

    void LoadAd(const AdRequest& request) override
    {
        static_cast<void>(request);
        if (_isDestroyed) return;
        _ads.Record(Call("mobile-ads", "banner-load"));
        const Outcome outcome = _ads._bannerOutcome;
        // Settled when the load is asked for: the script's height in pixels if it set one, else
        // the height of the size in dp times the pixels per dp. A size 50 dp high at 2 pixels per
        // dp gives 100.
        const float height =
            _ads._bannerHeight.value_or(static_cast<float>(_size.height) * PixelsPerDp(_ads._screen.dpi));
        // A weak pointer, so that a waiting answer does not keep the banner alive; one dropped or
        // destroyed in the meantime hears nothing.
        _ads._gate.Answer([weak = weak_from_this(), outcome, height] {
            const auto banner = weak.lock();
            if (banner == nullptr || banner->_isDestroyed) return;
            if (outcome.ok) {
                // Set before the event is raised, so that a handler asking for the height gets the
                // loaded one.
                banner->_height = height;
                banner->OnBannerAdLoaded.Raise();
            } else {
                banner->OnBannerAdLoadFailed.Raise(AdError{outcome.code, "Banner failed to load."});
            }
        });
    }
    // 0 until a load succeeds; a later load that fails leaves the earlier height.
    float GetHeightInPixels() const override { return _height; }
    void Destroy() override
    {
        if (_isDestroyed) return;
        _isDestroyed = true;
        _ads.Record(Call("mobile-ads", "banner-destroy"));
    }
    bool IsDestroyed() const { return _isDestroyed; }

private:
    HeadlessAds& _ads;
    AdSize _size;
    float _height = 0.0f;
    bool _isDestroyed = false;
};

// What both kinds of full-screen ad do on the fake: shown once, then on screen until the script
// closes it.
class HeadlessAds::FullScreen {
public:
    virtual ~FullScreen() = default;
    // The side of the ad that carries its events, so that BeginShow and the script's verbs can
    // raise them without knowing the kind.
    virtual FullScreenAd& Ad() = 0;
    virtual std::string_view Kind() const = 0;

    // Set once BeginShow accepts the ad and not reset, even if the show then fails: each loaded ad
    // gets one try.
    bool isShown = false;
    bool isDestroyed = false;
};

// Show hands the fake a share in the ad through shared_from_this, which works only on an object a
// shared_ptr already owns; LoadFullScreen makes it with make_shared for that reason.
class HeadlessAds::Interstitial final : public InterstitialAd,
                                        public FullScreen,
                                        public std::enable_shared_from_this<Interstitial> {
public:
    explicit Interstitial(HeadlessAds& ads) : InterstitialAd(ads._poster), _ads(ads) {}
    bool CanShowAd() const override { return !isShown && !isDestroyed; }
    void Destroy() override
    {
        if (isDestroyed) return;
        isDestroyed = true;
        _ads.Record(Call("mobile-ads", "interstitial-destroy"));
    }
    void Show() override
    {
        _ads.Record(Call("mobile-ads", "interstitial-show"));
        _ads.BeginShow(shared_from_this());
    }
    FullScreenAd& Ad() override { return *this; }
    std::string_view Kind() const override { return "interstitial"; }

private:
    HeadlessAds& _ads;
};

// Like the interstitial, but its Show also returns a pending reward. The script's earn verb
// resolves it; closing the ad does not, so a script can play a player who leaves early.
class HeadlessAds::Rewarded final : public RewardedAd,
                                    public FullScreen,
                                    public std::enable_shared_from_this<Rewarded> {
public:
    explicit Rewarded(HeadlessAds& ads) : RewardedAd(ads._poster), _ads(ads) {}
    bool CanShowAd() const override { return !isShown && !isDestroyed; }
    void Destroy() override
    {
        if (isDestroyed) return;
        isDestroyed = true;
        _ads.Record(Call("mobile-ads", "rewarded-destroy"));
    }
    Pending<Reward> Show() override
    {
        _ads.Record(Call("mobile-ads", "rewarded-show"));
        auto [pending, resolver] = Resolver<Reward>::Make(_ads._poster);
        // Kept in the ad before the show begins, so that the resolver is in place by the time
        // OnEarn can find the ad in `_showing`.
        reward = std::move(resolver);
        _ads.BeginShow(shared_from_this());
        return pending;
    }
    FullScreenAd& Ad() override { return *this; }
    std::string_view Kind() const override { return "rewarded"; }

    Resolver<Reward> reward;

private:
    HeadlessAds& _ads;
};

// Keeps no answer of its own: ShowForm reads the script's setting at each Show, so a form-show
// verb given after the form was loaded still counts.
class HeadlessAds::Form final : public ConsentForm {
public:
    explicit Form(HeadlessAds& ads) : _ads(ads) {}
    Pending<FormResult> Show() override
    {
        _ads.Record(Call("consent", "form-show"));
        return _ads.ShowForm();
    }

private:
    HeadlessAds& _ads;
};

// What OnComplete needs to report the end of a video. The listener is a bare pointer, used only
// after `owner` is found alive.
struct HeadlessAds::VideoShow {
    std::string placementId;
    NodeHandle owner;
    VideoAdsShowListener* listener = nullptr;
};

HeadlessAds::HeadlessAds(CompletionQueue::Poster poster, const Screen& screen)
    : _poster(std::move(poster)), _screen(screen)
{}

// Defined here, where VideoShow is complete, as the unique_ptr holding one needs the full type to
// delete it.
HeadlessAds::~HeadlessAds() = default;

void HeadlessAds::Record(std::string call)
{
    _calls.push_back(std::move(call));
}

// Answers a listener in two hops: the gate lets the answer go, then the queue carries it to the
// game. The owner is checked when the posted call finally runs, because its node may go while the
// answer waits, and the listener captured in `call` may go with it.
void HeadlessAds::CallBack(Node& owner, std::function<void()> call)
{
    _gate.Answer([poster = _poster, owner = owner.Handle(), call = std::move(call)] {
        poster.Post([owner, call] {
            if (owner.IsAlive()) call();
        });
    });
}

// Mobile ads.

void HeadlessAds::SetRaiseAdEventsOnMainThread(bool on)
{
    // Only recorded: the events of this fake go through the poster whatever is asked here.
    Record(Call("mobile-ads", "main-thread-events", std::string("\"on\":") + (on ? "true" : "false")));
}

void HeadlessAds::SetRequestConfiguration(const RequestConfiguration& configuration)
{
    Record(Call("mobile-ads", "request-configuration",
                std::string("\"sameAppKey\":") + (configuration.sameAppKeyEnabled ? "true" : "false") +
                    ",\"testDeviceIds\":" + JsonList(configuration.testDeviceIds)));
}

Pending<AdapterStatusMap> HeadlessAds::Initialize()
{
    Record(Call("mobile-ads", "initialize"));
    auto [pending, resolver] = Resolver<AdapterStatusMap>::Make(_poster);
    // The adapters are copied at the call, so an adapters verb run while this answer waits changes
    // only later initialisations.
    _gate.Answer([resolver = std::move(resolver), adapters = _adapters] { resolver.Resolve(adapters); });
    return pending;
}

AdSize HeadlessAds::GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(int width) const
{
    return PortraitAdaptiveBannerSize(_screen, width);
}

std::shared_ptr<BannerView> HeadlessAds::CreateBanner(std::string_view adUnitId, AdSize size, AdPosition position)
{
    Record(Call("mobile-ads", "banner-create",
                "\"unit\":" + JsonString(adUnitId) + ",\"width\":" + std::to_string(size.width) +
                    ",\"height\":" + std::to_string(size.height) + ",\"position\":\"" +
                    (position == AdPosition::Bottom ? "bottom" : "top") + "\""));
    auto banner = std::make_shared<Banner>(*this, size);
    // Forgets the banners the game has let go, so the list does not grow with every banner ever
    // made.
    std::erase_if(_banners, [](const std::weak_ptr<Banner>& weak) { return weak.expired(); });
    _banners.push_back(banner);
    return banner;
}

// Serves both kinds of full-screen ad: `Ad` is the interface the game receives, `Made` the fake's
// class behind it. The ad is created only when the answer runs, so a failed load makes none. The
// code alone picks the message: "error 3" from a script reads exactly like "no-fill".
template <class Ad, class Made>
Pending<AdLoad<Ad>> HeadlessAds::LoadFullScreen(std::string_view call, std::string_view adUnitId,
                                                const Outcome& outcome)
{
    Record(Call("mobile-ads", call, "\"unit\":" + JsonString(adUnitId)));
    auto [pending, resolver] = Resolver<AdLoad<Ad>>::Make(_poster);
    _gate.Answer([this, resolver = std::move(resolver), outcome] {
        if (outcome.ok) {
            resolver.Resolve(AdLoad<Ad>{std::make_shared<Made>(*this), std::nullopt});
        } else if (outcome.code == NO_FILL) {
            resolver.Resolve(AdLoad<Ad>{nullptr, AdError{NO_FILL, "No fill."}});
        } else {
            resolver.Resolve(AdLoad<Ad>{nullptr, AdError{outcome.code, "The ad failed to load."}});
        }
    });
    return pending;
}

Pending<AdLoad<InterstitialAd>> HeadlessAds::LoadInterstitial(std::string_view adUnitId, const AdRequest& request)
{
    static_cast<void>(request);
    return LoadFullScreen<InterstitialAd, Interstitial>("interstitial-load", adUnitId, _interstitialOutcome);
}

Pending<AdLoad<RewardedAd>> HeadlessAds::LoadRewarded(std::string_view adUnitId, const AdRequest& request)
{
    static_cast<void>(request);
    return LoadFullScreen<RewardedAd, Rewarded>("rewarded-load", adUnitId, _rewardedOutcome);
}

// An ad already used or destroyed, or any ad while `_showing` holds one, is refused with the
// failure event directly, past the gate and whatever ad-show was set to. Otherwise the gated
// answer either raises the script's error or puts the ad on screen.
void HeadlessAds::BeginShow(std::shared_ptr<FullScreen> ad)
{
    FullScreenAd& events = ad->Ad();
    if (ad->isShown || ad->isDestroyed || _showing != nullptr) {
        events.OnAdFullScreenContentFailed.Raise(AdError{4, "The ad cannot be shown now."});
        return;
    }
    // Marked now and not in the answer, so that CanShowAd turns false and a second Show of this ad
    // is refused even while the answer waits.
    ad->isShown = true;
    const Outcome outcome = _fullScreenShowOutcome;
    _gate.Answer([this, ad = std::move(ad), outcome] {
        FullScreenAd& shown = ad->Ad();
        if (!outcome.ok) {
            shown.OnAdFullScreenContentFailed.Raise(AdError{outcome.code, "The ad failed to show."});
            return;
        }
        // Shares ownership until the close verb, so the ad stays valid for the script's verbs even
        // if the game drops its own pointer.
        _showing = ad;
        shown.OnAdFullScreenContentOpened.Raise();
        shown.OnAdImpressionRecorded.Raise();
    });
}

void HeadlessAds::SetVideoNetworkConsentMetaData(std::string_view key, bool value)
{
    Record(Call("mobile-ads", "video-network-consent",
                "\"key\":" + JsonString(key) + ",\"value\":" + (value ? "true" : "false")));
}

// Consent.

Pending<FormResult> HeadlessAds::Update(const ConsentRequestParameters& parameters)
{
    Record(Call("consent", "update",
                std::string("\"underAgeOfConsent\":") + (parameters.tagForUnderAgeOfConsent ? "true" : "false") +
                    ",\"debugGeography\":\"" + GeographyName(parameters.consentDebugSettings.debugGeography) +
                    "\",\"testDeviceHashedIds\":" + JsonList(parameters.consentDebugSettings.testDeviceHashedIds)));
    auto [pending, resolver] = Resolver<FormResult>::Make(_poster);
    const Outcome outcome = _updateOutcome;
    _gate.Answer([resolver = std::move(resolver), outcome] {
        if (outcome.ok) {
            // FormResult is an optional error, so an empty one means success. `_status` is not
            // touched: the script sets it with consent-status.
            resolver.Resolve(std::nullopt);
        } else {
            resolver.Resolve(FormError{outcome.code, "Consent information could not be updated."});
        }
    });
    return pending;
}

Pending<ConsentFormLoad> HeadlessAds::LoadConsentForm()
{
    Record(Call("consent", "form-load"));
    auto [pending, resolver] = Resolver<ConsentFormLoad>::Make(_poster);
    Outcome outcome = _formLoadOutcome;
    // An error the script asked for keeps its own code; only a load that would have succeeded
    // turns into NO_FORM when no form is available.
    if (outcome.ok && !_formAvailable) outcome = {false, NO_FORM};
    _gate.Answer([this, resolver = std::move(resolver), outcome] {
        if (outcome.ok) {
            resolver.Resolve(ConsentFormLoad{std::make_shared<Form>(*this), std::nullopt});
        } else {
            resolver.Resolve(ConsentFormLoad{nullptr, FormError{outcome.code, "The form could not be loaded."}});
        }
    });
    return pending;
}

Pending<FormResult> HeadlessAds::ShowPrivacyOptionsForm()
{
    Record(Call("consent", "privacy-options-show"));
    return ShowForm();
}

// Shared by the loaded form and the privacy options, which record their own calls first. The
// outcome and the choice are taken at the call, while the consent state changes only when the
// answer runs.
Pending<FormResult> HeadlessAds::ShowForm()
{
    auto [pending, resolver] = Resolver<FormResult>::Make(_poster);
    const Outcome outcome = _formShowOutcome;
    const bool choice = _formChoice;
    _gate.Answer([this, resolver = std::move(resolver), outcome, choice] {
        if (!outcome.ok) {
            resolver.Resolve(FormError{outcome.code, "The form could not be shown."});
            return;
        }
        // Obtained for a refusal too: the status tells that the player answered, `_hasConsent`
        // what the answer was. Both are set before the resolver, so the game finds them up to date
        // when it hears.
        _status = ConsentStatus::Obtained;
        _hasConsent = choice;
        resolver.Resolve(std::nullopt);
    });
    return pending;
}

// Video ads.

void HeadlessAds::Initialize(std::string_view gameId, bool testMode, Node& owner,
                             VideoAdsInitializationListener& listener)
{
    Record(Call("video", "initialize",
                "\"gameId\":" + JsonString(gameId) + ",\"testMode\":" + (testMode ? "true" : "false")));
    const Outcome outcome = _videoInitOutcome;
    // The flag changes inside the callback, not at the call. Until then loads and shows still
    // count as not initialised, and if the owner is gone by that time the flag stays as it was.
    CallBack(owner, [this, &listener, outcome] {
        _videoInitialized = outcome.ok;
        if (outcome.ok) {
            listener.OnInitializationComplete();
        } else {
            listener.OnInitializationFailed(outcome.code, "The video-ad SDK could not start.");
        }
    });
}

void HeadlessAds::Load(std::string_view placementId, Node& owner, VideoAdsLoadListener& listener)
{
    Record(Call("video", "load", "\"placement\":" + JsonString(placementId)));
    Outcome outcome = _videoLoadOutcome;
    // Takes precedence over the script's outcome and is judged at the call: a load made while the
    // initialisation is still waiting fails, even if its own answer comes after.
    if (!_videoInitialized) outcome = {false, NOT_INITIALIZED};
    // The placement is copied into a string because the caller's view may not last until the
    // answer.
    CallBack(owner, [this, &listener, outcome, placement = std::string(placementId)] {
        if (outcome.ok) {
            // A placement loaded again is still one video to show.
            if (std::find(_videoLoaded.begin(), _videoLoaded.end(), placement) == _videoLoaded.end())
                _videoLoaded.push_back(placement);
            listener.OnAdLoaded(placement);
        } else {
            listener.OnAdFailedToLoad(placement, outcome.code, "The placement failed to load.");
        }
    });
}

void HeadlessAds::Show(std::string_view placementId, Node& owner, VideoAdsShowListener& listener)
{
    Record(Call("video", "show", "\"placement\":" + JsonString(placementId)));
    const std::string placement(placementId);
    Outcome outcome = _videoShowOutcome;
    const auto loaded = std::find(_videoLoaded.begin(), _videoLoaded.end(), placement);
    // The refusals of the SDK come before the script's outcome. With video-show set to "error 5",
    // a placement never loaded fails with 2, while a loaded one fails with 5 and stays loaded for
    // another try.
    if (!_videoInitialized) {
        outcome = {false, NOT_INITIALIZED};
    } else if (loaded == _videoLoaded.end() || _videoShowing != nullptr) {
        outcome = {false, NOT_READY};
    } else if (outcome.ok) {
        // A placement plays once per load.
        _videoLoaded.erase(loaded);
    }
    // The handle is captured again, besides the one CallBack checks, because the video ends in a
    // later verb that must check the owner anew.
    CallBack(owner, [this, &listener, outcome, placement, handle = owner.Handle()] {
        if (!outcome.ok) {
            listener.OnShowFailure(placement, outcome.code, "The placement failed to show.");
            return;
        }
        _videoShowing = std::make_unique<VideoShow>(VideoShow{placement, handle, &listener});
        listener.OnShowStart(placement);
    });
}

// The script's side: a member of the fake runs each verb.

template <HeadlessAds::Outcome HeadlessAds::*Field>
void HeadlessAds::OnOutcome(std::span<const std::string> args)
{
    // One handler for every verb that sets an outcome: `Field` names the member, so each verb gets
    // its own instance. args[1] is read without a look at the size, since IsResult and IsFill let
    // a single word through only if it is one of the two handled above.
    if (args[0] == "ok") {
        this->*Field = Outcome{};
    } else if (args[0] == "no-fill") {
        this->*Field = Outcome{false, NO_FILL};
    } else {
        this->*Field = Outcome{false, ToInt(args[1])};
    }
}

void HeadlessAds::OnConsentForm(std::span<const std::string> args)
{
    _formAvailable = args[0] == AVAILABILITY[0];
}

void HeadlessAds::OnConsentStatus(std::span<const std::string> args)
{
    _status = CONSENT_WORDS.Find(args[0]);
}

void HeadlessAds::OnPrivacyOptions(std::span<const std::string> args)
{
    _privacyOptions = PRIVACY_OPTIONS_WORDS.Find(args[0]);
}

void HeadlessAds::OnFormShow(std::span<const std::string> args)
{
    _formShowOutcome = Outcome{};
    // Only the error form goes to OnOutcome, which would take "consent" or "refuse" for an error
    // and read a second word that is not there. The reset above lets either word undo an earlier
    // error.
    if (args[0] == "error") OnOutcome<&HeadlessAds::_formShowOutcome>(args);
    // A refusal is a form that worked with the choice false; after an error the choice is not
    // used.
    _formChoice = args[0] == "consent";
}

void HeadlessAds::OnAdapters(std::span<const std::string> args)
{
    // Each use replaces the whole list, so "none" leaves it empty.
    _adapters.clear();
    if (args[0] == "none") return;
    for (const auto& word : args) {
        const auto colon = word.rfind(':');
        _adapters.push_back({word.substr(0, colon),
                             word.substr(colon + 1) == "ready" ? AdapterState::Ready : AdapterState::NotReady, ""});
    }
}

void HeadlessAds::OnBanner(std::span<const std::string> args)
{
    if (args[0] == "auto") {
        _bannerOutcome = {};
        // Empty means the height follows from the banner's size, which is not the same as a set
        // height of 0.
        _bannerHeight.reset();
    } else if (args[0] == "fail") {
        _bannerOutcome = {false, ToInt(args[1])};
    } else {
        _bannerOutcome = {};
        _bannerHeight = static_cast<float>(ToInt(args[0]));
    }
}

bool HeadlessAds::OnClose(std::span<const std::string> /*args*/, std::string& failure)
{
    if (_showing == nullptr) {
        failure = "ads close: no full-screen ad is on screen";
        return false;
    }
    // Taken out of `_showing` before the event is raised, so the screen is free again for the next
    // ad; the local pointer keeps this one alive until the event is posted.
    const auto ad = std::move(_showing);
    _showing = nullptr;
    ad->Ad().OnAdFullScreenContentClosed.Raise();
    return true;
}

bool HeadlessAds::OnEarn(std::span<const std::string> /*args*/, std::string& failure)
{
    // A dynamic_cast of null gives null, so one test covers both an empty screen and an
    // interstitial on it.
    auto* rewarded = dynamic_cast<Rewarded*>(_showing.get());
    if (rewarded == nullptr) {
        failure = "ads earn: no rewarded ad is on screen";
        return false;
    }
    // The ad stays on screen afterwards; closing it takes a verb of its own, so a script decides
    // the order of reward and close.
    rewarded->reward.Resolve(Reward{"credits", 1.0});
    return true;
}

bool HeadlessAds::OnPaid(std::span<const std::string> args, std::string& failure)
{
    if (_showing == nullptr) {
        failure = "ads paid: no full-screen ad is on screen";
        return false;
    }
    _showing->Ad().OnAdPaid.Raise(AdValue{args[0], std::stoll(args[1])});
    return true;
}

bool HeadlessAds::OnComplete(std::span<const std::string> args, std::string& failure)
{
    if (_videoShowing == nullptr) {
        failure = "ads complete: no video placement is on screen";
        return false;
    }
    // Cleared before the listener is told, so that OnShowComplete may show another loaded
    // placement at once.
    const auto show = std::move(_videoShowing);
    _videoShowing = nullptr;
    const ShowCompletionState state = COMPLETION_WORDS.Find(args[0]);
    // A second word reports the end under another placement's name; the video on screen ends all
    // the same.
    const std::string placement = args.size() > 1 ? args[1] : show->placementId;
    // Posted straight to the queue and not through the gate, so holding the answers does not hold
    // back the end of a video.
    _poster.Post([owner = show->owner, listener = show->listener, placement, state] {
        if (owner.IsAlive()) listener->OnShowComplete(placement, state);
    });
    return true;
}

// The handlers lean on the word counts and checks given here: OnOutcome, for one, indexes its
// words without counting them, so loosening a row means looking at its handler too. A verb with a
// fixed set of words lists them, the others name a check function. A further verb that only sets
// an outcome needs a member and a row, no new handler.
constinit const ScriptVerb HeadlessAds::VERBS[]{
    AnswerGate::HOLD<&HeadlessAds::_gate>,
    AnswerGate::RELEASE<&HeadlessAds::_gate>,
    {"consent-update", "ok or error N", 1, 2, false, &IsResult,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_updateOutcome>>},
    {.verb = "consent-form",
     .minArgs = 1,
     .maxArgs = 1,
     .run = Verb<&HeadlessAds::OnConsentForm>,
     .words = AVAILABILITY},
    {.verb = "consent-status",
     .minArgs = 1,
     .maxArgs = 1,
     .run = Verb<&HeadlessAds::OnConsentStatus>,
     .words = CONSENT_WORDS.Words()},
    {.verb = "privacy-options",
     .minArgs = 1,
     .maxArgs = 1,
     .run = Verb<&HeadlessAds::OnPrivacyOptions>,
     .words = PRIVACY_OPTIONS_WORDS.Words()},
    {"form-load", "ok or error N", 1, 2, false, &IsResult,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_formLoadOutcome>>},
    {"form-show", "consent, refuse or error N", 1, 2, false, &IsFormAnswer, Verb<&HeadlessAds::OnFormShow>},
    {"adapters", "none, or NAME:ready and NAME:not-ready words", 1, 16, false, &IsAdapterList,
     Verb<&HeadlessAds::OnAdapters>},
    {"banner", "a height in pixels (0 or more), auto, or fail N", 1, 2, false, &IsBannerAnswer,
     Verb<&HeadlessAds::OnBanner>},
    {"interstitial", "ok, no-fill or error N", 1, 2, false, &IsFill,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_interstitialOutcome>>},
    {"rewarded", "ok, no-fill or error N", 1, 2, false, &IsFill,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_rewardedOutcome>>},
    {"ad-show", "ok or error N", 1, 2, false, &IsResult,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_fullScreenShowOutcome>>},
    {"close", "nothing", 0, 0, false, nullptr, Verb<&HeadlessAds::OnClose>},
    {"earn", "nothing", 0, 0, false, nullptr, Verb<&HeadlessAds::OnEarn>},
    {"paid", "a currency code and a value", 2, 2, false, &IsPaid, Verb<&HeadlessAds::OnPaid>},
    {"video-init", "ok or error N", 1, 2, false, &IsResult,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_videoInitOutcome>>},
    {"video-load", "ok or error N", 1, 2, false, &IsResult,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_videoLoadOutcome>>},
    {"video-show", "ok or error N", 1, 2, false, &IsResult,
     Verb<&HeadlessAds::OnOutcome<&HeadlessAds::_videoShowOutcome>>},
    {.verb = "complete",
     .usage = ", and a placement for another one",
     .minArgs = 1,
     .maxArgs = 2,
     .run = Verb<&HeadlessAds::OnComplete>,
     .words = COMPLETION_WORDS.Words()},
};

constinit const ScriptVerbTable HeadlessAds::TABLE{"ads", VERBS};

void HeadlessAds::Dump(std::ostream& out) const
{
    // The recorded calls come first, in the order they were made, then one line with the state at
    // the time of the dump.
    for (const auto& call : _calls) out << call << '\n';
    out << "{\"consentStatus\":\"" << CONSENT_WORDS.Name(_status)
        << "\",\"consentForAds\":" << (_hasConsent ? "true" : "false")
        << ",\"videoInitialized\":" << (_videoInitialized ? "true" : "false") << ",\"showing\":";
    // A full-screen ad is named by its kind and a video by its placement; the full-screen ad comes
    // first if both are there.
    if (_showing != nullptr) {
        out << '"' << _showing->Kind() << '"';
    } else if (_videoShowing != nullptr) {
        out << JsonString(_videoShowing->placementId);
    } else {
        out << "null";
    }
    out << ",\"waiting\":" << _gate.Waiting() << "}\n";
}

// The log has no verbs: a script can only read it through the dump.
constinit const ScriptVerbTable HeadlessDebugLog::TABLE{"log", {}};

void HeadlessDebugLog::Dump(std::ostream& out) const
{
    // One JSON object a line; the text goes through JsonString, so quotes in a message do not
    // break the line.
    for (const auto& line : lines) {
        out << "{\"level\":\"" << (line.isError ? "error" : "info") << "\",\"text\":" << JsonString(line.text) << "}\n";
    }
}

}  // namespace zarnavo::platform::headless
