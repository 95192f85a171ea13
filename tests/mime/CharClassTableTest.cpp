/*
 * Checks CharClass against expected bit masks for chosen bytes, and checks that CHAR_ALNUM and
 * CHAR_PUNCT split the printable range between them.
 */
#include "mime/CharClassTable.h"

#include <gtest/gtest.h>

TEST(CharClassTable, ClassesOfRepresentativeBytes)
{
    struct Row
    {
        unsigned char ch;
        std::uint8_t bits;
    };
    const Row rows[] = {
        {0x00, 0x01}, {'\t', 0x03}, {'\n', 0x03}, {0x0B, 0x03}, {0x0C, 0x03}, {'\r', 0x03},
        {0x1F, 0x01}, {' ', 0x02},  {'0', 0x44},  {'9', 0x44},  {'A', 0x44},  {'F', 0x44},
        {'G', 0x04},  {'a', 0x04},  {'f', 0x04},  {'z', 0x04},  {'"', 0x30},  {'(', 0x30},
        {')', 0x30},  {',', 0x30},  {':', 0x30},  {';', 0x30},  {'<', 0x30},  {'=', 0x30},
        {'>', 0x30},  {'@', 0x30},  {'[', 0x30},  {'\\', 0x30}, {']', 0x30},  {'/', 0x10},
        {'?', 0x10},  {'!', 0x10},  {'~', 0x10},  {'`', 0x10},  {'_', 0x10},  {0x7F, 0x01},
        {0x80, 0x00}, {0xE9, 0x00}, {0xFF, 0x00},
    };
    // Each failure names its byte, so a wrong mask points at one table entry.
    for (const Row& r : rows)
        EXPECT_EQ(CharClass(r.ch), r.bits) << "byte " << int(r.ch);
}

TEST(CharClassTable, EveryPrintableByteHasExactlyOneBaseClass)
{
    // The loop covers 0x21 to 0x7E, so space and 0x7F are not checked here.
    for (int ch = 0x21; ch < 0x7F; ++ch)
    {
        const bool alnum = IsCharClass(ch, CHAR_ALNUM);
        const bool punct = IsCharClass(ch, CHAR_PUNCT);
        // EXPECT_NE on two bools demands exactly one of the two classes, so a byte in both classes
        // or in neither fails.
        EXPECT_NE(alnum, punct) << "byte " << ch;
    }
}
