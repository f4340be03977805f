#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rurored::localapi::http {

// The bytes of one request to the daemon. Method and path are copied as given. An absent body
// and an empty body are different requests: only a given body carries a Content-Type.
[[nodiscard]] std::string encode_request(std::string_view method, std::string_view path,
                                         const std::optional<std::string>& body);

}  // namespace rurored::localapi::http
