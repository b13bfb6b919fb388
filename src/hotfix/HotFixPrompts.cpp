// The installed launcher prompts.
#include "hotfix/HotFixPrompts.h"

namespace {

std::shared_ptr<HotFixPrompts>& Installed() {
    static std::shared_ptr<HotFixPrompts> prompts;
    return prompts;
}

}  // namespace

HotFixPrompts* HotFixPrompts::Get() {
    return Installed().get();
}

void HotFixPrompts::Install(std::shared_ptr<HotFixPrompts> prompts) {
    Installed() = std::move(prompts);
}
