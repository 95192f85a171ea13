/*
 * Tests for CMimeRegistry, whose process-wide tables map encoding names such as base64 to
 * CMimeCodeBase codings and header field names to CFieldCodeBase codings. Lookups ignore case and
 * give a coding even for unknown names: an identity coding or a default field coding. Registering
 * a factory under a name replaces that entry, registering null removes it, and
 * RegisterStandardCodings restores the standard entries between tests.
 */
#include "mime/CMimeRegistry.h"

#include "mime/CMimeCodeBase64.h"
#include "mime/CMimeCodeQP.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The tables are process-wide: every test leaves the standard set behind.
class CMimeRegistryTest : public testing::Test
{
protected:
    void SetUp() override { CMimeRegistry::RegisterStandardCodings(); }
    // Every name the tests register, "7bit" included, is removed before the standard set is
    // restored, so one test's factories cannot reach later tests in the same process.
    void TearDown() override
    {
        CMimeRegistry::RegisterContentCoding("x-test", nullptr);
        CMimeRegistry::RegisterContentCoding("7bit", nullptr);
        CMimeRegistry::RegisterFieldCoding("X-Test", nullptr);
        CMimeRegistry::RegisterStandardCodings();
    }
};

// The whole input goes in through one SetInput call with the flag set. The buffer is sized from
// GetOutputLength and then cut to the count GetOutput returns, so any over-estimate leaves no
// trailing NULs.
std::string Encode(CMimeCodeBase& coding, const std::string& input)
{
    coding.SetInput(input.data(), static_cast<int>(input.size()), true);
    std::string out(static_cast<size_t>(coding.GetOutputLength()), '\0');
    out.resize(static_cast<size_t>(coding.GetOutput(out.data(), static_cast<int>(out.size()))));
    return out;
}

// The base64 coding from the registry is expected to break lines, as the "abc" encoding with a
// closing CR LF below also shows.
bool IsBase64WithLineBreaks(CMimeCodeBase* coding)
{
    auto* b64 = dynamic_cast<CMimeCodeBase64*>(coding);
    return b64 != nullptr && b64->m_bLineBreaks;
}

bool IsQP(CMimeCodeBase* coding)
{
    return dynamic_cast<CMimeCodeQP*>(coding) != nullptr;
}

bool IsIdentity(CMimeCodeBase* coding)
{
    // Identity here means any non-null coding that is neither of the two known encoders, which is
    // enough to tell the three kinds apart.
    return coding != nullptr && !IsQP(coding) && dynamic_cast<CMimeCodeBase64*>(coding) == nullptr;
}

// A registered stand-in, told apart from the identity coding by its type.
std::unique_ptr<CMimeCodeBase> MakeStandIn()
{
    // Returning a CMimeCodeBase64 lets a test see through dynamic_cast that the registered
    // factory, and not the identity fallback, was used.
    return std::make_unique<CMimeCodeBase64>();
}

std::unique_ptr<CFieldCodeBase> MakeTextField()
{
    return std::make_unique<CFieldCodeText>();
}
} // namespace

TEST_F(CMimeRegistryTest, ContentCodingByName)
{
    struct Row
    {
        const char* name;
        const char* kind; // "base64", "qp" or "identity"
    };
    // Names match without regard to case but otherwise exactly: "base64 " with its trailing space
    // gets the identity coding. So do unknown names, the remaining standard names here, the empty
    // name and null.
    const Row rows[] = {
        {"base64", "base64"},       {"BASE64", "base64"},       {"Base64", "base64"},
        {"quoted-printable", "qp"}, {"Quoted-Printable", "qp"}, {"base64 ", "identity"},
        {"8bit", "identity"},       {"x-uuencode", "identity"}, {"7bit", "identity"},
        {"binary", "identity"},     {"", "identity"},           {nullptr, "identity"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name ? r.name : "(null)");
        auto coding = CMimeRegistry::CreateContentCoding(r.name);
        ASSERT_NE(coding, nullptr);
        const std::string kind = r.kind;
        if (kind == "base64")
        {
            EXPECT_TRUE(IsBase64WithLineBreaks(coding.get()));
        }
        else if (kind == "qp")
        {
            EXPECT_TRUE(IsQP(coding.get()));
        }
        else
        {
            EXPECT_TRUE(IsIdentity(coding.get()));
        }
    }
    auto b64 = CMimeRegistry::CreateContentCoding("base64");
    EXPECT_EQ(Encode(*b64, "abc"), "YWJj\r\n");
}

