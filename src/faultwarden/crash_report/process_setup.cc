// The exported functions of faultwarden, and the one crash handler object behind them.

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "crash_report/crash_data_folder.h"
#include "crash_report/crash_handler.h"
#include "crash_report/exception_guard.h"
#include "crash_report/graphics_driver_info.h"
#include "crash_report/text_conversions.h"
#include "faultwarden.h"
#include "kerfmark/client/loader_win.h"
#include "kerfmark/client/wer_module_win.h"
#include "kerfmark/client/wer_runtime_exception_information.h"
#include "mini_ostrivel/base/file_path.h"
#include "mini_ostrivel/base/logging.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

using crash_reporter::CrashHandler;
using crash_reporter::GuardedCall;
using crash_reporter::GuardedCallVoid;

namespace {

// Takes the product's place in folder paths: in InitCrashHandler when the product is empty, in
// redirect_stderr when it is not valid UTF-8.
constexpr wchar_t kUnknownProduct[] = L"Unknown";
// Starts with its own separator because it is appended directly to the product's folder.
constexpr wchar_t kCrashDataFolder[] = L"\\Faultwarden";
// The product id of the two entry points that take narrow strings and no id;
// register_crash_handler gets its id from the caller.
constexpr char kProductId[] = "Tesselwick";
constexpr uint32_t kPipeNameBufferSize = 261;

// Guards the pointer below and is held for as long as an exported function uses the object.
// Constant initialization makes it usable before any dynamic initializer has run. It is not
// recursive, so InitCrashHandler, which runs with it held, must not lock it again.
ABSL_CONST_INIT absl::Mutex g_crash_handler_mutex(absl::kConstInit);
// Deleted by its destructor when the process ends; the library never unloads (DllMain).
std::unique_ptr<CrashHandler> g_crash_handler ABSL_GUARDED_BY(g_crash_handler_mutex);

// The exported functions accept null for their text. Building a string or string view from a null
// pointer, or streaming one, is undefined, so their arguments pass through here first.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
const wchar_t* OrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

// Null and invalid UTF-8 both come out empty. A product that cannot be converted therefore ends up
// under "Unknown" in InitCrashHandler.
std::wstring WideOrEmpty(const char* text) {
  return crash_reporter::Utf8ToWide(OrEmpty(text)).value_or(std::wstring());
}

// Copies `text` into `buffer` of `size` bytes, `size` at least 1, cutting it to fit.
void CopyString(char* buffer, size_t size, const std::string& text) {
  if (text.size() + 1 > size) {
    MO_LOG(ERROR) << "Truncating string: bufsize expected=" << text.size() + 1 << " got=" << size;
  }
  // The count of size - 1 makes the call cut the text and still write the NUL: "abcdef" into 4
  // bytes gives "abc". With a larger count, a text that is too long would be an invalid parameter
  // to strncpy_s instead of being cut.
  strncpy_s(buffer, size, text.c_str(), size - 1);
}

// The object, created on the first call with this call's arguments; later calls' are ignored.
CrashHandler& InitCrashHandler(std::wstring_view product, std::wstring_view version,
                               std::wstring_view product_id,
                               const absl::flat_hash_map<std::string, std::string>& annotations,
                               std::vector<std::wstring> attachments)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(g_crash_handler_mutex) {
  if (g_crash_handler != nullptr) return *g_crash_handler;

  // Done once, together with the creation. The "Starting handler" or "Attaching handler" line of
  // the first call is logged before this point.
  logging::SetLogDestination({logging::LOG_TO_STDERR});
  std::wstring folder =
      crash_reporter::LocalAppDataPath(product.empty() ? kUnknownProduct : product);
  // A missing folder does not stop the creation. Create then gets an empty path, and the same
  // holds when the subfolder cannot be made, so it is not handed a folder whose creation failed.
  if (!folder.empty()) {
    folder += kCrashDataFolder;
    if (!crash_reporter::CreateDirectoryW(folder)) folder.clear();
  }
  // A version or product id that is not valid UTF-16 is passed as an empty string rather than
  // failing the registration.
  g_crash_handler = CrashHandler::Create(
      folder, crash_reporter::WideViewToUtf8(version).value_or(""),
      crash_reporter::WideViewToUtf8(product_id).value_or(""), annotations, std::move(attachments));
  MO_LOG(INFO) << "InitCrashHandler Created instance";
  return *g_crash_handler;
}

// The start-up annotations of `register_crash_handler`; pairs that are not valid UTF-16, and null
// arrays or strings, are left out.
absl::flat_hash_map<std::string, std::string> StartupAnnotations(const wchar_t** keys,
                                                                 const wchar_t** values,
                                                                 uint32_t count) {
  absl::flat_hash_map<std::string, std::string> annotations;
  if (keys == nullptr || values == nullptr) return annotations;
  for (uint32_t i = 0; i < count; ++i) {
    if (keys[i] == nullptr || values[i] == nullptr) continue;
    std::optional<std::string> key = crash_reporter::WideToUtf8(keys[i]);
    if (!key) {
      MO_LOG(WARNING) << "Invalid key string.";
      continue;
    }
    std::optional<std::string> value = crash_reporter::WideToUtf8(values[i]);
    if (!value) {
      MO_LOG(WARNING) << "Invalid value string.";
      continue;
    }
    // A key that occurs twice keeps its last value: the pairs ("a", "1") and ("a", "2") leave a =
    // 2.
    annotations.insert_or_assign(*std::move(key), *std::move(value));
  }
  return annotations;
}

// Null entries are skipped, so the result may be shorter than `count`; a null array gives an empty
// list whatever `count` says.
std::vector<std::wstring> Attachments(const wchar_t** attachments, uint32_t count) {
  std::vector<std::wstring> paths;
  if (attachments == nullptr) return paths;
  for (uint32_t i = 0; i < count; ++i) {
    if (attachments[i] != nullptr) paths.emplace_back(attachments[i]);
  }
  return paths;
}

void GetIpcPipeName(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  // Terminated before anything else, so that the buffer reads as an empty string when the name
  // cannot be converted and nothing is copied. The log line at the end streams it in that case
  // too.
  buffer[0] = '\0';
  absl::MutexLock lock(&g_crash_handler_mutex);
  std::wstring name;
  if (g_crash_handler != nullptr) {
    name = g_crash_handler->GetIpcPipeName();
  } else {
    MO_LOG(ERROR) << "get_ipc_pipe_name: Crash handler is not initialized.";
  }
  // Without a handler the name is still empty here, and the caller gets an empty string.
  if (std::optional<std::string> utf8 = crash_reporter::WideToUtf8(name)) {
    CopyString(buffer, size, *utf8);
  }
  MO_LOG(INFO) << "get_ipc_pipename pipe name is:" << buffer;
}

// Frees what `get_annotations` allocated of its arrays when it cannot finish them.
void FreeStrings(char** strings, uint32_t count) {
  if (strings == nullptr) return;
  // An element may be null, for the pair whose copy failed; CoTaskMemFree ignores null.
  for (uint32_t i = 0; i < count; ++i) CoTaskMemFree(strings[i]);
  CoTaskMemFree(strings);
}

// Copies `text` into COM task memory, which the receiver frees with CoTaskMemFree. The size counts
// the NUL, so CopyString has nothing to cut. Gives null when the allocation fails.
char* TaskMemCopy(const std::string& text) {
  auto* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
  if (copy != nullptr) CopyString(copy, text.size() + 1, text);
  return copy;
}

// Hands out two parallel arrays, where (*keys)[i] belongs to (*values)[i], and returns their
// length. The caller owns both arrays and each string in them and frees them with CoTaskMemFree,
// in the way FreeStrings does. The outputs are set at the very end, so a failure midway leaves
// them null and returns 0.
uint32_t GetAnnotations(char*** keys, char*** values) {
  // Cleared ahead of the null check, so that when one of the two pointers is missing the other
  // output is still null rather than whatever it held.
  if (keys != nullptr) *keys = nullptr;
  if (values != nullptr) *values = nullptr;
  if (keys == nullptr || values == nullptr) return 0;

  absl::MutexLock lock(&g_crash_handler_mutex);
  absl::flat_hash_map<std::string, std::string> annotations;
  if (g_crash_handler != nullptr) {
    annotations = g_crash_handler->GetAnnotations();
  } else {
    MO_LOG(ERROR) << "get_annotations: Crash handler is not initialized.";
  }
  const auto count = static_cast<uint32_t>(annotations.size());
  // With no annotations, or no handler, the count is 0 and CoTaskMemAlloc still returns a valid
  // zero-length block. The caller then gets two non-null arrays to free along with the 0, whereas
  // a failed allocation gives 0 with null outputs.
  auto* key_array = static_cast<char**>(CoTaskMemAlloc(sizeof(char*) * count));
  auto* value_array = static_cast<char**>(CoTaskMemAlloc(sizeof(char*) * count));
  if (key_array == nullptr || value_array == nullptr) {
    // One of the two may have been allocated, so both are freed; the null one is ignored.
    CoTaskMemFree(key_array);
    CoTaskMemFree(value_array);
    return 0;
  }
  uint32_t i = 0;
  for (const auto& [key, value] : annotations) {
    key_array[i] = TaskMemCopy(key);
    value_array[i] = TaskMemCopy(value);
    // This pair too: one of its two copies may have been made.
    if (key_array[i] == nullptr || value_array[i] == nullptr) {
      // The slots after i have not been written and hold no valid pointers, so the count must not
      // go past i + 1. When the third pair fails (i = 2), slots 0 to 2 are freed.
      FreeStrings(key_array, i + 1);
      FreeStrings(value_array, i + 1);
      return 0;
    }
    ++i;
  }
  *keys = key_array;
  *values = value_array;
  return count;
}

// Reopens the standard error stream on `path`, appending. A file that cannot be opened leaves the
// stream as it was, so that its own ERROR line and all later ones still reach it.
bool ReopenStderr(const std::wstring& path) {
  // _wfreopen closes the stream before it opens the new file, so a failure there would leave no
  // stderr at all. The probe finds that out first. Mode "a" creates a missing file and leaves the
  // contents of an existing one alone.
  FILE* probe = _wfopen(path.c_str(), L"a");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return _wfreopen(path.c_str(), L"a", stderr) != nullptr;
}

// The shared answer of the two error reporting callbacks that take no part; their output
// parameters stay unwritten.
HRESULT DeclineCrash() { return E_FAIL; }

}  // namespace

