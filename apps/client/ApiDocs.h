// `kestrel api-docs DIR [--luacheckrc FILE]`: installs every script binding in a fresh state and writes the
// script API reference from what they registered: the pages and stubs/kestrel.lua into DIR (removing pages
// and stubs that no layer registers any more), the luacheck configuration into FILE.
#pragma once

#include <string>

// Returns the process's exit status.
int WriteApiDocs(const std::string& dir, const std::string& luacheckrc);
