#include "ui/widgets/result_pop.h"

#include "platform/node.h"

#include <algorithm>

namespace zarnavo::ui {

namespace {

// The child indexes leading from `root` down to `node`, or nothing when `node` is not below it.
std::optional<std::vector<std::size_t>> PathTo(const platform::Node& root, const platform::Node& node)
{
    std::vector<std::size_t> path;
    for (const platform::Node* at = &node; at != &root; at = at->Parent()) {
        if (at->Parent() == nullptr) return std::nullopt;
        path.push_back(static_cast<std::size_t>(at->SiblingIndex()));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

void ResultPopScript::Awake()
{
    FindImage();
}

std::unique_ptr<platform::Behaviour> ResultPopScript::Clone() const
{
    auto copy = std::unique_ptr<ResultPopScript>(new ResultPopScript(*this));
    // The copy's behaviours join it before its children do, so the path is followed later, once
    // the picture's node exists.
    if (resultImage != nullptr) {
        copy->_imagePath = PathTo(GetNode(), resultImage->GetNode());
    } else {
        copy->_imagePath = _imagePath;
    }
    return copy;
}

void ResultPopScript::FindImage()
{
    if (resultImage != nullptr) return;
    platform::Node& banner = GetNode();
    if (_imagePath) {
        platform::Node* at = &banner;
        for (const std::size_t index : *_imagePath) {
            at = at->ChildAt(index);
            if (at == nullptr) return;
        }
        resultImage = at->GetBehaviour<platform::Image>();
        if (resultImage != nullptr) _imagePath.reset();
        return;
    }
    if (platform::Node* named = banner.FindDescendant(IMAGE_NODE)) {
        resultImage = named->GetBehaviour<platform::Image>();
    }
    if (resultImage == nullptr) resultImage = banner.GetBehaviour<platform::Image>();
}

void ResultPopScript::SetText(std::string_view file)
{
    FindImage();
    const platform::Sprite* sprite = _factory.LoadPicture(file);
    if (resultImage != nullptr && sprite != nullptr) {
        resultImage->sprite = sprite;
        resultImage->SetNativeSize();
    }
    GetNode().DestroyAfter(LIFETIME);
}

}  // namespace zarnavo::ui
