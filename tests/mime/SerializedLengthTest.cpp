// GetSerializedLength must be a true upper bound: callers allocate exactly that much
// and a part that does not fit is refused. Random trees probe the bound.

#include "mime/CMimeMessage.h"
#include "tests/mime/MimeTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
// Builds random message trees and checks GetSerializedLength against what Serialize really writes.
class SerializedLengthTest : public mimetest::MimeTest
{
protected:
    // A fixed seed makes every run build the same 400 trees, so a failing round number can be
    // replayed.
    std::mt19937 m_rng{20261212u};

    // Uniform over 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::string RandomBytes(int maxLen)
    {
        // Weighted towards the bytes that change coded lengths: spaces before line
        // ends, dots on their own line, "=", 8-bit bytes, long runs without spaces.
        static const char* const kPieces[] = {" ",
                                              "\t",
                                              "\r\n",
                                              "\r\n.\r\n",
                                              "=",
                                              "?",
                                              "_",
                                              "a",
                                              "word",
                                              ",",
                                              ";",
                                              "\"",
                                              "<x>",
                                              "(c)",
                                              "\xE9",
                                              "\xFF",
                                              "\x00",
                                              "\x7F",
                                              "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
        std::string out;
        // Pick(maxLen + 1) allows lengths 0 to maxLen, but a piece may overshoot: with len 3, the
        // 39-byte run of 'a' gives 39 bytes.
        const int len = Pick(maxLen + 1);
        while (static_cast<int>(out.size()) < len)
        {
            const int i = Pick(static_cast<int>(std::size(kPieces)));
            // kPieces[16] is an empty C string, so appending it would add nothing; for this index
            // a real NUL byte is appended instead.
            if (i == 16)
                out += '\0';
            else
                out += kPieces[i];
        }
        return out;
    }

    void FillHeader(CMimeBody& part)
    {
        static const char* const kNames[] = {
            "Subject", "To", "From", "Comments", "Content-Type", "Content-Disposition",
            "X-Other", "Cc"};
        // The empty charset appears twice, so about two in five fields get none.
        static const char* const kCharsets[] = {"", "", "iso-8859-1", "UTF-8", "windows-1252"};
        const int fields = Pick(4);
        for (int i = 0; i < fields; ++i)
        {
            CMimeHeaderField field;
            field.m_strName = kNames[Pick(static_cast<int>(std::size(kNames)))];
            field.m_strValue = RandomBytes(200);
            field.m_strCharset = kCharsets[Pick(static_cast<int>(std::size(kCharsets)))];
            part.m_listFields.push_back(field);
        }
        // A null entry leaves the field unset; "Base64" is a second spelling beside "base64".
        static const char* const kCodings[] = {nullptr, "base64", "quoted-printable", "8bit",
                                               "Base64"};
        if (const char* coding = kCodings[Pick(static_cast<int>(std::size(kCodings)))])
            part.SetFieldValue("Content-Transfer-Encoding", coding);
        const std::string content = RandomBytes(600);
        part.SetContent(content.data(), static_cast<int>(content.size()));
    }

    void Build(CMimeBody& part, int depth)
    {
        FillHeader(part);
        // Only depths 0 to 2 can have children, and only one time in three, so a tree has at most
        // four levels.
        if (depth < 3 && Pick(3) == 0)
        {
            // Half the time Pick(2) is nonzero and nullptr is passed; otherwise the one-byte
            // boundary "b" is used.
            part.SetBoundary(Pick(2) ? nullptr : "b");
            // Each nested part gets one to four children.
            const int children = 1 + Pick(4);
            for (int i = 0; i < children; ++i)
                Build(*part.AddPart(), depth + 1);
        }
    }
};

TEST_F(SerializedLengthTest, BoundHoldsForRandomTrees)
{
    for (int round = 0; round < 400; ++round)
    {
        CMimeMessage msg;
        Build(msg, 0);
        const int bound = msg.GetSerializedLength();
        // A bound of zero or less would make the exact-size buffer useless, so the round stops
        // there.
        ASSERT_GT(bound, 0) << "round " << round;
        std::vector<char> buf(static_cast<std::size_t>(bound));
        const int n = msg.Serialize(buf.data(), bound);
        ASSERT_GT(n, 0) << "round " << round << ", bound " << bound;
        ASSERT_LE(n, bound);
        // One byte less than the real output never passes for a whole message.
        EXPECT_EQ(msg.Serialize(buf.data(), n - 1), 0) << "round " << round;
        // And the output reads back.
        CMimeMessage back;
        // Only the n bytes that were written are parsed.
        EXPECT_GT(back.Parse(buf.data(), n), 0);
    }
}
} // namespace
