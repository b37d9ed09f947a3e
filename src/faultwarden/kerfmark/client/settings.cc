#include "kerfmark/client/settings.h"

#include <cstdio>
#include <string>
#include <utility>

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

Settings::~Settings() { state_ = State::kDestroyed; }

Settings::LockedHandle::LockedHandle(LockedHandle&& that) noexcept
    : file_(std::exchange(that.file_, INVALID_HANDLE_VALUE)) {}

Settings::LockedHandle& Settings::LockedHandle::operator=(LockedHandle&& that) noexcept {
  reset();
  file_ = std::exchange(that.file_, INVALID_HANDLE_VALUE);
  return *this;
}

void Settings::LockedHandle::reset() {
  if (!is_valid()) return;
  LoggingUnlockFile(file_);
  CheckedCloseFile(std::exchange(file_, INVALID_HANDLE_VALUE));
}

bool Settings::Initialize(const base::FilePath& path) {
  state_ = State::kInitializing;
  path_ = path;
  Data data;
  if (!OpenForUpdate(&data).is_valid()) return false;
  state_ = State::kValid;
  return true;
}

bool Settings::GetClientID(UUID* client_id) {
  Data data;
  if (!ReadShared(&data)) return false;
  *client_id = data.client_id;
  return true;
}

bool Settings::SetUploadsEnabled(bool enabled) {
  return Update([enabled](Data& data) {
    data.options =
        enabled ? data.options | Data::kUploadsEnabled : data.options & ~Data::kUploadsEnabled;
  });
}

bool Settings::SetLastUploadAttemptTime(int64_t time) {
  return Update([time](Data& data) { data.last_upload_attempt_time = time; });
}

bool Settings::Update(absl::FunctionRef<void(Data& data)> change) {
  Data data;
  const LockedHandle file = OpenForUpdate(&data);
  if (!file.is_valid()) return false;
  change(data);
  return WriteSettings(file.get(), data);
}

Settings::LockedHandle Settings::OpenLockedFile(Open open, FileWriteMode mode,
                                                FileLocking locking) {
  FileHandle file = INVALID_HANDLE_VALUE;
  switch (open) {
    case Open::kLoggingReadOnly:
      file = LoggingOpenFileForRead(path_);
      break;
    case Open::kLoggingReadWrite:
      file = LoggingOpenFileForReadAndWrite(path_, mode, FilePermissions::kOwnerOnly);
      break;
    case Open::kSilentReadWrite:
      file = OpenFileForReadAndWrite(path_, mode, FilePermissions::kOwnerOnly);
      break;
  }
  if (file == INVALID_HANDLE_VALUE) return {};
  if (LoggingLockFile(file, locking, FileLockingBlocking::kBlocking) !=
      FileLockingResult::kSuccess) {
    CheckedCloseFile(file);
    return {};
  }
  return LockedHandle(file);
}

Settings::LockedHandle Settings::OpenForUpdate(Data* data) {
  LockedHandle file;
  bool log_read_error = true;
  if (state_ != State::kValid) {
    // While initializing, a missing file is made without a word: it is expected the first time.
    file =
        OpenLockedFile(Open::kSilentReadWrite, FileWriteMode::kReuseOnly, FileLocking::kExclusive);
    if (!file.is_valid()) {
      file = OpenLockedFile(Open::kSilentReadWrite, FileWriteMode::kCreateOrFail,
                            FileLocking::kExclusive);
      log_read_error = !file.is_valid();
    }
  }
  if (!file.is_valid()) {
    file = OpenLockedFile(Open::kLoggingReadWrite, FileWriteMode::kReuseOrCreate,
                          FileLocking::kExclusive);
    if (!file.is_valid()) return {};
    log_read_error = true;
  }
  if (ReadSettings(file.get(), data, log_read_error)) return file;
  if (RecoverSettings(file.get(), data)) return file;
  return {};
}

bool Settings::ReadShared(Data* data) {
  {
    const LockedHandle file =
        OpenLockedFile(Open::kLoggingReadOnly, FileWriteMode::kReuseOnly, FileLocking::kShared);
    if (!file.is_valid()) return false;
    if (ReadSettings(file.get(), data, /*log_read_error=*/true)) return true;
  }
  // The repair needs the exclusive lock, so the shared one goes first.
  return RecoverSettings(INVALID_HANDLE_VALUE, data);
}

bool Settings::ReadSettings(FileHandle file, Data* data, bool log_read_error) {
  if (LoggingSeekFile(file, 0, SEEK_SET) != 0) return false;
  std::string image(sizeof(Data), '\0');
  const bool read = log_read_error ? LoggingReadFileExactly(file, image.data(), image.size())
                                   : ReadFileExactly(file, image.data(), image.size());
  if (!read) return false;
  std::string error;
  if (!DecodeSettings(image, data, &error)) {
    MO_LOG(ERROR) << error;
    return false;
  }
  return true;
}

bool Settings::RecoverSettings(FileHandle file, Data* data) {
  LockedHandle own_file;
  if (file == INVALID_HANDLE_VALUE) {
    own_file = OpenLockedFile(Open::kLoggingReadWrite, FileWriteMode::kReuseOrCreate,
                              FileLocking::kExclusive);
    // Another process may have repaired the file since our lock was released.
    if (ReadSettings(own_file.get(), data, /*log_read_error=*/true)) return true;
    if (!own_file.is_valid()) {
      MO_LOG(ERROR) << "Invalid file handle";
      return false;
    }
    file = own_file.get();
  }
  Data fresh;
  if (!fresh.client_id.GenerateVersion4()) return false;
  if (!WriteSettings(file, fresh)) return false;
  return ReadSettings(file, data, /*log_read_error=*/true);
}

bool Settings::WriteSettings(FileHandle file, const Data& data) {
  if (LoggingSeekFile(file, 0, SEEK_SET) != 0) return false;
  const std::string image = EncodeSettings(data);
  if (!LoggingWriteFile(file, image.data(), image.size())) return false;
  if (SetEndOfFile(file)) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "SetEndOfFile";
  return false;
}

}  // namespace kerfmark
