#pragma once
// How a failed libcurl transfer is put to the caller. Kept apart from the
// client so that the wording of failures that tests cannot provoke on
// loopback (a name that does not resolve, say) is still checked.

#include <exception>
#include <string>
#include <string_view>

namespace net::detail {

// The failure for a transfer that libcurl ended with curlCode (a CURLcode),
// osErrno (its CURLINFO_OS_ERRNO) and curlMessage (its error buffer, possibly
// empty). Always an HttpFailure or a SocketFailure.
std::exception_ptr TransferFailure(int curlCode, long osErrno, std::string_view curlMessage);

// The system's description of a socket error number, with a full stop.
std::string SocketErrorDescription(int errorNumber);

} // namespace net::detail
