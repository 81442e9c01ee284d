#pragma once

#include "platform/http.h"
#include "platform/pending.h"

#include <string>
#include <utility>
#include <vector>

namespace zarnavo::platform {

// A request with a method, headers and a body, for a web service that is more than a GET: the
// games service's JSON calls. The same bounds hold as for GETs (http and https only, the time
// limits, MAX_TEXT_BYTES of answer), and such a request never follows a redirect, so its headers
// and body go to the address given and nowhere else.
struct HttpRequest {
    std::string method = "GET";  // GET, POST or PUT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Sends such requests. The answer comes in a later frame, as Http's do; unlike a GET's, it keeps
// the body of an answer with any HTTP status, since a service explains its refusals there (`ok`
// still holds for a 2xx answer only).
class HttpSender {
public:
    virtual ~HttpSender() = default;
    virtual Pending<TextAnswer> Send(HttpRequest request) = 0;
};

}  // namespace zarnavo::platform
