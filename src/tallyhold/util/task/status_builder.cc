/*
 * Turns an error status and the text streamed after it into a finished status, logging it on the
 * way if asked. The constructors allocate a Rep only for an error, so a null rep_ stands for OK
 * and the setters and conversions test for it first. Both conversions to absl::Status end in
 * Finalize, which takes the Rep, joins the text, decides on logging, writes the line and adds the
 * builder's place, in that order. The rate limits and the per-file verbose sites outlive the
 * builders: they sit in static tables under mutexes, keyed by the pointer to the file name.
 */
#include "util/task/status_builder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/base/no_destructor.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/log/internal/vlog_config.h"
#include "absl/log/log.h"
#include "absl/log/log_entry.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/examine_stack.h"
#include "util/task/status.h"
#include "util/task/status_text.h"
#include "util/task/status_trace.h"

namespace util {
namespace {

// A place, by the identity of its file-name pointer and its line: two places in one file with
// different pointers are different places.
using Place = std::pair<const char*, uint32_t>;

// A table of what each place did last, shared by every builder of the process and never freed.
template <typename Value>
class PlaceTable {
 public:
  // Calls `update` on the entry of `place` under the table's mutex and returns its result.
  template <typename Update>
  bool Apply(Place place, Update update) {
    const absl::MutexLock lock(&mutex_);
    // A missing entry is created value-initialized: the count 0 or, for absl::Time, the Unix
    // epoch. Both let the first status of a place through. The mutex is not reentrant, so `update`
    // must not call Apply on the same table.
    return update(entries_[place]);
  }

 private:
  absl::Mutex mutex_;
  absl::flat_hash_map<Place, Value> entries_ ABSL_GUARDED_BY(mutex_);
};

// Verbose logging is switched on per file; each file gets one site, which the log library keeps
// up to date and which must therefore never be freed.
absl::log_internal::VLogSite& VLogSiteFor(const char* file_name) {
  static absl::NoDestructor<absl::Mutex> mutex;
  static absl::NoDestructor<absl::flat_hash_map<const char*, absl::log_internal::VLogSite*>> sites;
  const absl::MutexLock lock(mutex.get());
  // The map holds pointers because a flat_hash_map moves its values when it grows, while the log
  // library keeps the address of a site.
  absl::log_internal::VLogSite*& site = (*sites)[file_name];
  if (site == nullptr) site = new absl::log_internal::VLogSite(file_name);
  return *site;
}

// Brings a severity cast from a stray number into range. A value above FATAL becomes ERROR, so
// only FATAL itself ends the process.
absl::LogSeverity Clamp(absl::LogSeverity severity) {
  if (severity < absl::LogSeverity::kInfo) return absl::LogSeverity::kInfo;
  if (severity > absl::LogSeverity::kFatal) return absl::LogSeverity::kError;
  return severity;
}

bool HasPayloads(const absl::Status& status) {
  bool any = false;
  status.ForEachPayload([&any](absl::string_view, const absl::Cord&) { any = true; });
  return any;
}

}  // namespace

// Leaves out `stream`, which writes into the message of `other`. The copy has the text so far and
// makes a stream of its own when more comes in.
StatusBuilder::Rep::Rep(const Rep& other)
    : status(other.status),
      logging_mode(other.logging_mode),
      severity(other.severity),
      verbose_level(other.verbose_level),
      every_n(other.every_n),
      period(other.period),
      message(other.message),
      sink(other.sink),
      join_style(other.join_style),
      log_stack_trace(other.log_stack_trace),
      sink_also(other.sink_also) {}

// The stream keeps the address of `message`. Moving a builder moves just the pointer to its Rep,
// so that address stays good.
std::ostream& StatusBuilder::Rep::Stream() {
  if (stream == nullptr) stream = std::make_unique<strings::OStringStream>(&message);
  return *stream;
}

StatusBuilder::StatusBuilder(absl::Status&& status, SourceLocation location)
    : location_(location), rep_(status.ok() ? nullptr : std::make_unique<Rep>(std::move(status))) {}

StatusBuilder::StatusBuilder(const absl::Status& status, SourceLocation location)
    : location_(location), rep_(status.ok() ? nullptr : std::make_unique<Rep>(status)) {}

StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : location_(other.location_),
      rep_(other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_)) {}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this == &other) return *this;
  location_ = other.location_;
  rep_ = other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_);
  return *this;
}

