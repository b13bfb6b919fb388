// Internal to the web layer: the transfer state a WebRequest keeps while the loader runs it (the libcurl
// easy handle, its header list and error buffer, the certificate findings), shared by WebRequest.cpp
// and WebLoader.cpp. Nothing outside src/engine/web includes this.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/web/WebRequest.h"

namespace engine {

struct WebRequest::Native {
    WebRequest* request = nullptr;

    // http(s): the easy handle and what it points into.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string host;  // for the certificate check
    std::string statusLine;
    // The answer as it arrives; moved into the request when it completes.
    std::string data;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    // A streamed body (WebRequest::SetBodyStream): whether `begin` has been called for the current
    // answer, and whether the stream refused a piece.
    bool streaming = false;
    bool streamStarted = false;
    bool streamRefused = false;
    std::string streamError;

    // The transfer's write callback: hands one piece of a streamed body to the request's stream (false
    // stops the transfer), or counts a kept piece.
    bool StreamPiece(std::string_view bytes, long status);
    void CountReceived(std::size_t bytes);

    // The certificate handler refused the server's certificate; the reason for the error text.
    bool handlerRefused = false;
    std::string refusal;

    // file://: the path read by the file worker, and the flag that tells the worker the request is gone.
    bool isFile = false;
    std::string filePath;
    std::shared_ptr<std::atomic<bool>> fileCancelled;

    ~Native() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (headers != nullptr) {
            curl_slist_free_all(headers);
        }
        if (fileCancelled) {
            fileCancelled->store(true);
        }
    }
};

}  // namespace engine
