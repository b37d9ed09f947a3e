#include "kerfmark/util/net/http_transport.h"

namespace kerfmark {

HTTPTransport::HTTPTransport() = default;

HTTPTransport::~HTTPTransport() = default;

}  // namespace kerfmark
