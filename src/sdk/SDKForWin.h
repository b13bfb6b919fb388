// The desktop SDK object: the base behaviour without changes. The client does not create it (the
// Android SDK object falls back to the same behaviour where there is no Java side); it is there for
// code and scripts that want the desktop behaviour by name.
#pragma once

#include "sdk/SDKBase.h"

class SDKForWin : public SDKBase {
public:
    SDKForWin();
    ~SDKForWin() override;
};
