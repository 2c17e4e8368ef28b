#pragma once
// How a call of the HTTP client ended, for tests that compare it with the
// text the program would show: nothing, or the failure it threw and whether
// that one names a socket error.

#include "net/Failures.h"

#include <string>

namespace testsupport {

struct CallEnd {
    bool failed = false;
    bool socketFailure = false;
    std::string text; // empty when the call succeeded
};

template <typename Call> CallEnd OutcomeOf(Call call)
{
    try {
        call();
        return {};
    } catch (const net::SocketFailure& failure) {
        return {true, true, failure.what()};
    } catch (const net::HttpFailure& failure) {
        return {true, false, failure.what()};
    }
}

} // namespace testsupport