TEST_F(CMimeRegistryTest, FieldCodingByName)
{
    const char* const text[] = {"Subject", "Comments", "Content-Description", "SUBJECT"};
    const char* const address[] = {
        "From",       "To",       "Resent-To",       "Cc",      "Resent-Cc", "Bcc",
        "Resent-Bcc", "Reply-To", "Resent-Reply-To", "reply-to"};
    const char* const parameter[] = {"Content-Type", "Content-Disposition", "content-type"};
    for (const char* name : text)
        EXPECT_NE(dynamic_cast<CFieldCodeText*>(CMimeRegistry::CreateFieldCoding(name).get()),
                  nullptr)
            << name;
    for (const char* name : address)
        EXPECT_NE(dynamic_cast<CFieldCodeAddress*>(CMimeRegistry::CreateFieldCoding(name).get()),
                  nullptr)
            << name;
    for (const char* name : parameter)
        EXPECT_NE(dynamic_cast<CFieldCodeParameter*>(CMimeRegistry::CreateFieldCoding(name).get()),
                  nullptr)
            << name;
    // Names with no entry, including one with a trailing space, the empty name and null, get a
    // default field coding with closer 0 and neither "," nor ";" as a delimiter.
    for (const char* name :
         {"Received", "X-Mailer", "Subject ", "", static_cast<const char*>(nullptr)})
    {
        auto coding = CMimeRegistry::CreateFieldCoding(name);
        ASSERT_NE(coding, nullptr);
        EXPECT_EQ(coding->GetInitialCloser(), 0);
        EXPECT_FALSE(coding->IsDelimiter(','));
        EXPECT_FALSE(coding->IsDelimiter(';'));
    }
}

TEST_F(CMimeRegistryTest, RegisterReplacesAtTheFrontAndNullRemoves)
{
    CMimeRegistry::RegisterContentCoding("X-Test", &MakeStandIn);
    EXPECT_NE(dynamic_cast<CMimeCodeBase64*>(CMimeRegistry::CreateContentCoding("x-test").get()),
              nullptr);
    // Removing by a name of another case removes it.
    CMimeRegistry::RegisterContentCoding("x-TEST", nullptr);
    EXPECT_TRUE(IsIdentity(CMimeRegistry::CreateContentCoding("x-test").get()));

    // A null or empty name asks for "7bit", which a caller may register.
    CMimeRegistry::RegisterContentCoding("7bit", &MakeStandIn);
    EXPECT_NE(dynamic_cast<CMimeCodeBase64*>(CMimeRegistry::CreateContentCoding(nullptr).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CMimeCodeBase64*>(CMimeRegistry::CreateContentCoding("").get()),
              nullptr);

    // Removing a standard coding falls back to the identity.
    CMimeRegistry::RegisterContentCoding("BASE64", nullptr);
    EXPECT_TRUE(IsIdentity(CMimeRegistry::CreateContentCoding("base64").get()));

    CMimeRegistry::RegisterFieldCoding("x-test", &MakeTextField);
    // The text field coding reports 0xFF as its initial closer, against 0 for the default, which
    // is how these checks tell a registration from the fallback.
    EXPECT_EQ(CMimeRegistry::CreateFieldCoding("X-TEST")->GetInitialCloser(), 0xFF);
    CMimeRegistry::RegisterFieldCoding("Subject", nullptr);
    EXPECT_EQ(CMimeRegistry::CreateFieldCoding("Subject")->GetInitialCloser(), 0);

    // A null name changes nothing.
    CMimeRegistry::RegisterFieldCoding(nullptr, &MakeTextField);
    EXPECT_EQ(CMimeRegistry::CreateFieldCoding("Received")->GetInitialCloser(), 0);
}

// Registering the standard set twice in a row leaves lookups working just as after one call.
TEST_F(CMimeRegistryTest, StandardSetCanBeRegisteredAgain)
{
    CMimeRegistry::RegisterStandardCodings();
    CMimeRegistry::RegisterStandardCodings();
    EXPECT_TRUE(IsQP(CMimeRegistry::CreateContentCoding("quoted-printable").get()));
    EXPECT_NE(dynamic_cast<CFieldCodeAddress*>(CMimeRegistry::CreateFieldCoding("To").get()),
              nullptr);
}