extern "C" {

// Converts the caller's arrays before taking the lock, creates the handler object if there is none
// yet, then starts the handler program at `handler_path`. On a second call the path is the one
// argument that still has an effect, since InitCrashHandler ignores the others once the object
// exists. Null is accepted for each pointer.
bool register_crash_handler(const wchar_t* product, const wchar_t* version,
                            const wchar_t* product_id, const wchar_t* handler_path,
                            const wchar_t** keys, const wchar_t** values, uint32_t count,
                            const wchar_t** attachments, uint32_t attachment_count) {
  return GuardedCall("register_crash_handler", [&] {
    // These are views of the caller's strings, which have to stay valid until the call returns;
    // the handler path is copied.
    const std::wstring_view product_text = OrEmpty(product);
    const std::wstring_view version_text = OrEmpty(version);
    const std::wstring_view product_id_text = OrEmpty(product_id);
    const std::wstring handler_text = OrEmpty(handler_path);
    const absl::flat_hash_map<std::string, std::string> annotations =
        StartupAnnotations(keys, values, count);
    std::vector<std::wstring> attachment_paths = Attachments(attachments, attachment_count);
    MO_LOG(INFO) << "register_crash_handler Starting handler for "
                 << "product=" << base::Utf16ToUtf8(product_text)
                 << " version=" << base::Utf16ToUtf8(version_text)
                 << " product_id=" << base::Utf16ToUtf8(product_id_text)
                 << " handler_path=" << base::Utf16ToUtf8(handler_text);

    absl::MutexLock lock(&g_crash_handler_mutex);
    CrashHandler& handler = InitCrashHandler(product_text, version_text, product_id_text,
                                             annotations, std::move(attachment_paths));
    return handler.StartHandlerWithHandlerPath(base::FilePath(handler_text));
  });
}

// The short form of register_crash_handler for UTF-8 strings: no start-up annotations, no
// attachments, and StartHandler is given no path.
bool register_crash_handler_with_version(const char* product, const char* version) {
  return GuardedCall("register_crash_handler_with_version", [&] {
    MO_LOG(INFO) << "register_crash_handler_version Starting handler for "
                 << "product=" << OrEmpty(product) << " version=" << OrEmpty(version)
                 << " product_id=" << kProductId;
    // Kept in named strings because InitCrashHandler takes views, which must not outlive the text
    // they point to.
    const std::wstring product_id = WideOrEmpty(kProductId);
    const std::wstring version_text = WideOrEmpty(version);
    const std::wstring product_text = WideOrEmpty(product);

    absl::MutexLock lock(&g_crash_handler_mutex);
    return InitCrashHandler(product_text, version_text, product_id, {}, {}).StartHandler();
  });
}

// Uses a handler that is already running behind `pipe_name` instead of starting one. The object is
// the same one the register functions use: if it exists already, `product` and `version` are
// ignored and just the pipe counts. A null or invalid pipe name is passed on as an empty one.
bool attach_existing_crash_handler_with_version(const char* pipe_name, const char* product,
                                                const char* version) {
  return GuardedCall("attach_existing_crash_handler_with_version", [&] {
    MO_LOG(INFO) << "attach_existing_crash_handler_version Attaching handler for "
                 << "product=" << OrEmpty(product) << " version=" << OrEmpty(version)
                 << " product_id=" << kProductId;
    const std::wstring product_id = WideOrEmpty(kProductId);
    const std::wstring version_text = WideOrEmpty(version);
    const std::wstring product_text = WideOrEmpty(product);
    const std::wstring pipe = WideOrEmpty(pipe_name);

    absl::MutexLock lock(&g_crash_handler_mutex);
    return InitCrashHandler(product_text, version_text, product_id, {}, {})
        .AttachExistingHandler(pipe);
  });
}

// Needs an earlier register or attach call, because it does not create the handler object itself.
bool register_wer_module(const char* dll_path) {
  return GuardedCall("register_wer_module", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "register_wer_module: Crash handler not initialized.";
      return false;
    }
    // Here null is refused rather than read as an empty path. The log line below relies on that
    // when it streams `dll_path` directly.
    std::optional<std::wstring> path =
        dll_path != nullptr ? crash_reporter::Utf8ToWide(dll_path) : std::nullopt;
    if (!path) {
      MO_LOG(ERROR) << "register_wer_module: Invalid dll path";
      return false;
    }
    MO_LOG(INFO) << "register_wer_module: calling WER registration with path: " << dll_path << ".";
    return g_crash_handler->RegisterWerModule(*std::move(path));
  });
}

