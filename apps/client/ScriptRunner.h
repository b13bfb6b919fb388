// `kestrel script`: runs Lua through the full script bridge (every registered class, static class,
// enumeration and built-in module) inside a player, without the launcher.
//
// The script runs first (a file, standard input or code from the command line); then frames, when
// asked: N frames of 1/30 s on a manual clock (--frames N), or real-time frames paced to the target
// frame rate until the script quits or the time-out passes (--realtime). Each frame calls the script's
// global function `OnFrame(deltaTime)` when it defines one. `Application.Quit()` (and the SDK's quit)
// ends the frames. With -i an interactive prompt follows, which keeps running real-time frames while it
// waits for a line, so requests and routines move on.
//
// Exit status: 0; 1 when the script raises an error, when the real-time frames reach their time-out,
// or (--strict) when an error was logged. Web requests or routines still running at the end are
// reported on standard error.
#pragma once

#include "ClientOptions.h"

class ScriptRunner {
public:
    explicit ScriptRunner(ScriptOptions options);
    // Runs everything; returns the process's exit status.
    int Run();

private:
    ScriptOptions _options;
};