StatusBuilder::StatusBuilder(StatusBuilder&&) noexcept = default;
StatusBuilder& StatusBuilder::operator=(StatusBuilder&&) noexcept = default;
StatusBuilder::~StatusBuilder() = default;

// The setters change nothing on an OK builder, which has nothing to join or log.

StatusBuilder& StatusBuilder::SetAppend() & {
  if (rep_ != nullptr) rep_->join_style = JoinStyle::kAppend;
  return *this;
}

StatusBuilder& StatusBuilder::SetPrepend() & {
  if (rep_ != nullptr) rep_->join_style = JoinStyle::kPrepend;
  return *this;
}

StatusBuilder& StatusBuilder::Log(absl::LogSeverity severity) & {
  return SetLogging(LogMode::kLog, severity);
}

StatusBuilder& StatusBuilder::LogEveryN(absl::LogSeverity severity, int n) & {
  // ShouldLog takes the count modulo every_n: 0 would divide by zero, and a negative n would
  // become a huge unsigned number.
  if (rep_ != nullptr) rep_->every_n = n < 1 ? 1 : n;
  return SetLogging(LogMode::kEveryN, severity);
}

StatusBuilder& StatusBuilder::LogEvery(absl::LogSeverity severity, absl::Duration period) & {
  if (rep_ != nullptr) rep_->period = period;
  return SetLogging(LogMode::kEveryPeriod, severity);
}

StatusBuilder& StatusBuilder::VLog(int level) & {
  if (rep_ != nullptr) rep_->verbose_level = level;
  return SetLogging(LogMode::kVLog, absl::LogSeverity::kInfo);
}

StatusBuilder& StatusBuilder::LogStackTrace() & {
  if (rep_ != nullptr) rep_->log_stack_trace = true;
  return *this;
}

StatusBuilder& StatusBuilder::AlsoOutputToSink(absl::LogSink* sink) & {
  return SetSink(sink, /*also=*/true);
}

StatusBuilder& StatusBuilder::OnlyOutputToSink(absl::LogSink* sink) & {
  return SetSink(sink, /*also=*/false);
}

// The logging setters share one mode, so the last call wins: LogError() and then VLog(1) logs only
// as VLog does.
StatusBuilder& StatusBuilder::SetLogging(LogMode mode, absl::LogSeverity severity) {
  if (rep_ == nullptr) return *this;
  rep_->logging_mode = mode;
  rep_->severity = severity;
  return *this;
}

// Choosing a sink does not switch logging on: while the mode is kNone, nothing reaches the sink.
StatusBuilder& StatusBuilder::SetSink(absl::LogSink* sink, bool also) {
  if (rep_ == nullptr) return *this;
  rep_->sink = sink;
  rep_->sink_also = also;
  return *this;
}

StatusBuilder::operator absl::Status() const& {
  if (rep_ == nullptr) return absl::OkStatus();
  // Finishes a copy, so the builder can convert again. Each conversion also logs again and counts
  // again for LogEveryN.
  return StatusBuilder(*this).Finalize();
}

StatusBuilder::operator absl::Status() && {
  if (rep_ == nullptr) return absl::OkStatus();
  return Finalize();
}

absl::Status StatusBuilder::OkIsNoStatusOr() {
  return absl::InternalError("An OK status is not a valid constructor argument to StatusOr<T>");
}

