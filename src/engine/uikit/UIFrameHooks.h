// The toolkit's frame hooks, installed on the running player the first time something needs them.
#pragma once

namespace engine::detail {

// After the late updates of every frame: screen-space canvases follow the screen and dirty graphics
// rebuild their meshes.
void EnsureCanvasUpdateHook();

}  // namespace engine::detail
