#include "kerfmark/util/net/http_transport_win.h"

#include <windows.h>

#include <winhttp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "absl/strings/escaping.h"
#include "kerfmark/util/net/chunk_framing.h"
#include "kerfmark/util/net/http_transport.h"
#include "kerfmark/util/net/module_version_win.h"
#include "kerfmark/util/net/parse_size_decimal.h"
#include "mini_ostrivel/base/logging.h"
#include "mini_ostrivel/base/string_printf.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace kerfmark {
namespace {

constexpr char kLibraryName[] = "Kerfmark";
constexpr char kLibraryVersion[] = "0.8.0";
constexpr size_t kResponseReadSize = 4096;
constexpr DWORD kFirstAcceptedStatus = 200;
constexpr DWORD kLastAcceptedStatus = 203;
constexpr DWORD kWindowsNt32 = VOS_NT_WINDOWS32;

std::string FileVersion(const VS_FIXEDFILEINFO& info) {
  const auto part = [](DWORD word) { return static_cast<unsigned long>(word); };
  return base::PrintfToString(
      "%lu.%lu.%lu.%lu", part(HIWORD(info.dwFileVersionMS)), part(LOWORD(info.dwFileVersionMS)),
      part(HIWORD(info.dwFileVersionLS)), part(LOWORD(info.dwFileVersionLS)));
}

// The text is built first: building the log line may change the thread's last error.
void LogFailure(const char* what) {
  const std::string text = WinHttpErrorText(what);
  MO_LOG(ERROR) << text;
}

// A WinHTTP handle, closed with a logged failure.
class ScopedInternet {
 public:
  explicit ScopedInternet(HINTERNET handle = nullptr) : handle_(handle) {}
  ScopedInternet(const ScopedInternet&) = delete;
  ScopedInternet& operator=(const ScopedInternet&) = delete;
  ~ScopedInternet() {
    if (handle_ != nullptr && !WinHttpCloseHandle(handle_)) LogFailure("WinHttpCloseHandle");
  }

  HINTERNET get() const { return handle_; }
  bool is_valid() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

bool Fail(const char* what) {
  LogFailure(what);
  return false;
}

class HTTPTransportWin final : public HTTPTransport {
 public:
  HTTPTransportWin() = default;
  ~HTTPTransportWin() override = default;

  bool ExecuteSynchronously(std::string* response_body) override;

 private:
  // Adds the headers, all but Content-Length, and answers whether the body goes in chunks and with
  // what total length.
  bool AddHeaders(HINTERNET request, bool* chunked, DWORD* total_length) const;
  bool SendBody(HINTERNET request, bool chunked) const;
};

bool AddHeaderLine(HINTERNET request, const std::wstring& line) {
  if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                WINHTTP_ADDREQ_FLAG_ADD)) {
    return Fail("WinHttpAddRequestHeaders");
  }
  return true;
}

bool HTTPTransportWin::AddHeaders(HINTERNET request, bool* chunked, DWORD* total_length) const {
  *chunked = true;
  size_t content_length = 0;
  for (const auto& [name, value] : headers()) {
    if (name == "Content-Length") {
      *chunked = !base::ParseSizeDecimal(value, &content_length);
      continue;
    }
    std::string line = name;
    line.append(": ").append(value).append("\r\n");
    if (!AddHeaderLine(request, base::Utf8ToUtf16(line))) return false;
  }
  if (*chunked) {
    *total_length = 0;
    return AddHeaderLine(request, L"Transfer-Encoding: chunked\r\n");
  }
  *total_length = content_length <= MAXDWORD ? static_cast<DWORD>(content_length) : 0;
  return true;
}

bool HTTPTransportWin::SendBody(HINTERNET request, bool chunked) const {
  // The framing is written around the data in place, so no piece is copied.
  auto buffer = std::make_unique<ChunkBuffer>();
  for (;;) {
    const FileOperationResult read =
        body() == nullptr ? 0 : body()->ReadChunk(buffer->data(), ChunkBuffer::kMaxData);
    if (read < 0) return false;
    const size_t length = static_cast<size_t>(read);
    const std::string_view piece =
        chunked ? buffer->FrameChunk(length)
                : std::string_view(reinterpret_cast<const char*>(buffer->data()), length);
    DWORD written = 0;
    if (!piece.empty() &&
        !WinHttpWriteData(request, piece.data(), static_cast<DWORD>(piece.size()), &written)) {
      return Fail("WinHttpWriteData");
    }
    if (length == 0) return true;
  }
}

