// The script host's component types, known to prefab and scene loading (game scenes carry
// SceneBehaviour).
#pragma once

void RegisterHostTypes();
