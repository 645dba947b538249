// The settings file's shape, as the editor's check takes it.

#include "editor/SettingsFileCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Each case pairs a settings text with whether SettingsFileCheck::hasExpectedContent takes it.
    // The texts taken have double-quoted name and val pairs in either order, each with whitespace
    // before it, a name without spaces, a val without '<', CRLF or tab whitespace, and a single
    // PROPERTIES root with nothing after it.
    TEST (SettingsFileCheck, TakesWhatTheFrameworkWritesAndNothingElse)
    {
        // The struct is unnamed because it is only used for this one array of cases.
        const struct
        {
            // The text is a C string: it is measured with strlen, so each case's bytes end at its
            // first zero byte.
            const char* text;
            // Whether the check is expected to accept the text.
            bool expected;
        } cases[] = {
            { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"sizeRatio\" "
              "val=\"0.5\"/>\n</PROPERTIES>\n",
              true },
            { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES/>\n", true },
            { "<PROPERTIES>\r\n\t<VALUE val=\"0.3\"  name=\"sizeRatio\" />\r\n</PROPERTIES>", true },
            { "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"\"/><VALUE name=\"other.key-2\" val=\"x y\"/></PROPERTIES>", true },
            { "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"W\xc3\xa4rme\"/></PROPERTIES>", true },
            { "<PROPERTIES><VALUE name=\"\" val=\"0.5\"/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name=\"sizeRatio\"/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name=\"a\" name=\"b\" val=\"1\"/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name=\"sizeRatio\"val=\"0.5\"/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name='sizeRatio' val='0.5'/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name=\"size Ratio\" val=\"0.5\"/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"a<b\"/></PROPERTIES>", false },
            { "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\"/></PROPERTIES>x", false },
            { "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\"/></PROPERTIE>", false },
            { "<OTHER/>", false },
            { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PROPERTIES/>", false },
            { "\xef\xbb\xbf<PROPERTIES/>", false },
            { "<PROPERTIES/><PROPERTIES/>", false },
        };

        // The failure message prints the rejected or wrongly accepted text, so a failing case can
        // be told apart from the others.
        for (const auto& c : cases)
            EXPECT_EQ (SettingsFileCheck::hasExpectedContent (c.text, std::strlen (c.text)), c.expected) << c.text;

        // A value the framework escaped for control characters is not ours either.
        const char withZero[] = "<PROPERTIES><VALUE name=\"a\" val=\"\0\"/></PROPERTIES>";
        // sizeof minus one keeps the zero byte inside val within the length and drops only the
        // terminator; strlen would have ended the text at that zero.
        EXPECT_FALSE (SettingsFileCheck::hasExpectedContent (withZero, sizeof (withZero) - 1));
    }
}