void get_ipc_pipe_name(char* buffer, uint32_t size) {
  GuardedCallVoid("get_ipc_pipe_name", [&] { GetIpcPipeName(buffer, size); });
}

// Has no size parameter: the caller's buffer must have room for kPipeNameBufferSize bytes, the NUL
// included, because the copy is limited by that number alone.
void get_ipc_pipename(char* buffer) {
  GuardedCallVoid("get_ipc_pipe_name", [&] { GetIpcPipeName(buffer, kPipeNameBufferSize); });
}

// Leaves a terminated string in any buffer of at least one byte, empty when there is no handler.
// An id that does not fit is cut, and CopyString logs the size it would have needed.
void get_client_id(char* buffer, uint32_t size) {
  GuardedCallVoid("get_client_id", [&] {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    absl::MutexLock lock(&g_crash_handler_mutex);
    std::string id;
    if (g_crash_handler != nullptr) {
      id = g_crash_handler->GetClientId();
    } else {
      MO_LOG(ERROR) << "get_client_id: Crash handler is not initialized.";
    }
    CopyString(buffer, size, id);
    MO_LOG(INFO) << "get_client_id guid is: " << buffer;
  });
}

void update_annotation(const char* key, const char* value) {
  GuardedCallVoid("update_annotation", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "update_annotation: Crash handler is not initialized.";
      return;
    }
    // A null `value` is passed on as an empty string, so it does not ask for a removal the way a
    // null view does in KeyValueTable::SetKeyValue.
    g_crash_handler->UpdateAnnotation(OrEmpty(key), OrEmpty(value));
    MO_LOG(INFO) << "update_annotation: " << OrEmpty(key) << " = " << OrEmpty(value);
  });
}

