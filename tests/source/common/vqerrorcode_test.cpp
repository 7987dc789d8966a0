/*
 * Checks the text vqErrorString gives for each code from 0 to 17, and that 18 and the largest u32
 * fall back to the same text as the unnamed code 2.
 */
#include "common/vqerrorcode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    u32 nCode;
    const char* szName;
};

static const Case kCases[] = {
    // success
    {0, "No Error"},
    {1, "No Error"},
    // the one gap below the named codes
    {2, "Unknown Error"},
    // named codes
    {3, "vqErr_InvArg"},
    {4, "vqErr_BufferFull"},
    {5, "vqErr_Failed"},
    {6, "vqErr_NotSupport"},
    {7, "vqErr_OutOfMemory"},
    {8, "vqErr_InvResource"},
    {9, "vqErr_NotFound"},
    {10, "vqErr_InvGrmr"},
    {11, "vqErr_InvCall"},
    {12, "vqErr_SyntaxError"},
    {13, "vqErr_Reset"},
    {14, "vqErr_Ended"},
    {15, "vqErr_Idle"},
    {16, "vqErr_CanNotSaveFile"},
    {17, "vqErr_InvName"},
    // past the table
    {18, "Unknown Error"},
    {0xFFFFFFFFu, "Unknown Error"},
};

TEST(VqErrorString, NamesEveryCode)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nCode);
        // The std::string makes EXPECT_EQ compare characters; two const char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(vqErrorString(c.nCode)), c.szName);
    }
}

} // namespace
