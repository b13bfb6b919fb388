// The launcher pictures' slots, cleared with the rest of the process state.
#include "hotfix/LaunchPictures.h"

#include "engine/core/Statics.h"
#include "engine/render/Texture2D.h"

namespace LaunchPictures {
namespace {

std::shared_ptr<engine::Texture2D> g_background;
std::shared_ptr<engine::Texture2D> g_logo;

engine::StaticReset g_reset{[] {
    g_background.reset();
    g_logo.reset();
}};

}  // namespace

std::shared_ptr<engine::Texture2D>& Background() {
    return g_background;
}

std::shared_ptr<engine::Texture2D>& Logo() {
    return g_logo;
}

}  // namespace LaunchPictures