void update_stack_traces(const char* text) {
  GuardedCallVoid("update_stack_traces", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "update_stack_traces: Crash handler not initialized.";
      return;
    }
    const std::string_view trace = OrEmpty(text);
    g_crash_handler->UpdateStackTraces(trace);
    MO_LOG(INFO) << "update_stack_traces: updated annotation:" << trace
                 << ". --Length = " << trace.size();
  });
}

// Looks up the adapter that `description` names and sets each resulting attribute as an annotation
// of its own. The lookup loads DXGI and lists the adapters with the lock held, so other calls that
// need the handler wait until it is done.
void set_gpu_description(const char* description) {
  GuardedCallVoid("set_gpu_description", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "set_gpu_description: Crash handler not initialized.";
      return;
    }
    for (const auto& [key, value] : crash_reporter::GetGpuAttributes(OrEmpty(description))) {
      g_crash_handler->UpdateAnnotation(key, value);
    }
  });
}

uint32_t get_annotations(char*** keys, char*** values) {
  return GuardedCall("get_annotations", [&] { return GetAnnotations(keys, values); });
}

// `base` and `size` go to the handler object unchanged, with no check for null or zero here.
// Without a handler the result is false and nothing is recorded.
bool add_memory_range(const char* base, size_t size) {
  return GuardedCall("add_memory_range", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "add_memory_range: Crash handler is not initialized.";
      return false;
    }
    return g_crash_handler->AddMemoryRange(base, size);
  });
}

