// The SDK bridge: a component on the scene object "SDKManager" that survives scene changes. It owns the
// SDK object (`TesselApi`), relays the platform's events to the scripts' listener (`CallBack`), carries
// the answers of the media pickers, drives the SDK object every frame, and is the component on which the
// web requests and the pickers run their routines.
//
// Ownership: the scene object owns the component; `GetInstance()` creates both on first use and keeps a
// reference for the process (the reset of process state drops it). The Java side reaches the bridge
// through the scene object's name (JavaEvent, SetPhoto, SetAudio, SetVideo). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/java/JavaMessage.h"
#include "launch/shared/EventUtils.h"
#include "sdk/SDKBase.h"

class SDKManager final : public engine::Behaviour, public engine::JavaMessageReceiver {
public:
    // The bridge, created on first use: the scene object "SDKManager" marked to survive scene changes,
    // this component on it, and an Android SDK object (which behaves as the plain SDKBase where there
    // is no Java side).
    static std::shared_ptr<SDKManager> GetInstance();

    // Throws std::logic_error("单件实例错误") while another bridge lives.
    SDKManager();
    ~SDKManager() override;

    // The scripts' listener for platform events.
    void Listen(EventUtils::EventWithString func);
    // Media picks: the answer arrives through SetPhoto / SetAudio / SetVideo and goes to `func`, which
    // replaces any pending one. An empty `func` only clears the pending answer.
    void PhotoUI(const std::string& sImg, int w, int h, EventUtils::EventWithByte func);
    void AudioUI(const std::string& sFile, EventUtils::EventWithString func);
    void VideoUI(const std::string& sFile, EventUtils::EventWithString func);
    // The platform's event entry: "SetDic," + entry fills the SDK dictionary, "ScreenLog," + text goes to
    // the on-screen log, anything else to the scripts' listener.
    void JavaEvent(const std::string& sData);
    // Picker answers; an empty address means nothing was chosen.
    void SetPhoto(const std::string& sUrl);
    void SetAudio(const std::string& sUrl);
    void SetVideo(const std::string& sUrl);
    // The address of a picked file for the web loader: "file://" + sUrl on the phones, sUrl elsewhere.
    std::string GetPhonePath(const std::string& sUrl) const;

    // Receives the on-screen log lines of "ScreenLog," events (the frame-rate overlay's log). Until one
    // is installed the lines are dropped.
    static void SetScreenLog(std::function<void(const std::string&)> screenLog);

    // The SDK object.
    std::shared_ptr<SDKBase> TesselApi;
    // The scripts' listener; initially one that ignores its argument.
    EventUtils::EventWithString CallBack;

    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;
    bool ReceiveJavaMessage(const std::string& method, const std::string& text) override;

private:
    static engine::Routine Cor_Photo(std::shared_ptr<SDKManager> self, std::string sUrl);
    void Answer(EventUtils::EventWithString& pending, const std::string& sUrl);

    static std::shared_ptr<SDKManager> _instance;
    EventUtils::EventWithByte _funcImg;
    EventUtils::EventWithString _funcAudio;
    EventUtils::EventWithString _funcVideo;
};
