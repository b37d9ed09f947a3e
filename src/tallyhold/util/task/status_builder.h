#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/log/log_sink.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "strings/ostringstream.h"
#include "util/task/source_location.h"

namespace util {

// Passes an error status on: it adds the place of the code that passes it, takes extra text
// streamed into it, can log the result, and converts to absl::Status or absl::StatusOr<T>.
//
//   if (!status.ok()) return util::StatusBuilder(status) << "while reading " << name;
//   return util::StatusBuilder(status).LogError().SetPrepend() << "Upload failed: ";
//
// A builder of an OK status allocates nothing, drops what is streamed into it and converts to OK.
// A builder belongs to one thread; the tables behind LogEveryN, LogEvery and VLog are shared and
// thread-safe.
class StatusBuilder {
 public:
  explicit StatusBuilder(absl::Status&& status,
                         SourceLocation location = SourceLocation::current());
  explicit StatusBuilder(const absl::Status& status,
                         SourceLocation location = SourceLocation::current());
  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&&) noexcept;
  StatusBuilder& operator=(StatusBuilder&&) noexcept;
  ~StatusBuilder();

  // Adds text to the status's message when the builder converts; how, the join style decides:
  // by default after the message and "; ".
  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (rep_ != nullptr) rep_->Stream() << value;
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }

  // Join styles. The text goes directly after (SetAppend) or before (SetPrepend) the message,
  // with no separator of its own.
  StatusBuilder& SetAppend() &;
  StatusBuilder&& SetAppend() && { return std::move(SetAppend()); }
  StatusBuilder& SetPrepend() &;
  StatusBuilder&& SetPrepend() && { return std::move(SetPrepend()); }

  // Logging of the finished status, reported at the builder's place. A FATAL severity ends the
  // process after the line is written.
  StatusBuilder& Log(absl::LogSeverity severity) &;
  StatusBuilder&& Log(absl::LogSeverity severity) && { return std::move(Log(severity)); }
  StatusBuilder& LogError() & { return Log(absl::LogSeverity::kError); }
  StatusBuilder&& LogError() && { return std::move(LogError()); }
  StatusBuilder& LogWarning() & { return Log(absl::LogSeverity::kWarning); }
  StatusBuilder&& LogWarning() && { return std::move(LogWarning()); }
  // Logs the first, the (n+1)-th, the (2n+1)-th... status finished at this place.
  StatusBuilder& LogEveryN(absl::LogSeverity severity, int n) &;
  StatusBuilder&& LogEveryN(absl::LogSeverity severity, int n) && {
    return std::move(LogEveryN(severity, n));
  }
  // Logs at most once per `period` at this place.
  StatusBuilder& LogEvery(absl::LogSeverity severity, absl::Duration period) &;
  StatusBuilder&& LogEvery(absl::LogSeverity severity, absl::Duration period) && {
    return std::move(LogEvery(severity, period));
  }
  // Logs at INFO with verbosity `level` when verbose logging of the builder's file reaches it.
  StatusBuilder& VLog(int level) &;
  StatusBuilder&& VLog(int level) && { return std::move(VLog(level)); }
  // Adds the current stack to the log line.
  StatusBuilder& LogStackTrace() &;
  StatusBuilder&& LogStackTrace() && { return std::move(LogStackTrace()); }
  // Sends the log line to `sink` too, or only to `sink`. The sink must outlive the builder.
  StatusBuilder& AlsoOutputToSink(absl::LogSink* sink) &;
  StatusBuilder&& AlsoOutputToSink(absl::LogSink* sink) && {
    return std::move(AlsoOutputToSink(sink));
  }
  StatusBuilder& OnlyOutputToSink(absl::LogSink* sink) &;
  StatusBuilder&& OnlyOutputToSink(absl::LogSink* sink) && {
    return std::move(OnlyOutputToSink(sink));
  }

  bool ok() const { return rep_ == nullptr; }

  // The finished status: the text joined in, logged as chosen, the builder's place added when it
  // has a message or payloads. A temporary builder is consumed: converting it again yields OK.
  operator absl::Status() const&;  // NOLINT(google-explicit-constructor)
  operator absl::Status() &&;      // NOLINT(google-explicit-constructor)

  // An OK builder yields an INTERNAL error, as an OK status is no StatusOr.
  template <typename T>
  operator absl::StatusOr<T>() const& {  // NOLINT(google-explicit-constructor)
    return ToStatusOr<T>(static_cast<absl::Status>(*this));
  }
  template <typename T>
  operator absl::StatusOr<T>() && {  // NOLINT(google-explicit-constructor)
    return ToStatusOr<T>(static_cast<absl::Status>(std::move(*this)));
  }

 private:
  enum class LogMode { kNone, kLog, kVLog, kEveryN, kEveryPeriod };
  enum class JoinStyle { kAnnotate, kAppend, kPrepend };

  struct Rep {
    explicit Rep(absl::Status s) : status(std::move(s)) {}
    Rep(const Rep& other);
    Rep& operator=(const Rep&) = delete;

    std::ostream& Stream();

    absl::Status status;
    LogMode logging_mode = LogMode::kNone;
    absl::LogSeverity severity = absl::LogSeverity::kInfo;
    int verbose_level = 0;
    int every_n = 1;
    absl::Duration period = absl::ZeroDuration();
    std::string message;
    std::unique_ptr<strings::OStringStream> stream;  // Made on the first streamed value.
    absl::LogSink* sink = nullptr;
    JoinStyle join_style = JoinStyle::kAnnotate;
    bool log_stack_trace = false;
    bool sink_also = true;
  };

  template <typename T>
  static absl::StatusOr<T> ToStatusOr(absl::Status status) {
    if (status.ok()) return OkIsNoStatusOr();
    return status;
  }
  static absl::Status OkIsNoStatusOr();

  static absl::Status JoinMessage(absl::Status status, const Rep& rep);
  StatusBuilder& SetLogging(LogMode mode, absl::LogSeverity severity);
  StatusBuilder& SetSink(absl::LogSink* sink, bool also);
  absl::Status Finalize();
  bool ShouldLog(const Rep& rep) const;
  void LogLine(const absl::Status& status, const Rep& rep) const;

  SourceLocation location_;
  std::unique_ptr<Rep> rep_;  // Null for an OK status or once consumed.
};

}  // namespace util
