// Opening web addresses in the desktop's browser: a child process started with an argument vector
// (`xdg-open URL` unless another program is set), never through a shell, so nothing in the address is
// read as a command. Only http and https addresses are opened; anything else is refused with an error
// line. The child is reaped by a small waiting thread, so no zombie stays behind.
#pragma once

#include <string>

namespace engine {

namespace DesktopBrowser {

// Starts the browser program with `url` as its only argument. False (with the reason in `error` and in
// the log) when the address is not http(s) or the program cannot be started.
bool Open(const std::string& url, std::string* error = nullptr);
// True for an address that starts with "http://" or "https://" (any letter case) and holds no control
// characters or spaces.
bool IsWebAddress(const std::string& url);
// The program started for each address ("xdg-open" by default), found through PATH.
void SetProgram(std::string program);
// Makes Application::OpenURL open addresses here.
void Install();

}  // namespace DesktopBrowser

}  // namespace engine
