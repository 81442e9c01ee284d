#pragma once

#include "platform/deployment.h"
#include "platform/headless/script_verbs.h"
#include "platform/java_bridge.h"

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// The bridge to the phone's Java runtime as a scriptable fake, `bridge` in play scripts. Every
// call works: classes and objects come back as fresh handles (1, 2, 3, ... in the order made),
// "getPackageName" answers the deployment's app id and every other method an empty text; unless
// the script names the call with `bridge fail NAME ...` (a class, field or method name), which
// makes every call of that name fail from then on, until `bridge ok`. `dump bridge` prints every
// call in order, the releases too, then the handles still held.
class HeadlessJavaBridge final : public JavaBridge, public ScriptableFake {
public:
    explicit HeadlessJavaBridge(const DeploymentSettings& deployment) : _deployment(deployment) {}

    std::optional<Handle> FindClass(std::string_view className) override;
    std::optional<Handle> GetStaticObjectField(Handle javaClass, std::string_view field) override;
    std::optional<Handle> NewObject(std::string_view className, std::span<const Argument> arguments) override;
    std::optional<std::string> Call(Handle object, std::string_view method,
                                    std::span<const Argument> arguments) override;
    void Release(Handle handle) override;

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    // Makes every later call of that class, field or method name fail.
    void Fail(std::string name) { _failing.insert(std::move(name)); }
    // Makes every call work again.
    void Heal() { _failing.clear(); }
    // Every call so far, one JSON object each, as the dump prints them.
    const std::vector<std::string>& Calls() const { return _calls; }
    // Drops the record of the calls so far (a long run keeps its memory flat).
    void ForgetCalls() { _calls.clear(); }
    // The handles made and not yet released, in the order made.
    std::vector<Handle> Held() const;

private:
    // The script's side: one member per verb of VERBS.
    static const ScriptVerb VERBS[];
    void OnFail(std::span<const std::string> args);
    void OnOk(std::span<const std::string> args);

    bool Fails(std::string_view name) const { return _failing.contains(std::string(name)); }
    Handle Make();

    const DeploymentSettings& _deployment;
    std::set<std::string> _failing;
    std::vector<std::string> _calls;
    std::set<std::uint32_t> _held;
    std::uint32_t _lastId = 0;
};

}  // namespace zarnavo::platform::headless
