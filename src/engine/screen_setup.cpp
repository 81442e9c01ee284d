/*
 * Fits the game to the device and prepares sound, sprites and banner space. Awake derives one
 * scale from the safe area and turns pixels into design units with it. The sizes it stores feed
 * PlaceBoxes, which AdjustLayout uses to position the three boxes. A reported banner height
 * replaces the first estimate and runs the layout again, so Awake has to come first.
 */
#include "engine/game.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace zarnavo::engine {

namespace {

// 640 / 1136 in single precision: wider screens are fitted by height.
constexpr float DESIGN_RATIO = 0.5633803f;

}  // namespace

void Game::Awake()
{
    const platform::Screen& screen = services.screen;
    const float w = screen.safeWidth;
    const float h = screen.safeHeight;
    // The safe area ends up at least about 640 by 1136 units. For 1080 by 1920 pixels the ratio
    // 0.5625 selects 640 / 1080, giving 640 by 1137.8.
    const float a = w / h > DESIGN_RATIO ? 1136.0f / h : 640.0f / w;
    SAFE_SIZE = {w * a, h * a};
    WIN_SIZE = {a * static_cast<float>(screen.width), a * static_cast<float>(screen.height)};
    // Offset of the safe area's centre from the screen's centre, in design units; zero when the
    // margins on both sides are equal.
    SAFE_POSITION = {screen.safeX * a + (WIN_SIZE.x - SAFE_SIZE.x) * -0.5f,
                     screen.safeY * a + (WIN_SIZE.y - SAFE_SIZE.y) * -0.5f};

    if (platform::Runtime* runtime = GetRuntime()) {
        runtime->Timer().SetTargetFrameRate(60);
        runtime->Timer().SetFixedStep(0.005);
    }

    // 90 density-independent units of banner, in design units, capped at 15 % of the screen.
    const float estimate = a * (screen.dpi * 90.0f / 160.0f);
    const float cap = WIN_SIZE.y * 0.15f;
    // The floor of 100 is applied last, so it wins over the cap on a short screen and covers a dpi
    // of 0.
    BANNER_HEIGHT = std::max(100.0f, estimate < cap ? estimate : cap);
    InitAds();

    auto& resources = services.resources;
    audioSource = &GetNode().AddBehaviour<platform::AudioChannel>(services.audio);
    buttonSound = resources.LoadClip(SOUND_BUTTON);
    stopSound = resources.LoadClip(SOUND_STOP);
    winSound = resources.LoadClip(SOUND_WIN);
    loseSound = resources.LoadClip(SOUND_LOSE);
    creditSound = resources.LoadClip(SOUND_CREDIT);
    for (const auto path : SOUND_REELS) reelSound.push_back(resources.LoadClip(path));

    reelSource = &GetNode().AddBehaviour<platform::AudioChannel>(services.audio);
    reelSource->volume = 0.5f;
    reelSource->loop = true;
    // front() needs at least one entry in SOUND_REELS, loaded just above.
    reelSource->clip = reelSound.front();

    _factory = ui::Factory(&resources, resources.LoadAtlas(SPRITE_ATLAS));
}

void Game::OnDestroy()
{
    // What was handed the factory sees an empty one from here on, until the game's memory goes.
    _factory = ui::Factory();
}

void Game::OnBannerHeight(float pixels)
{
    BANNER_HEIGHT = WIN_SIZE.y * (pixels / static_cast<float>(services.screen.height)) + 5.0f;
    AdjustLayout();
}

Game::BoxPlaces Game::PlaceBoxes(float half) const
{
    const float top = SAFE_POSITION.y + half - 520.0f;
    // The height from top down to the banner, less boxes of 300, 90 and 93 units, is split into
    // four equal gaps, the last one under the buttons. With a safe height of 1136, a centred safe
    // area and a banner of 100, top is 48 and the gap is (48 + 568 - 100 - 483) / 4 = 8.25.
    const float gap = ((WIN_SIZE.y * 0.5f + SAFE_POSITION.y + half - 520.0f - BANNER_HEIGHT) -
                       (WIN_SIZE.y * 0.5f + SAFE_POSITION.y - SAFE_SIZE.y * 0.5f) - 300.0f - 90.0f - 93.0f) *
                      0.25f;
    // Each place is a box's centre, hence the halves 150, 45 and 46.5. The same example gives
    // -110.25, -313.5 and -413.25.
    return {top - gap - 150.0f, top - 2.0f * gap - 300.0f - 45.0f, top - 3.0f * gap - 300.0f - 90.0f - 46.5f};
}

void Game::AdjustLayout()
{
    const BoxPlaces places = PlaceBoxes(568.0f);
    // Boxes that do not exist yet are skipped; BANNER_HEIGHT is kept for the next layout.
    if (panelBox != nullptr) panelBox->SetPosition({-1.0f, places.panel});
    if (statBox != nullptr) statBox->SetPosition({0.0f, places.stat});
    if (buttonBox != nullptr) buttonBox->SetPosition({0.0f, places.button});
}

}  // namespace zarnavo::engine
