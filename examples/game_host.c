/*
 * A game client's host process, reduced to what it tells the two libraries: crash reporting first,
 * then the session's invariants, a game launch, ten seconds of frames, and a crash.
 *
 * It uses nothing but the two public headers and the C library. Run it through `./dev demo`, which
 * starts a stand-in logging service and the stand-in crash handler, and shows what reached them.
 */

#include <faultwarden.h>
#include <stdint.h>
#include <stdio.h>
#include <tallyhold.h>

/* Event codes, by their names in zorv/games/tesselwick/logging/event_codes.proto. */
enum {
  EMULATOR_FRAME_TIME = 10008,
  EMULATOR_PROCESS_IO_READ = 10013,
  EMULATOR_GAMEPAD_INPUT_DETECTED = 10045,
  QHS_LAUNCH_GAME_START = 30004,
  QHS_LAUNCH_GAME_SUCCEEDED = 30005,
  QHS_EMULATOR_STARTING = 30017,
  QHS_EMULATOR_START_SUCCESS = 30018,
};

/* TESSELWICK_RECORDER_TESTING: uploads that the service keeps apart from real users'. */
enum { LOG_SOURCE_TESTING = 1649 };

/* Ten seconds at 60 frames a second. */
enum { FRAMES = 600 };

/*
 * A serialized TesselwickClientInfo: build_version (field 1, 10 bytes long) "1.0.0-demo". A C++
 * host would fill and serialize the generated message instead.
 */
static const char client_info[] =
    "\x0a\x0a"
    "1.0.0-demo";

/* Frame times in milliseconds: mostly 15 to 18, now and then a frame that takes twice as long. */
static int64_t next_frame_time_ms(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  const uint32_t draw = *state >> 24;
  if (draw < 8) return 33 + draw % 3;
  return 15 + draw % 4;
}

static void crash(void) {
  volatile int* volatile nowhere = NULL;
  *nowhere = 1;
}

int main(void) {
  /* Crash reporting comes first, so that a crash during start-up is reported too. */
  if (!register_crash_handler_with_version("TallyholdDemo", "1.0.0")) {
    fprintf(stderr, "game_host: the crash handler did not start\n");
    return 1;
  }
  update_annotation("channel", "demo");

  if (!initialize_recorder(LOG_SOURCE_TESTING, client_info, (int)sizeof(client_info) - 1)) {
    fprintf(stderr, "game_host: the recorder was not initialized\n");
    return 1;
  }
  set_os_invariants("10.0", "19045");
  set_cpu_invariants("GenuineExample", "Family 6 Model 154", 8, 16, 16);
  set_memory_invariants(INT64_C(17179869184), 3200, "DEMO-16G");
  set_locale_invariants("US", "en");
  /* The batches of the new session carry the invariants set so far. */
  start_new_session();

  add_instant_event(QHS_EMULATOR_STARTING);
  add_instant_event_with_metric(QHS_EMULATOR_START_SUCCESS, 2);

  const uint64_t launch = start_duration_event(QHS_LAUNCH_GAME_START);
  add_instant_event_with_package_details(QHS_LAUNCH_GAME_SUCCEEDED, "com.example.puzzle", "2.4.1",
                                         241);
  end_duration_event(launch);

  uint32_t random = 1;
  for (int frame = 0; frame < FRAMES; ++frame) {
    increment_histogram_metric(EMULATOR_FRAME_TIME, next_frame_time_ms(&random));
    if (frame % 10 == 0) increment_high_frequency_event(EMULATOR_GAMEPAD_INPUT_DETECTED);
    if (frame % 60 == 0) increment_summarized_metric(EMULATOR_PROCESS_IO_READ, 4096 + frame * 16);
  }

  /* Sends what is queued, and returns once the transport has taken it. */
  shutdown_recorder();

  update_annotation("level", "3");
  update_stack_traces("crash <- main");
  printf("game_host: crashing now\n");
  fflush(stdout);
  crash();
  return 0;
}