bool remove_memory_range(const char* base, size_t size) {
  return GuardedCall("remove_memory_range", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "remove_memory_range: Crash handler is not initialized.";
      return false;
    }
    return g_crash_handler->RemoveMemoryRange(base, size);
  });
}

// The outputs are written on success alone, so after false they hold what the caller put there.
// Each may be null when the caller does not want that number.
bool dump_status(int32_t* pending, int32_t* completed_uploaded, int32_t* completed_not_uploaded) {
  return GuardedCall("dump_status", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "dump_status: Crash handler is not initialized.";
      return false;
    }
    const absl::StatusOr<crash_reporter::DatabaseStats> stats = g_crash_handler->DumpStatus();
    if (!stats.ok()) {
      MO_LOG(ERROR) << "dump_status: failed " << stats.status();
      return false;
    }
    if (pending != nullptr) *pending = stats->pending_reports;
    if (completed_uploaded != nullptr) *completed_uploaded = stats->completed_uploaded;
    if (completed_not_uploaded != nullptr) *completed_not_uploaded = stats->completed_not_uploaded;
    return true;
  });
}

void send_simulated_crash_report() {
  GuardedCallVoid("send_simulated_crash_report", [&] {
    absl::MutexLock lock(&g_crash_handler_mutex);
    if (g_crash_handler == nullptr) {
      MO_LOG(ERROR) << "send_simulated_crash_report: Crash handler not initialized.";
      return;
    }
    MO_LOG(INFO) << "send_simulated_crash_report: triggering crash dump";
    // A free function, not a method of the object: the check above just makes sure that a handler
    // was set up. The lock stays held while it runs.
    crash_reporter::SimulateCrash();
  });
}

