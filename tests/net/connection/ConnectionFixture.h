// The fixture of the connection tests: kestrel-devserver's game server on a free loopback port, a test
// world whose frames call ClientSocket::Run the way the script host does, and the callbacks that stand
// for the scripts' (they record every event and message).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameServer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/testing/World.h"
#include "launch/config/ServerConfig.h"
#include "net/connection/ClientSocket.h"

namespace kestrel::testing {

// Runs the connection's hand-over in every frame, as the script host will.
class RunsTheConnection final : public engine::Behaviour {
public:
    void Update() override {
        ClientSocket::GetInstance().Run();
        ++frames;
    }
    int frames = 0;
};

struct Received {
    std::int64_t sn;
    int id;
    std::string body;
    int frame;  // the frame in which it was handed over
};

inline EventUtils::Bytes ToBytes(const std::string& s) {
    return EventUtils::Bytes(s.begin(), s.end());
}

class ConnectionTest : public ::testing::Test {
protected:
    explicit ConnectionTest(devserver::GameServerOptions options = Quiet()) : server(options) {
        server.Start();
        ServerConfig::Ip = server.Address();
        ServerConfig::Port = server.Port();
        host = engine::SceneObject::Create("host")->AddComponent<RunsTheConnection>();
    }

    static devserver::GameServerOptions Quiet() {
        devserver::GameServerOptions o;
        o.tickSeconds = 0;
        return o;
    }

    ClientSocket& Socket() { return ClientSocket::GetInstance(); }

    // Installs callbacks that record what Run hands over; `onMessage` and `onEvent` then run as the
    // scripts' code would.
    void Listen(std::function<void(const Received&)> onMessage = {}, std::function<void(int)> onEvent = {}) {
        Socket().LuaDispatchEvent(
            [this, onMessage](std::int64_t sn, int id, const EventUtils::Bytes& body) {
                messages.push_back(Received{sn, id, std::string(body.begin(), body.end()), host->frames});
                if (onMessage) {
                    onMessage(messages.back());
                }
            },
            [this, onEvent](int code) {
                events.push_back(code);
                if (onEvent) {
                    onEvent(code);
                }
            });
    }

    // Steps frames until `done()` holds; between frames it waits for the connection to have something
    // for Run (or a little while). False when `done()` still fails after `maxFrames`.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 900) {
        for (int i = 0; i < maxFrames; ++i) {
            world.Step();
            if (done()) {
                return true;
            }
            Socket().WaitForActivity(std::chrono::milliseconds(10));
        }
        return done();
    }

    // Waits, without running frames, until `done()` holds (at most a few seconds).
    bool WaitUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            Socket().WaitForActivity(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Connects and steps until event 0 has been handed over and the server has taken the connection in
    // (what it sends to every client reaches this one from then on).
    void ConnectAndWait(devserver::GameServer* to = nullptr) {
        devserver::GameServer& target = to ? *to : server;
        const std::size_t before = Count(0);
        const int accepted = target.ConnectionsAccepted();
        Socket().Connect();
        ASSERT_TRUE(StepUntil([&] { return Count(0) > before; })) << "no connection";
        ASSERT_TRUE(
            target.WaitFor([&] { return target.ConnectionsAccepted() > accepted; }, std::chrono::seconds(5)));
    }

    std::size_t Count(int code) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), code));
    }

    // The game server goes last, after the world has closed the connection.
    devserver::GameServer server;
    engine::testing::World world;
    std::shared_ptr<RunsTheConnection> host;
    std::vector<int> events;
    std::vector<Received> messages;
};

}  // namespace kestrel::testing
