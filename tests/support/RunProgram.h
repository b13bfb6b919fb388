// Runs a program of the build (build/bin/NAME) as a child process to its end: its arguments, the text
// it reads on standard input, what it writes on standard output and standard error, its exit status.
// Tests of the command-line programs use it; a program that does not end within the time-out is killed.
#pragma once

#include <string>
#include <vector>

namespace kestrel::testing {

struct ProgramResult {
    int status = -1;  // the exit status; -1 when it was killed or died of a signal
    std::string out;
    std::string err;
};

// `input` is written to the program's standard input, which is closed afterwards. Throws
// std::runtime_error when the program cannot be started.
ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::string& input = {}, double timeoutSeconds = 30.0);

}  // namespace kestrel::testing
