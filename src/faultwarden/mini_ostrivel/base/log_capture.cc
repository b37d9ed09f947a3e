#include "mini_ostrivel/base/log_capture.h"

#include "gtest/gtest.h"
#include "mini_ostrivel/base/logging.h"

namespace logging {

LogCapture::LogCapture() {
  SetLogDestination({LOG_TO_STDERR});
  testing::internal::CaptureStderr();
}

LogCapture::~LogCapture() {
  Stop();
  SetLogDestination({1});
}

std::string LogCapture::Take() {
  std::string logged = Stop();
  testing::internal::CaptureStderr();
  return logged;
}

std::string LogCapture::Stop() { return testing::internal::GetCapturedStderr(); }

}  // namespace logging
