// The desktop SDK object.
#include "sdk/SDKForWin.h"

SDKForWin::SDKForWin() = default;
SDKForWin::~SDKForWin() = default;
