// The checks every request of kestrel-devserver passes before it is routed, against requests that would
// read what is not served or answer far more than was stored:
//
//  - a path holding a zero byte ("%00") is refused (400): file names end there, so it would name
//    another file than the one asked for;
//  - a static file reached through a symbolic link that leads outside the root is not served (404);
//  - a Range header with more than `maxRanges` ranges, or with ranges that overlap, is refused (416),
//    so an answer is never larger than the resource itself (plus the parts' headers).
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

namespace devserver {

class RequestGuard {
public:
    // `rootDir`: the directory served as static files ("" for none).
    RequestGuard(std::string rootDir, std::size_t maxRanges);

    // True when the request is refused; `res` then holds the answer.
    bool Refuse(const httplib::Request& req, httplib::Response& res) const;

private:
    // The static file a GET or HEAD of `path` would read, or "" when there is none.
    std::string StaticFile(const std::string& path, bool* outside) const;
    bool RefuseRanges(const httplib::Request& req, httplib::Response& res, const std::string& file) const;

    std::string _root;  // canonical, "" when there is no root
    std::size_t _maxRanges;
};

}  // namespace devserver
