/*
 * tallyhold: the telemetry recorder of the game client.
 *
 * The recorder queues what the host reports and, every 60 seconds, when a session starts, when the
 * experiment token changes or is cleared, and at shutdown, sends everything queued as one record
 * batch. Recording only queues: it never waits for a batch to be built or uploaded, and may be
 * called from any number of threads at once.
 *
 * A batch carries at most 30 records of one event code. Each record beyond them is dropped, and
 * counted in the next batch by a RECORDER_RATE_LIMIT_EXCEEDED record (code 3) with the dropped
 * code as its descriptor: of 50 instant events of one code, 30 are sent, and the next batch counts
 * 20 dropped. Instant events take a code's places first, then durations, high-frequency
 * counts, histograms and summarized metrics; each descriptor of a count, and each set of details
 * of a histogram or summary, makes a record of its own.
 *
 * Conventions of every function:
 *   - Event codes, descriptors, metric values and histogram or summarized values are any 64-bit
 *     value; none is checked against the list of known event codes.
 *   - A string is NUL-terminated and copied byte for byte; a null pointer is the empty string.
 *   - A serialized message is a pointer and a size in bytes, copied before the call returns. A
 *     negative size, or a null pointer with a size above 0, counts as bytes that do not parse and
 *     reads nothing; a null pointer with size 0 is the empty message.
 *   - The library keeps no pointer that the host passes, except the recorder of
 *     overwrite_recorder.
 *   - The first function that needs the recorder creates it, unless initialize_recorder or
 *     overwrite_recorder came first. Such a recorder takes its log source from the registry value
 *     "LogSource" (a REG_DWORD under HKEY_LOCAL_MACHINE\SOFTWARE\Velmor\Zorv Games) and records
 *     that it was used before initialization.
 *   - No function reports an error other than through its result, and none ends the process.
 *   - Once loaded, the library stays loaded until the process ends, whatever the host frees: its
 *     threads and its recorder live on, and a host may load and free it any number of times.
 *
 * What blocks, and for how long: only the calls that say they send (shutdown_recorder,
 * start_new_session and its variant, set_experiment_token, clear_experiment_token) wait for the
 * logging service. One upload ends within 630 seconds whatever the service does: a connect time-out
 * of 30 seconds and send and receive time-outs of 300 seconds each, which together bound the whole
 * exchange. Uploads take turns, so such a call may first wait for those of other threads, the
 * 60-second export's among them, each within the same bound. A redirect is never followed. An
 * answer of up to 1 MiB, far more than the service sends, is read whole and its wait is kept; a
 * longer one counts by its status alone, with the default wait of 60 seconds. An answer whose
 * header lines exceed 64 KiB fails the upload, and its events are sent again with the next one.
 * initialize_drayfell_transport waits for the requests of the transport that it replaces to end:
 * within the same bound, except under Wine against a service that stalls its TLS greeting or its
 * header lines, until that service sends or closes. Every other function only takes short locks.
 *
 * The environment variable TALLYHOLD_NETWORK_TIMEOUTS_MS, read whenever a transport is made, lets
 * a test meet a stalling service without waiting minutes: "connect,send,receive" in milliseconds,
 * three whole numbers above 0, each no longer than its time-out above (any other text is ignored).
 * A time-out shorter than the service takes to answer lets no upload complete, and an event that
 * the service took after the library had given up on its answer stays pending and arrives twice.
 *
 * What the library writes on the host's streams, through the C runtime msvcrt.dll:
 *   - Standard error: log lines, each with severity, time, thread, source file and line. An INFO
 *     line when initialize_recorder succeeds, and for each get_session_invariants and
 *     get_global_state; an ERROR line for each refusal (a message that does not parse, a second
 *     initialization); lines on a recorder made before initialize_recorder and on what it read
 *     from the registry; and, on whichever thread sends, ERROR lines (WARNING lines from the
 *     network library) for each upload that fails, and an ERROR line for each batch that waits
 *     because the service asked for a pause. No line holds the bearer token.
 *   - Standard output: nothing, unless the recorder has no upload transport, which happens only
 *     to one made before initialize_recorder that finds no log source it takes in the registry,
 *     until initialize_drayfell_transport gives it one. Such a recorder writes each batch there as
 *     text in place of sending it: "Experiment token: " and the token, "Brenmoss cookie: " and the
 *     cookie, each on a line of its own when set and in the clear, then "Exporting:" and the batch
 *     on the next line, without a line end.
 */
#ifndef TALLYHOLD_H_
#define TALLYHOLD_H_

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A recorder object of a C++ host; see overwrite_recorder. */
typedef struct tallyhold_recorder tallyhold_recorder;

/* ---- Set-up and shutdown ---- */

/*
 * Creates the recorder, uploading for `log_source` (1518, 1649 or 2003) with the serialized
 * TesselwickClientInfo at `client_info`. Returns false and creates nothing when a recorder exists
 * already (which records the second attempt), when the information does not parse, or for any
 * other log source.
 */
