// Line-end conversion: whole texts and the piecewise converter behind the read stream.
#include "store/CLineEnds.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One case for the whole-text conversions: the input, what ToCrlf and ToLf must make of it, and
// the form Detect must report for it.
struct CRow
{
    std::string m_strIn;
    std::string m_strCrlf;
    std::string m_strLf;
    CLineEnds::EForm m_form;
};

const std::vector<CRow>& Rows()
{
    // Function-local static, built once on first call and shared by both tests. A text with no
    // line end at all, including the empty one, is detected as Crlf. The rows with an embedded NUL
    // are built with an explicit length, so the NUL and the bytes after it stay part of the text.
    static const std::vector<CRow> vec = {
        {"", "", "", CLineEnds::EForm::Crlf},
        {"no line end", "no line end", "no line end", CLineEnds::EForm::Crlf},
        {"a\nb\n", "a\r\nb\r\n", "a\nb\n", CLineEnds::EForm::Lf},
        {"a\r\nb\r\n", "a\r\nb\r\n", "a\nb\n", CLineEnds::EForm::Crlf},
        {"\n\n", "\r\n\r\n", "\n\n", CLineEnds::EForm::Lf},
        // mixed: the first line end decides the form
        {"a\r\nb\nc", "a\r\nb\r\nc", "a\nb\nc", CLineEnds::EForm::Crlf},
        {"a\nb\r\nc", "a\r\nb\r\nc", "a\nb\nc", CLineEnds::EForm::Lf},
        // a lone CR is no line end and stays
        {"a\rb\r", "a\rb\r", "a\rb\r", CLineEnds::EForm::Crlf},
        {"a\r\r\nb", "a\r\r\nb", "a\r\nb", CLineEnds::EForm::Crlf},
        {std::string("x\0\ny", 4), std::string("x\0\r\ny", 5), std::string("x\0\ny", 4),
         CLineEnds::EForm::Lf},
    };
    return vec;
}

TEST(LineEnds, WholeTexts)
{
    for (const CRow& row : Rows())
    {
        EXPECT_EQ(CLineEnds::ToCrlf(row.m_strIn), row.m_strCrlf) << row.m_strIn;
        EXPECT_EQ(CLineEnds::ToLf(row.m_strIn), row.m_strLf) << row.m_strIn;
        EXPECT_EQ(CLineEnds::Detect(row.m_strIn), row.m_form) << row.m_strIn;
        // FromCrlf is given text already in CRLF form: asked for Lf it must agree with ToLf, and
        // asked for Crlf it must leave the text unchanged.
        EXPECT_EQ(CLineEnds::FromCrlf(row.m_strCrlf, CLineEnds::EForm::Lf),
                  CLineEnds::ToLf(row.m_strCrlf));
        EXPECT_EQ(CLineEnds::FromCrlf(row.m_strCrlf, CLineEnds::EForm::Crlf), row.m_strCrlf);
    }
}

// Every way of cutting the input into two pieces, with every output room from 1 byte up,
// gives what the whole-text conversion gives.
TEST(LineEnds, PiecewiseEqualsWhole)
{
    std::vector<std::string> vecInputs;
    for (const CRow& row : Rows())
        vecInputs.push_back(row.m_strIn);
    // Extra input mixing CRLF, lone LF and lone CR, ending in a lone CR, so the last input byte is
    // a CR with nothing after it.
    vecInputs.push_back("\r\n\n\r\r\n\n\nend\r");
    for (const std::string& strIn : vecInputs)
    {
        const std::string strWant = CLineEnds::ToCrlf(strIn);
        for (size_t nCut = 0; nCut <= strIn.size(); ++nCut)
        {
            // Room goes one past the expected length. With 1 byte, a \n that becomes \r\n cannot
            // be written in one call, so the writer must carry the rest to a later call. For
            // "a\nb\n" the expected "a\r\nb\r\n" is 6 bytes, so rooms 1 to 7 are tried.
            for (size_t nRoom = 1; nRoom <= strWant.size() + 1; ++nRoom)
            {
                CLineEnds::CCrlfWriter writer;
                std::string strOut;
                std::vector<char> vecBuf(nRoom);
                for (std::string_view strPiece : {std::string_view(strIn).substr(0, nCut),
                                                  std::string_view(strIn).substr(nCut)})
                {
                    while (!strPiece.empty())
                    {
                        size_t nUsed = 0;
                        const size_t n = writer.Convert(strPiece, vecBuf.data(), nRoom, &nUsed);
                        // Every call must either write or consume something; otherwise this loop
                        // would never end.
                        ASSERT_TRUE(n > 0 || nUsed > 0);
                        strOut.append(vecBuf.data(), n);
                        strPiece.remove_prefix(nUsed);
                    }
                }
                size_t n = 0;
                // After the last piece, FlushPending is called until it returns 0, so any bytes
                // the writer still holds reach the output.
                while ((n = writer.FlushPending(vecBuf.data(), nRoom)) > 0)
                    strOut.append(vecBuf.data(), n);
                EXPECT_EQ(strOut, strWant) << "cut " << nCut << " room " << nRoom;
            }
        }
    }
}
} // namespace
