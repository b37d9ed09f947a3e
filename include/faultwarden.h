/*
 * faultwarden: crash reporting for the process that loads it.
 *
 * The library hands crashes of this process to an out-of-process crash handler, which writes the
 * dumps into a crash report database below the user's local application data and uploads them.
 * The host registers the process once, then feeds the reports: annotations, a stack-trace text,
 * the graphics renderer it uses and extra memory ranges.
 *
 * Strings are NUL-terminated; char strings are UTF-8, wchar_t strings UTF-16. A null string counts
 * as empty wherever a function does not say otherwise. The library copies what it keeps of the
 * caller's strings and arrays, so they may go when the call returns; buffers that it writes
 * belong to the caller.
 *
 * Every function may be called from any thread at any time after the library has loaded. One
 * lock serializes all but redirect_stderr and the two triggers, so a slow call holds up the
 * others: a start, which waits until the handler answers; a dump without crash; the graphics
 * probe; and the calls that read the crash report database, which wait while the handler holds
 * its file locks. Until the first registration the functions that act on the crash handler answer
 * false, 0, an empty buffer or nothing.
 *
 * What the library writes on the host's streams, through the C runtime msvcrt.dll (see
 * redirect_stderr): nothing on the standard output stream, and nothing at all before the first
 * registration. From the first registration on, whether it succeeds or not, log lines go to the
 * standard error stream, each beginning with [process:thread:date,time:SEVERITY file:line]. Many
 * calls write an INFO line; those of update_annotation and update_stack_traces hold the key and
 * value, or the whole text. A refused call writes an ERROR line, and so does each failed system
 * call, with the system's text for its error. dump_status lists every report in INFO lines, and
 * for every report without a folder of attachments in the database it writes two ERROR lines
 * "GetFileAttributes" with the path of that missing folder. An exception (such as a failed
 * allocation) that leaves a function is first named on the standard error stream and then goes on
 * into the caller as a C++ exception.
 *
 * Once loaded, the library stays loaded until the process ends, whatever the host frees: a crash
 * after the host freed it still reaches the handler, and a host may load and free it any number
 * of times.
 */
#ifndef FAULTWARDEN_H_
#define FAULTWARDEN_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Registration. The first of these three calls creates the process's crash handler and fixes its
 * product, version, product identifier, start-up annotations and attachments; later calls ignore
 * theirs. Each answers true once the handler runs and serves this process, false when that
 * failed. Once a start or attachment has succeeded, each of them answers true and does nothing;
 * until then each one tries again with its own handler path or pipe name. The crash data lie in
 * <local application data>\Velmor\<product>\Faultwarden (below the temporary folder when the
 * former is unknown; when neither is, nothing starts), with "Unknown" for an empty product. An
 * empty version is reported as "debug".
 */

/*
 * Starts the crash handler executable `handler_path` and waits until it answers. The handler
 * receives the start-up annotations, `count` pairs of `keys` and `values` (a later pair replaces
 * an earlier one with the same key; a pair that is not valid UTF-16, or a null array or string,
 * is skipped) together with "ver" (the version) and "prod" (`product_id`), and the files in the
 * first `attachment_count` strings of `attachments`, which it adds to every report.
 */
bool register_crash_handler(const wchar_t* product, const wchar_t* version,
                            const wchar_t* product_id, const wchar_t* handler_path,
                            const wchar_t** keys, const wchar_t** values, uint32_t count,
                            const wchar_t** attachments, uint32_t attachment_count);

/* Starts the "kerfmark_handler.exe" next to this library, with the product identifier
 * "Tesselwick", and waits until it answers. */
bool register_crash_handler_with_version(const char* product, const char* version);

/* Registers the process with a handler that already serves the pipe `pipe_name`. */
bool attach_existing_crash_handler_with_version(const char* pipe_name, const char* product,
                                                const char* version);

/*
 * Registers `dll_path`, the path of this library, with Windows Error Reporting, which then calls
 * the library in a process of its own for crashes that never reach the handler. False before a
 * registration, for a null path or one that is not UTF-8, and when Windows refuses it.
 */
bool register_wer_module(const char* dll_path);

/*
 * Queries that write text into a buffer of `size` bytes. A longer text is cut, at worst inside a
 * UTF-8 sequence, and always NUL-terminated; a null buffer or a size of 0 is left alone.
 */

/* The pipe of the handler that serves this process; empty until a registration succeeded. */
void get_ipc_pipe_name(char* buffer, uint32_t size);
/* The same, into a buffer of at least 261 bytes. */
void get_ipc_pipename(char* buffer);
/* The crash report database's client id: 36 characters, so 37 bytes hold it; empty when it
 * cannot be read. */
void get_client_id(char* buffer, uint32_t size);

/*
 * Sets an annotation that every later dump carries. Keys and values are cut after 255 bytes; at
 * most 64 keys are kept, and further new keys are dropped. An empty key is ignored; an empty value
 * is kept as such.
 */
void update_annotation(const char* key, const char* value);

/* Sets the stack-trace text that every later dump carries, cut after 16,384 bytes. */
void update_stack_traces(const char* text);

/*
 * Describes the renderer that the host uses, in free text. The text is kept as an annotation,
 * and when it contains the name of one of the system's graphics adapters, that adapter's ids,
 * memory sizes and driver version are kept too.
 */
void set_gpu_description(const char* description);

/*
 * All annotations: the start-up ones, overridden by those set since. Answers their number n and
 * stores two arrays of n strings through `keys` and `values`, the i-th value belonging to the i-th
 * key. The caller frees each string and both arrays with CoTaskMemFree (declared in <objbase.h>,
 * exported by ole32.dll: link ole32), also when n is 0. With a null `keys` or `values`, or when
 * memory runs out, it answers 0 and what it stores is null.
 */
uint32_t get_annotations(char*** keys, char*** values);

/*
 * Adds `size` bytes of this process's memory from `base` to every later dump, or stops doing so
 * for a range added before. The bytes are read when a dump is written, not copied here. At most
 * 64 ranges are held; a range added twice takes two places and needs two removals. False when the
 * ranges are full, for a null `base` with a `size` of 0 or a range that runs past the end of the
 * address space, or for a removal of a range not held.
 */
bool add_memory_range(const char* base, size_t size);
bool remove_memory_range(const char* base, size_t size);

/*
 * The crash report database's counts, through the pointers that are not null: pending reports,
 * completed and uploaded, completed without upload. False, writing nothing, when the database
 * cannot be read. Logs every report it counts (see the top).
 */
bool dump_status(int32_t* pending, int32_t* completed_uploaded, int32_t* completed_not_uploaded);

/*
 * Has the handler write a dump of the process as it is now, and returns when it is done. Without
 * a handler that answers it logs an error and returns, after a minute at most.
 */
void send_simulated_crash_report(void);

/*
 * Appends the standard error stream, and with it the log lines, to the file `file_name` in
 * <local application data>\Velmor\<product>, with "Unknown" for a product that is not UTF-8.
 * The stream is that of the C runtime this library uses, which a host built on another runtime
 * does not share. False, leaving the stream as it was, when that cannot be done; also for a null
 * file name.
 */
bool redirect_stderr(const char* product, const char* file_name);

/* For tests of crash reporting: crash with an illegal instruction, or raise a breakpoint, which
 * returns only when a debugger or an exception handler goes on past it. */
void trigger_ud2_crash(void);
void trigger_debugbreak(void);

#ifdef __cplusplus
}
#endif

#endif /* FAULTWARDEN_H_ */
