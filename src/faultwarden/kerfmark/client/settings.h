#pragma once

#include <cstdint>

#include "absl/functional/function_ref.h"
#include "kerfmark/client/settings_data.h"
#include "kerfmark/client/uuid.h"
#include "kerfmark/util/file/file_io.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// The client's settings in "settings.dat", which the crash handler executable reads and updates
// too: a random client id, whether uploads are enabled, and the time of the last upload attempt.
// Every access locks the file (shared to read the client id, exclusive otherwise) for its whole
// length, so the object needs no lock of its own; no handle stays open between operations.
//
// A damaged file (short, or not ours) is replaced by fresh settings with a new client id.
class Settings {
 public:
  using Data = SettingsData;

  Settings() = default;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  ~Settings();

  // Creates, reads or repairs the file at `path`. Once, before the other operations. After a
  // failure they still try to create or repair it.
  bool Initialize(const base::FilePath& path);

  // False, leaving `*client_id` as it was, when the file is missing (it is not created here) or
  // cannot be read or repaired.
  bool GetClientID(UUID* client_id);

  bool SetUploadsEnabled(bool enabled);
  bool SetLastUploadAttemptTime(int64_t time);

 private:
  enum class State : uint8_t { kConstructed, kInitializing, kValid, kDestroyed };

  // How OpenLockedFile opens the file.
  enum class Open { kLoggingReadOnly, kLoggingReadWrite, kSilentReadWrite };

  // An open file that holds a lock; it unlocks and closes it when it goes.
  class LockedHandle {
   public:
    LockedHandle() = default;
    explicit LockedHandle(FileHandle file) : file_(file) {}
    LockedHandle(LockedHandle&& that) noexcept;
    LockedHandle& operator=(LockedHandle&& that) noexcept;
    ~LockedHandle() { reset(); }

    FileHandle get() const { return file_; }
    bool is_valid() const { return file_ != INVALID_HANDLE_VALUE; }
    void reset();

   private:
    FileHandle file_ = INVALID_HANDLE_VALUE;
  };

  LockedHandle OpenLockedFile(Open open, FileWriteMode mode, FileLocking locking);
  // Valid only when `*data` holds the file's valid content, repaired if need be.
  LockedHandle OpenForUpdate(Data* data);
  bool ReadShared(Data* data);
  bool ReadSettings(FileHandle file, Data* data, bool log_read_error);
  bool RecoverSettings(FileHandle file, Data* data);
  // Stores `data` in the file: the 40 bytes first, then the length, so that a failure between the
  // two leaves no empty file.
  bool WriteSettings(FileHandle file, const Data& data);
  // Changes the file's content under the exclusive lock, repairing it first if need be.
  bool Update(absl::FunctionRef<void(Data& data)> change);

  base::FilePath path_;
  State state_ = State::kConstructed;
};

}  // namespace kerfmark
