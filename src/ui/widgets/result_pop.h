#pragma once

#include "platform/behaviour.h"
#include "platform/ui_parts.h"
#include "ui/factory.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zarnavo::ui {

// The result banner over the game view after some winning spins. The scene supplies a template node
// carrying this script and its picture; the game copies the template for each banner, sets the
// picture and the copy removes itself 2 seconds later.
class ResultPopScript final : public platform::Behaviour {
public:
    static constexpr double LIFETIME = 2.0;
    // The name of the picture's node when it is a child of the banner.
    static constexpr std::string_view IMAGE_NODE = "ResultImage";

    // The pictures come from `factory`, which must outlive the banner and its copies (the game's
    // lives as long as the game).
    explicit ResultPopScript(const Factory& factory) : _factory(factory) {}

    // Shows the picture at resource path `file` (one of "txt_super", "txt_triple", ...) at its
    // native size and destroys the whole banner node LIFETIME seconds later. A missing picture
    // leaves the image as it was; the banner goes all the same.
    void SetText(std::string_view file);

    // A copy for a copy of the banner: its picture is the copy's image at the same place.
    std::unique_ptr<platform::Behaviour> Clone() const override;

    // The banner's picture, on the banner's node or one of its descendants.
    platform::Image* resultImage = nullptr;

protected:
    void Awake() override;

private:
    ResultPopScript(const ResultPopScript& other) : Behaviour(other), _factory(other._factory) {}

    // Finds the picture when none is known yet: the one the template's path leads to, else the image
    // of a descendant named IMAGE_NODE, else the node's own image.
    void FindImage();

    const Factory& _factory;
    // In a copy, the child indexes from the banner's node down to the picture's node, until found.
    std::optional<std::vector<std::size_t>> _imagePath;
};

}  // namespace zarnavo::ui
