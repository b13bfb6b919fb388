// The certificate rule of the client's HTTPS requests: only a trusted chain that names the host passes.
#include <gtest/gtest.h>

#include "LocalServices.h"
#include "WebWait.h"
#include "engine/testing/World.h"
#include "engine/web/WebRequest.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/paths/PassCertificate.h"

namespace {

TEST(PassCertificate, AcceptsOnlyWhatStandardValidationAccepts) {
    struct Case {
        bool chainTrusted;
        bool hostNameMatches;
        bool accepted;
        const char* reason;
    };
    const Case cases[] = {
        {true, true, true, ""},
        {false, true, false, "trusted root"},
        {true, false, false, "requested host"},
        {false, false, false, "trusted root"},
    };
    PassCertificate handler;
    EXPECT_TRUE(handler.StandardValidation());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chain " << c.chainTrusted << " host " << c.hostNameMatches);
        PassCertificate::Handshake h{c.chainTrusted, c.hostNameMatches};
        EXPECT_EQ(handler.ValidateCertificate(h), c.accepted);
        std::string reason = handler.RefusalReason(h);
        EXPECT_EQ(reason.empty(), c.accepted);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// As the handler of a real request: asked with the findings of the handshake, and the answer arrives.
TEST(PassCertificate, GuardsARealHandshake) {
    kestrel::testing::LocalServices services;
    engine::testing::World world;
    services.TrustAuthority();
    services.WriteFile("notice.txt", "hello");
    AssetDataPath::GetInstance();
    ASSERT_TRUE(AssetDataPath::PassCer);
    auto r = engine::WebRequest::Get(services.Server().HttpsUrl() + "/notice.txt");
    r->certificateHandler = AssetDataPath::PassCer;
    r->SendWebRequest();
    ASSERT_TRUE(kestrel::testing::StepUntil(world, [&] { return r->IsDone(); }));
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Text(), "hello");
}

}  // namespace