bool HTTPTransportWin::ExecuteSynchronously(std::string* response_body) {
  for (const auto& [name, value] : headers()) {
    if (!IsSafeHeaderText(name) || !IsSafeHeaderText(value)) {
      // Escaped, so that the name cannot forge a line of the log.
      MO_LOG(ERROR) << "header with a line break or NUL: " << absl::CHexEscape(name);
      return false;
    }
  }

  // Declared in this order, the handles close in the reverse one: request, connection, session.
  ScopedInternet session(WinHttpOpen(base::Utf8ToUtf16(UserAgent()).c_str(),
                                     WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.is_valid()) return Fail("WinHttpOpen");
  const int timeout_ms = static_cast<int>(timeout() * 1000);
  if (!WinHttpSetTimeouts(session.get(), timeout_ms, timeout_ms, timeout_ms, timeout_ms)) {
    return Fail("WinHttpSetTimeouts");
  }

  const std::wstring url = base::Utf8ToUtf16(this->url());
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  // Lengths of -1 ask for pointers into `url`.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return Fail("WinHttpCrackUrl");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring resource(parts.lpszUrlPath, parts.dwUrlPathLength);
  const std::wstring_view extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  resource.append(extra.substr(0, extra.find(L'#')));

  ScopedInternet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection.is_valid()) return Fail("WinHttpConnect");
  ScopedInternet request(
      WinHttpOpenRequest(connection.get(), base::Utf8ToUtf16(method()).c_str(), resource.c_str(),
                         nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request.is_valid()) return Fail("WinHttpOpenRequest");

  bool chunked = true;
  DWORD total_length = 0;
  if (!AddHeaders(request.get(), &chunked, &total_length)) return false;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, total_length, 0)) {
    return Fail("WinHttpSendRequest");
  }
  if (!SendBody(request.get(), chunked)) return false;
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return Fail("WinHttpReceiveResponse");

  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return Fail("WinHttpQueryHeaders");
  }
  if (status < kFirstAcceptedStatus || status > kLastAcceptedStatus) {
    MO_LOG(ERROR) << base::PrintfToString("HTTP status %lu", status);
    return false;
  }

  if (response_body != nullptr) {
    response_body->clear();
    char piece[kResponseReadSize];
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(request.get(), piece, sizeof(piece), &read)) {
        return Fail("WinHttpReadData");
      }
      if (read == 0) break;
      response_body->append(piece, read);
    }
  }
  return true;
}

}  // namespace

std::string UserAgent() {
  std::string user_agent = base::PrintfToString("%s/%s WinHTTP", kLibraryName, kLibraryVersion);
  VS_FIXEDFILEINFO info;
  if (GetModuleVersionAndType(base::FilePath(L"winhttp.dll"), &info)) {
    user_agent += "/" + FileVersion(info);
  }
  if (GetModuleVersionAndType(base::FilePath(L"kernel32.dll"), &info) &&
      (info.dwFileOS & kWindowsNt32) == kWindowsNt32) {
    user_agent += " Windows_NT/" + FileVersion(info) + " (x64";
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) {
      MO_PLOG(WARNING, logging::LastErrorCode()) << "IsWow64Process";
    } else if (wow64) {
      user_agent += "; WoW64";
    }
    user_agent += ")";
  }
  return user_agent;
}

std::string WinHttpErrorText(const char* what) {
  const DWORD error = GetLastError();
  char text[256];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                     GetModuleHandleW(L"winhttp.dll"), error, 0, text, sizeof(text), nullptr);
  if (length == 0) {
    return base::PrintfToString("%s: error 0x%lx while retrieving error 0x%lx", what,
                                GetLastError(), error);
  }
  if (text[length - 1] == ' ') --length;
  return base::PrintfToString("%s: %.*s (0x%lx)", what, static_cast<int>(length), text, error);
}

std::unique_ptr<HTTPTransport> HTTPTransport::Create() {
  return std::make_unique<HTTPTransportWin>();
}

}  // namespace kerfmark
