#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// The in-process side of the out-of-process crash handler. Either it starts the handler and pings
// it, or it attaches to a handler that runs already; either way it then installs the exception
// capture, through which a crash of this process reaches the handler.
//
// Most of the state is process-wide and shared by every client object: one set of events, one pair
// of exception records, one start-up state. Starts and attaches must not run at once on several
// threads; the client has no lock of its own.
class KerfmarkClient {
 public:
  KerfmarkClient();
  KerfmarkClient(const KerfmarkClient&) = delete;
  KerfmarkClient& operator=(const KerfmarkClient&) = delete;

  // Removes this client's vectored exception handler. The process-wide state stays.
  ~KerfmarkClient();

  // Creates the handler's pipe and events, installs the exception capture, and starts `handler`
  // with a command line that carries all of it, the database, the upload address, the annotations,
  // the extra `arguments` and the attachments; then pings it, and takes no answer but the
  // handler's. `restartable` is not used. With `asynchronous_start` the start runs on a thread of
  // its own and the result only says whether that thread was created. A failed start makes later
  // crashes end the process without a dump.
  bool StartHandler(const base::FilePath& handler, const base::FilePath& database,
                    const base::FilePath& metrics_dir, const std::string& url,
                    const std::map<std::string, std::string>& annotations,
                    const std::vector<std::string>& arguments, bool restartable,
                    bool asynchronous_start, const std::vector<base::FilePath>& attachments);

  // Registers this process with the handler that serves `pipe_name`, and on success installs the
  // exception capture. A reply fails after an ERROR line unless it names three events in slots of
  // the handle table that were free when the request went: the handler puts its events there
  // while it answers. Of a refused reply's handles, those in such slots are closed, and none that
  // may have been open before. Whoever serves the name is trusted: this process is told nothing
  // else of the handler. On failure nothing is installed, and the events and the start-up state
  // are left as they were; the pipe name, the critical section that the handler reads and the
  // lock for dumps without crash are in place either way, and a later attach may try again.
  bool AttachToHandlerPipe(const std::wstring& pipe_name);

  // The pipe of the last start or attach; empty before either.
  std::wstring HandlerPipeName() const { return pipe_name_; }

  // Has the handler write a dump of this running process with `context` as the current state, and
  // waits for it within a time limit. Dumps of several threads run one after another. Needs no
  // client object: it works on the process-wide state.
  static void DumpWithoutCrash(const CONTEXT& context);

  // Registers `module_path` (this library's file) with Windows Error Reporting, whose process then
  // calls the module for a crash of this one. False before any start or attach.
  bool RegisterWerModule(const std::wstring& module_path);

 private:
  // Initializes the critical section that the handler reads, and makes the lock for dumps without
  // crash, the first time that any client of the process calls it.
  static void PrepareProcessState();

  // Makes these the events through which a crash or a dump without crash reaches the handler.
  static void PublishEvents(HANDLE request_crash_dump, HANDLE request_non_crash_dump,
                            HANDLE non_crash_dump_completed);

  // Installs the unhandled-exception filter, the first-in-line vectored handler and the abort-
  // signal handler, in that order; the abort-signal handler also in the universal C runtime when
  // the process has loaded it. From then on this library stays loaded until the process ends.
  void InstallExceptionCapture();

  std::wstring pipe_name_;
  ScopedKernelHANDLE handler_start_thread_;
  ScopedVectoredExceptionRegistration vectored_handler_;
};

}  // namespace kerfmark
