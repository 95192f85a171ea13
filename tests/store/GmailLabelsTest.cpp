// One Gmail label as X-GM-LABELS writes it: quoted, an atom, or a system label such as \Inbox.
#include "store/imap/CGmailLabels.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(GmailLabels, ReadsQuotedAtomAndSystemLabelsAndRefusesTheRest)
{
    struct CRow
    {
        std::string strText;
        bool bRead;
        std::string strLabel; // when read
        size_t nNext;         // where reading goes on
    };
    const CRow rows[] = {
        {"\"Werk\" x", true, "Werk", 6},
        {"\"met \\\"aanhalingstekens\\\" en \\\\\")", true, "met \"aanhalingstekens\" en \\", 32},
        {"&AOk-t&AOk-)", true, "&AOk-t&AOk-", 11},
        {"\\Inbox \\Important", true, "\\Inbox", 6},
        {"\\", false, "", 0},
        {"\\)", false, "", 0},
        {")", false, "", 0},
        {"", false, "", 0},
        {"\"niet af", false, "", 0},
        {"\"regel\r\neinde\"", false, "", 0},
        {"{5}\r\nlabel", false, "", 0}, // Gmail sends no literals: one is refused
    };
    for (const CRow& row : rows)
    {
        size_t i = 0;
        std::string strLabel;
        EXPECT_EQ(CGmailLabels::ReadLabel(row.strText.data(), row.strText.size(), &i, &strLabel),
                  row.bRead)
            << row.strText;
        if (!row.bRead)
            continue;
        EXPECT_EQ(strLabel, row.strLabel) << row.strText;
        EXPECT_EQ(i, row.nNext) << row.strText;
    }
}

} // namespace
