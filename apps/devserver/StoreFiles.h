// The resource store: the files below the server's root, answered to GET and HEAD with single byte
// ranges ("Range: bytes=FROM-" or "bytes=FROM-TO", answered 206 with "Content-Range"; a range that starts
// past the end is answered 416), and with the faults it is told to show (Faults.h).
//
// A path that could leave the root ("..", a backslash, a NUL) is answered 404 like a missing file. Bodies
// are read from the file as they are sent, so a large file costs no memory. Thread-safe: every listener
// thread answers through the same object.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "Faults.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace devserver {

class StoreFiles {
public:
    explicit StoreFiles(std::string rootDir);

    void SetFaults(Faults faults);
    Faults GetFaults() const;

    // Whether the path names a file below the root (the server answers files before its own routes).
    bool Has(const std::string& path) const;
    // Answers a GET or HEAD of a store path.
    void Answer(const httplib::Request& req, httplib::Response& res);

private:
    std::string _root;
    mutable std::mutex _mutex;
    Faults _faults;
    std::atomic<long long> _requests{0};
};

}  // namespace devserver