bool initialize_recorder(int log_source, const void* client_info, int size);

/*
 * Gives the recorder, created first if there is none, an upload transport for `log_source`
 * without client information. `unused` is ignored. Does nothing for an unknown log source.
 */
void initialize_drayfell_transport(void* unused, int log_source);

/*
 * Makes `recorder`, a zorv::games::metricsrecorder::MetricsRecorder<RecordDetails> of a C++ host
 * that must live for the rest of the process, the recorder of the library. The previous one keeps
 * running. A null pointer makes the next call create a recorder. Returns true.
 */
bool overwrite_recorder(tallyhold_recorder* recorder);

/*
 * Records the shutdown and sends what is queued, blocking until the transport has taken it.
 * Recording still works afterwards, but what is queued then leaves only with a new session or a
 * token change.
 */
void shutdown_recorder(void);

/* The recorder's log source, 1518, under two names. Needs no recorder. */
int tesselwick_recorder_log_source(void);
int tesselwick_emulator_windows_log_source(void);

/* ---- Sessions, invariants and global state ---- */

/* Sends what is queued (blocking), then starts a new session with the current invariants. */
void start_new_session(void);

/*
 * As start_new_session, with the serialized SessionInvariants as the new session's. When they do
 * not parse, the new session keeps the current invariants and the result is false.
 */
bool start_new_session_overwrite_invariants(const void* invariants, int size);

/*
 * Both return the size in bytes of the serialized session invariants, or global state, and write
 * them to `buffer` when `buffer` is not null and `buffer_size` is at least that size; otherwise
 * they write nothing. Call with a null buffer to learn the size.
 */
int64_t get_session_invariants(void* buffer, int64_t buffer_size);
int64_t get_global_state(void* buffer, int64_t buffer_size);

/*
 * Merge the serialized message into the session invariants, or the global state: present fields
 * overwrite, lists append, except that a given list of static flags, or of live games, replaces
 * the current one. Return false, changing nothing, when the bytes do not parse.
 */
bool merge_session_invariants(const void* invariants, int size);
bool merge_global_state(const void* global_state, int size);

/*
 * Each sets exactly the named fields of one part of the session invariants, empty or 0 included,
 * and leaves the other fields of that part as they were. The disk interface, hypervisor type and
 * graphics API are value names of the record schema, compared exactly ("SATA", "WHPX",
 * "API_HOST_ANGLE_D3D"; also "1394" for TYPE_1394); any other text gives 0.
 */
void set_os_invariants(const char* os_version, const char* os_build);
void set_release_invariants(const char* app_version);
void set_cpu_invariants(const char* cpu_manufacturer, const char* cpu_version, int num_cores,
                        int num_logical_processors, int thread_count);
void set_gpu_invariants(const char* gpu_name, int64_t gpu_adapter_ram_bytes,
                        const char* gpu_driver_version);
void set_disk_invariants(const char* interface_type, int64_t disk_size_bytes);
void set_memory_invariants(int64_t memory_size_bytes, int clock_speed, const char* part_num);
void set_locale_invariants(const char* country_code, const char* language_code);
void set_hypervisor_invariants(const char* hypervisor_type, const char* version);
void set_graphics_invariants(const char* backend_api_type);
void set_motherboard_invariants(const char* manufacturer, const char* product);

/* ---- Tokens and cookie ---- */

/*
 * The `size` bytes at `token`, of any value, go with every later batch. A token other than the
 * current one first sends what is queued, with the old token, blocking until the transport has
 * taken it. A negative size, or a null token with a size above 0, does nothing; a null token with
 * size 0 sets the empty token.
 */
void set_experiment_token(const void* token, int size);

/* With a token set, sends what is queued (blocking), then removes the token. */
void clear_experiment_token(void);

/* The pseudonymous identity cookie, sent with every later batch. */
void set_brenmoss_cookie(const char* cookie);

/*
 * The bearer token of later uploads; an empty one sends none. It reaches only an upload
 * transport, and a transport that replaces it starts without one.
 */
void set_oauth_token(const char* token);

/* ---- Recording ----
 *
 * What one recording call costs, as measured under Wine on the build machine (see the README), and
 * what it waits for. None waits for an export, which holds the queue lock only to swap in a fresh
 * queue, nor for an upload.
 *   - increment_high_frequency_event(_step), for the code that the calling thread counted last in
 *     the current batch: one read of the steady clock, Windows' performance counter (about 105 ns
 *     under Wine, a system call there), and a few atomic steps, 110 to 180 ns in all. It takes no
 *     lock: on several threads at once it waits only for the cache line of the sequence counter
 *     that every record draws from, which came to 2 to 3 times its one-thread cost on 4 threads.
 *     Any other count takes the queue lock as well, and a code that the batch does not hold yet
 *     also reads the wall clock and makes its counter, in a block of counters that goes to the
 *     heap only when it is full: 230 to 320 ns in all.
 *   - Every other recording call takes the queue lock once and waits for whichever call holds it:
 *     a histogram value costs about 3 uncontended lock pairs in all, a summarized value 6 to 9,
 *     and an instant event the lock and a read of the wall clock. Durations that are started and
 *     ended take the duration lock as well.
 */