absl::Status StatusBuilder::Finalize() {
  const std::unique_ptr<Rep> rep = std::move(rep_);
  absl::Status status = JoinMessage(std::move(rep->status), *rep);
  // Comes before the place is added: the line already carries that place as its own file and line,
  // and the text would list it a second time.
  if (ShouldLog(*rep)) LogLine(status, *rep);
  if (!status.ok() && (!status.message().empty() || HasPayloads(status))) {
    AddSourceLocation(&status, location_);
  }
  return status;
}

// Finalize has moved the status out of `rep` by now, so only the parameter `status` may be read
// here. With the message "M" and the text "T" the styles give "M; T", "MT" and "TM".
absl::Status StatusBuilder::JoinMessage(absl::Status status, const Rep& rep) {
  if (rep.message.empty()) return status;
  switch (rep.join_style) {
    case JoinStyle::kAnnotate:
      return AnnotateStatus(status, rep.message);
    case JoinStyle::kAppend:
    case JoinStyle::kPrepend: {
      const std::string message = rep.join_style == JoinStyle::kAppend
                                      ? absl::StrCat(status.message(), rep.message)
                                      : absl::StrCat(rep.message, status.message());
      absl::Status joined = StatusWithNewMessage(status, message);
      // An error can carry another canonical code than its space maps to, such as INTERNAL on a
      // Posix code 2. The joined status gets the code of the one passed in.
      SetCanonicalCode(MapToCanonicalCode(status.raw_code()), &joined);
      return joined;
    }
  }
  return status;
}

bool StatusBuilder::ShouldLog(const Rep& rep) const {
  const Place place(location_.file_name(), location_.line());
  switch (rep.logging_mode) {
    case LogMode::kNone:
      return false;
    case LogMode::kLog:
      return true;
    case LogMode::kVLog:
      return VLogSiteFor(location_.file_name()).IsEnabled(rep.verbose_level);
    case LogMode::kEveryN: {
      static absl::NoDestructor<PlaceTable<uint32_t>> counts;
      return counts->Apply(place, [&rep](uint32_t& count) {
        // The count before the increment decides: with every_n 3 the counts 0, 1, 2, 3 log the
        // first and the fourth status.
        return count++ % static_cast<uint32_t>(rep.every_n) == 0;
      });
    }
    case LogMode::kEveryPeriod: {
      static absl::NoDestructor<PlaceTable<absl::Time>> next_times;
      const absl::Time now = absl::Now();
      return next_times->Apply(place, [&rep, now](absl::Time& next) {
        if (now < next) return false;
        // The pause runs from the last status let through; refused ones do not extend it. With 10
        // seconds, a line at second 0 blocks second 9 and allows second 10.
        next = now + rep.period;
        return true;
      });
    }
  }
  return false;
}

void StatusBuilder::LogLine(const absl::Status& status, const Rep& rep) const {
  std::string text = StatusToString(status);
  // This is the stack of the conversion, not of the place where the error arose.
  if (rep.log_stack_trace) absl::StrAppend(&text, "\n", base::CurrentStackTrace());
  const absl::LogSeverity severity =
      rep.logging_mode == LogMode::kVLog ? absl::LogSeverity::kInfo : Clamp(rep.severity);
  // Reported at the builder's place: the line means the code that passed the status on.
  const char* file_name = location_.file_name();
  const int line = static_cast<int>(location_.line());
  const int verbosity =
      rep.logging_mode == LogMode::kVLog ? rep.verbose_level : absl::LogEntry::kNoVerbosityLevel;
  // ToSinkAlso and ToSinkOnly need a sink, so a null one takes the ordinary route, even when set
  // by OnlyOutputToSink.
  if (rep.sink == nullptr) {
    LOG(LEVEL(severity)).AtLocation(file_name, line).WithVerbosity(verbosity) << text;
  } else if (rep.sink_also) {
    LOG(LEVEL(severity)).AtLocation(file_name, line).WithVerbosity(verbosity).ToSinkAlso(rep.sink)
        << text;
  } else {
    LOG(LEVEL(severity)).AtLocation(file_name, line).WithVerbosity(verbosity).ToSinkOnly(rep.sink)
        << text;
  }
}

}  // namespace util
