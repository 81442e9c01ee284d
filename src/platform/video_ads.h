#pragma once

#include <string>
#include <string_view>

namespace zarnavo::platform {

class Node;

// The video-ad SDK, the second ad network: a game id, and placements loaded and shown by name. It
// calls its listeners back in the completions phase of a later frame, and only while the node that
// was named with the listener exists.

enum class ShowCompletionState { Skipped, Completed, Unknown };

class VideoAdsInitializationListener {
public:
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(int error, const std::string& message) = 0;

protected:
    ~VideoAdsInitializationListener() = default;
};

class VideoAdsLoadListener {
public:
    virtual void OnAdLoaded(const std::string& placementId) = 0;
    virtual void OnAdFailedToLoad(const std::string& placementId, int error, const std::string& message) = 0;

protected:
    ~VideoAdsLoadListener() = default;
};

class VideoAdsShowListener {
public:
    virtual void OnShowFailure(const std::string& placementId, int error, const std::string& message) = 0;
    virtual void OnShowStart(const std::string& placementId) = 0;
    virtual void OnShowClick(const std::string& placementId) = 0;
    virtual void OnShowComplete(const std::string& placementId, ShowCompletionState state) = 0;

protected:
    ~VideoAdsShowListener() = default;
};

class VideoAds {
public:
    virtual ~VideoAds() = default;

    virtual void Initialize(std::string_view gameId, bool testMode, Node& owner,
                            VideoAdsInitializationListener& listener) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void Load(std::string_view placementId, Node& owner, VideoAdsLoadListener& listener) = 0;
    virtual void Show(std::string_view placementId, Node& owner, VideoAdsShowListener& listener) = 0;
};

}  // namespace zarnavo::platform