/* ---- Instant events ---- */

/*
 * Each records one event now. `details` are a serialized RecordDetails; when they do not parse,
 * the event is recorded without them. The package variants record PackageDetails with the fields
 * given. A descriptor or metric value that the details also carry is overridden by the details.
 */
void add_instant_event(int64_t event_code);
void add_instant_event_with_descriptor(int64_t event_code, int64_t descriptor);
void add_instant_event_with_metric(int64_t event_code, int64_t metric_value);
void add_instant_event_with_serialized_details(int64_t event_code, const void* details, int size);
void add_instant_event_with_descriptor_and_serialized_details(int64_t event_code,
                                                              int64_t descriptor,
                                                              const void* details, int size);
void add_instant_event_with_metric_and_serialized_details(int64_t event_code, int64_t metric_value,
                                                          const void* details, int size);
void add_instant_event_with_package_name(int64_t event_code, const char* package_name);
void add_instant_event_with_package_details(int64_t event_code, const char* package_name,
                                            const char* version_string, int version_code);
void add_instant_event_with_descriptor_and_package_name(int64_t event_code, int64_t descriptor,
                                                        const char* package_name);
void add_instant_event_with_descriptor_and_package_details(int64_t event_code, int64_t descriptor,
                                                           const char* package_name,
                                                           const char* version_string,
                                                           int version_code);
void add_instant_event_with_metric_and_package_name(int64_t event_code, int64_t metric_value,
                                                    const char* package_name);
void add_instant_event_with_metric_and_package_details(int64_t event_code, int64_t metric_value,
                                                       const char* package_name,
                                                       const char* version_string,
                                                       int version_code);

/* ---- Counters, histograms and summarized metrics ---- */

/*
 * Count occurrences per event code, or per event code and descriptor; each batch carries one
 * record per code (or code and descriptor) with the sum of the steps, from the first to the last.
 */
void increment_high_frequency_event(int64_t event_code);
void increment_high_frequency_event_step(int64_t event_code, uint64_t step);
void increment_high_frequency_descriptor_event(int64_t event_code, int64_t descriptor);
void increment_high_frequency_descriptor_event_step(int64_t event_code, int64_t descriptor,
                                                    uint64_t step);

/*
 * Count a value into the histogram of the event code and details. Only the codes 10001, 10005,
 * 10006 and 10008 have histograms; values for other codes, and negative values, are dropped.
 */
void increment_histogram_metric(int64_t event_code, int64_t value);
void increment_histogram_metric_with_serialized_details(int64_t event_code, int64_t value,
                                                        const void* details, int size);
void increment_histogram_metric_with_package_name(int64_t event_code, int64_t value,
                                                  const char* package_name);
void increment_histogram_metric_with_package_details(int64_t event_code, int64_t value,
                                                     const char* package_name,
                                                     const char* version_string, int version_code);

/* Add a value to the summary (count, mean, variance, quantiles) of the event code and details. */
void increment_summarized_metric(int64_t event_code, int64_t value);
void increment_summarized_metric_with_serialized_details(int64_t event_code, int64_t value,
                                                         const void* details, int size);

/*
 * Merges the statistics carried by the serialized RecordDetails (all four of num_values, mean,
 * scaled_variance and kll_sketch) into the summary of the event code and the rest of the details.
 * Returns false, changing nothing, when the bytes do not parse, a field is missing, or the
 * statistics cannot be merged.
 */
bool merge_summarized_metric(int64_t event_code, const void* details, int size);

/* ---- Durations ---- */

/*
 * start_duration_event returns an id that end_duration_event or cancel_duration_event closes;
 * both return false for an id that is not open. An ended duration of a code with a histogram
 * counts in it in microseconds; any other becomes one record.
 */
uint64_t start_duration_event(int64_t event_code);
bool end_duration_event(uint64_t id);
bool cancel_duration_event(uint64_t id);

/* Records a duration of `duration_ms` milliseconds that starts now; a negative one records none. */
void add_duration_event(int64_t event_code, int64_t duration_ms);

/* ---- Debugging ---- */

/*
 * Copies the text of the last batch, at most buffer_size - 1 characters and always a terminating
 * NUL, into `buffer`. Writes nothing for a null buffer or a size of 0 or less. The text is empty
 * before the first batch.
 */
void get_last_batch_debug_string(char* buffer, int buffer_size);

#ifdef __cplusplus
}
#endif

#endif /* TALLYHOLD_H_ */
