#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kerpow::test
{

/** Runs call and returns the message of the Exception it throws. Records a test failure (and
    returns an empty string) when it throws nothing; an exception of another type escapes and
    fails the test on its own. */
template <typename Exception, typename Call>
std::string thrownMessage (Call&& call)
{
    try
    {
        call();
    }
    catch (const Exception& error)
    {
        return error.what();
    }
    ADD_FAILURE() << "expected an exception, none was thrown";
    return {};
}

/** For library messages that carry a prefix of their own (the JSON library's "[json.exception...] "). */
inline bool endsWith (const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare (text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace kerpow::test
