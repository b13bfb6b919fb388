// The engine's web loader: runs every sent WebRequest without blocking the frame.
//
// http and https transfers run on one libcurl multi handle, at most 8 connections to a host (kept open
// for reuse) and at most 32 transfers in the handle at a time, the others waiting in the order they were
// started; file:// URLs (and plain absolute paths) are
// read on one worker thread. The running player pumps the loader from an EarlyUpdate frame hook: each
// pump moves every transfer on as far as it can without waiting and completes the finished requests,
// so requests complete on the main thread, at the start of a frame, and routines waiting for them resume
// in that frame's routine pass. While the player waits for the next frame the loader moves the transfers
// on as their sockets become ready (its idle wait), so an answer that arrives between two frames, even one
// that takes several exchanges (connecting, a TLS handshake), is complete at the next frame's pump.
//
// Ownership: one loader for the process (`Instance()`); it holds every running request until it
// completes. The reset of process state abandons running transfers (their requests never complete) and
// forgets the player's hook. Main thread only, except `WaitForActivity`'s wake-up from the file worker.
#pragma once

#include <memory>

namespace engine {

class Clock;
class WebRequest;

class WebLoader {
public:
    static WebLoader& Instance();

    // Starts the transfer of `request` and, when a player runs, makes sure that player pumps the loader.
    void Start(std::shared_ptr<WebRequest> request);
    // Stops the transfer of `request` (if it runs) without completing it.
    void Cancel(WebRequest* request);
    // Moves every transfer on without waiting and completes the finished requests.
    void Pump();
    // Moves the transfers on as their sockets become ready until `until` (seconds of `clock`) or until
    // none is left running, and completes nothing; then waits on the clock for the rest. The player's
    // wait between frames.
    void IdleUntil(Clock& clock, double until);
    // Waits up to `timeoutMs` milliseconds for network or file activity of a running transfer, or for
    // announced outside work to finish (returns at once when neither is there). For tools and tests that step
    // frames until an answer is there; the frame loop itself never waits here.
    void WaitForActivity(int timeoutMs);
    // Requests started and not completed.
    int ActiveCount() const;

    // Work outside the loader that a waiting frame loop should wake up for (a download's file being
    // finished on another thread): while any is announced, WaitForActivity waits even without a running
    // transfer, and FinishOutsideWork (callable from any thread) ends such a wait at once.
    void BeginOutsideWork();
    void FinishOutsideWork();

    // Abandons every running transfer and forgets the player's hook (the reset of process state).
    void Reset();

    WebLoader(const WebLoader&) = delete;
    WebLoader& operator=(const WebLoader&) = delete;

private:
    // Hands waiting transfers to the transfer set while it has room.
    void AdmitWaiting();

    WebLoader();
    ~WebLoader();
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace engine
