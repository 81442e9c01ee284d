#pragma once

#include "platform/pending.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarnavo::platform {

// The consent SDK that comes with the mobile-ads SDK: it learns whether the player must be asked
// for consent to ads, shows its form, and keeps the answer. Answers reach the game in the
// completions phase of a later frame.

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
enum class PrivacyOptionsRequirementStatus { Unknown, NotRequired, Required };
// Where the SDK pretends the device is, for testing.
enum class DebugGeography { Disabled, EEA, NotEEA };

struct ConsentDebugSettings {
    DebugGeography debugGeography = DebugGeography::Disabled;
    std::vector<std::string> testDeviceHashedIds;
};

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
    ConsentDebugSettings consentDebugSettings;
};

struct FormError {
    int errorCode = 0;
    std::string message;
};

// What a consent or privacy options dialog answers: nothing when it was dismissed normally.
using FormResult = std::optional<FormError>;

class ConsentForm {
public:
    virtual ~ConsentForm() = default;
    // Shows the form; the answer comes when the player has dismissed it.
    virtual Pending<FormResult> Show() = 0;
};

struct ConsentFormLoad {
    std::shared_ptr<ConsentForm> form;
    std::optional<FormError> error;
};

class ConsentInformation {
public:
    virtual ~ConsentInformation() = default;

    // Asks where the player is and what they answered before; answers with an error or nothing.
    virtual Pending<FormResult> Update(const ConsentRequestParameters& parameters) = 0;
    virtual bool IsConsentFormAvailable() const = 0;
    virtual ConsentStatus GetConsentStatus() const = 0;
    virtual PrivacyOptionsRequirementStatus GetPrivacyOptionsRequirementStatus() const = 0;
    // Whether the player's last answer in a form agreed to ads using their data (false before any
    // answer, and after a refusal).
    virtual bool HasConsentForAds() const = 0;
    virtual Pending<ConsentFormLoad> LoadConsentForm() = 0;
    virtual Pending<FormResult> ShowPrivacyOptionsForm() = 0;
};

}  // namespace zarnavo::platform
