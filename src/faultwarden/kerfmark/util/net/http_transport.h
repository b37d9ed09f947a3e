#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kerfmark/util/file/file_io.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// Header names to values. Headers are sent in ascending byte order of their names.
using HTTPHeaderMap = std::map<std::string, std::string>;

// The source of a request body.
class HTTPRequestBody {
 public:
  virtual ~HTTPRequestBody() = default;

  // Places 1 to `max_len` bytes, 0 at the end of the body, or -1 on failure (logged by the source).
  virtual FileOperationResult ReadChunk(uint8_t* buffer, size_t max_len) = 0;
};

// One HTTP request, described by its fields and then performed once, synchronously. Used by one
// thread.
class HTTPTransport {
 public:
  HTTPTransport(const HTTPTransport&) = delete;
  HTTPTransport& operator=(const HTTPTransport&) = delete;
  virtual ~HTTPTransport();

  // A transport of this platform, with the method "POST", no headers, no body and a timeout of
  // 15 seconds.
  static std::unique_ptr<HTTPTransport> Create();

  void SetURL(const std::string& url) { url_ = url; }
  void SetMethod(const std::string& method) { method_ = method; }
  // A valid "Content-Length" header sends the body with that length; without one, or with one that
  // is not a plain decimal number, the body is sent in chunks.
  void SetHeader(const std::string& name, const std::string& value) { headers_[name] = value; }
  void SetBodyStream(std::unique_ptr<HTTPRequestBody> body) { body_ = std::move(body); }
  void SetTimeout(double seconds) { timeout_ = seconds; }
  void SetRootCACertificatePath(const base::FilePath& path) { root_ca_certificate_path_ = path; }

  // Sends the request and waits for the answer. True when the status is 200 to 203; then, when
  // `response_body` is given, it holds the whole body. A header whose name or value holds CR, LF or
  // NUL fails the request before anything is sent. Every failure writes one ERROR line.
  virtual bool ExecuteSynchronously(std::string* response_body) = 0;

 protected:
  HTTPTransport();

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  const HTTPHeaderMap& headers() const { return headers_; }
  HTTPRequestBody* body() const { return body_.get(); }
  double timeout() const { return timeout_; }

 private:
  std::string url_;
  std::string method_ = "POST";
  base::FilePath root_ca_certificate_path_;  // Not used on Windows: the system's store decides.
  HTTPHeaderMap headers_;
  std::unique_ptr<HTTPRequestBody> body_;
  double timeout_ = 15.0;
};

}  // namespace kerfmark
