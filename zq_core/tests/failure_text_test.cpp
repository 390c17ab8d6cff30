/*
 * Throws different values and checks the text that failureText, which takes no argument, finds for
 * the exception being handled. It therefore has to be called inside a catch block.
 */
#include "zq_core/failure_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using zq::failureText;

TEST(FailureText, SaysWhatTheHandledExceptionSays)
{
    const struct {
        std::function<void()> raise;
        QString expected;
    } cases[] = {
        {[] { throw std::runtime_error("missing GStreamer element webrtcbin"); }, "missing GStreamer element webrtcbin"},
        {[] { throw std::invalid_argument("ünïcode"); }, "ünïcode"},
        {[] { throw 42; }, "an unknown failure"},
    };
    for (const auto &one : cases) {
        try {
            one.raise();
        } catch (...) {
            EXPECT_EQ(failureText(), one.expected);
            // Asking leaves the exception handled where it was.
            EXPECT_TRUE(std::current_exception());
        }
    }
    // With no exception in flight the text is empty.
    EXPECT_TRUE(failureText().isEmpty());
}