// Needs no crash handler and takes no lock, so a host can call it before registering. Since
// InitCrashHandler sends the log to stderr, the log follows the stream into the file. The file is
// placed directly in the product's local data folder, beside the crash data subfolder.
bool redirect_stderr(const char* product, const char* file_name) {
  return GuardedCall("redirect_stderr", [&] {
    // A null file name fails the call, while a null product is read as an empty one.
    if (file_name == nullptr) return false;
    const std::optional<std::wstring> file = crash_reporter::Utf8ToWide(file_name);
    if (!file) return false;
    const std::wstring product_text =
        crash_reporter::Utf8ToWide(OrEmpty(product)).value_or(kUnknownProduct);
    const std::wstring folder = crash_reporter::LocalAppDataPath(product_text);
    if (folder.empty()) return false;
    const std::wstring path = folder + L"\\" + *file;
    if (!ReopenStderr(path)) {
      MO_LOG(ERROR) << "redirect_stderr: can't redirect to "
                    << crash_reporter::WideViewToUtf8OrFailed(path);
      return false;
    }
    return true;
  });
}

// Ends in an illegal instruction on purpose, to exercise crash handling. The log line has to come
// first, since nothing after the trap runs. No handler is required, and the call is not wrapped in
// GuardedCall.
void trigger_ud2_crash() {
  MO_LOG(INFO) << "trigger_ud2_crash: calling UD2";
  __builtin_trap();
}

// Raises a breakpoint exception. Unlike the trap above, execution can go on after it: a debugger
// may continue, and the function then returns to its caller.
void trigger_debugbreak() {
  MO_LOG(INFO) << "trigger_debugbreak: calling __debugbreak";
  __asm__ volatile("int3");  // The breakpoint instruction.
}

// The first load keeps the library until the process ends, whatever the host frees. Loading runs
// the static initializers of the C++ runtime and of our dependencies, and they take from the
// threading library linked into this DLL what it has no call to give back: a TLS index, and for
// the loading thread an event and a handle of that thread; the first free takes the two semaphores
// of its key lock. Each load of a fresh copy would take them again, until a host that loads and
// frees the library often runs out of TLS indexes; every later load finds this copy and takes
// nothing.
BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  // Thread notifications also arrive here and need nothing. The result of pinning is not looked
  // at, so the load succeeds either way.
  if (reason == DLL_PROCESS_ATTACH) kerfmark::PinThisLibrary();
  return TRUE;
}

// Windows Error Reporting calls this in its own process, not in the one that crashed. It must work
// from its arguments: the handler object and other globals of the crashed process are not
// reachable here.
HRESULT WINAPI OutOfProcessExceptionEventCallback(
    PVOID context, const kerfmark::WerRuntimeExceptionInformation* exception_information,
    BOOL* ownership_claimed, PWSTR /*event_name*/, PDWORD /*event_name_size*/,
    PDWORD /*signature_count*/) {
  const bool claimed = kerfmark::wer::ExceptionEvent(nullptr, 0, context, exception_information);
  *ownership_claimed = claimed ? TRUE : FALSE;
  // E_FAIL goes with a claimed crash and does not mean that claiming it failed. An unclaimed one
  // gives FALSE with S_OK.
  return claimed ? E_FAIL : S_OK;
}

// Error reporting looks up all three callbacks by name in a registered module, so this one has to
// stay exported although it supplies no signature.
HRESULT WINAPI OutOfProcessExceptionEventSignatureCallback(
    PVOID /*context*/, const kerfmark::WerRuntimeExceptionInformation* /*exception_information*/,
    DWORD /*index*/, PWSTR /*name*/, PDWORD /*name_size*/, PWSTR /*value*/, PDWORD /*value_size*/) {
  return DeclineCrash();
}

// Offers no debugger of its own; exported for the same reason as the signature callback.
HRESULT WINAPI OutOfProcessExceptionEventDebuggerLaunchCallback(
    PVOID /*context*/, const kerfmark::WerRuntimeExceptionInformation* /*exception_information*/,
    PBOOL /*is_custom_debugger*/, PWSTR /*debugger_launch*/, PDWORD /*debugger_launch_size*/,
    PBOOL /*is_debugger_autolaunch*/) {
  return DeclineCrash();
}

}  // extern "C"
