// The certificate rule of the client's HTTPS requests: only a trusted chain that names the host passes.
#include <gtest/gtest.h>

#include "launch/PassCertificate.h"

namespace {

// Runs the four combinations of trusted chain and matching host name through one PassCertificate
// and checks that ValidateCertificate and RefusalReason agree on each.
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
        // In the accepted row this passes trivially, since find of an empty string returns 0. When
        // both checks fail, the reason must name the trusted root, so the chain problem is not
        // hidden behind the host name.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

}  // namespace
