/* A plain C host that sends two batches, records again and then leaves, as a game may, without
 * shutting the recorder down. Its recorder keeps the transport that prints each batch.
 */

#include <stddef.h>
#include <stdint.h>

#include "tallyhold.h"

int main(void) {
  char text[64];
  get_last_batch_debug_string(text, (int)sizeof(text));
  if (text[0] != '\0') return 3;

  /* Null strings are empty ones: both batches carry an empty cookie, the second an empty token. */
  set_brenmoss_cookie(NULL);
  set_oauth_token(NULL);
  set_experiment_token(NULL, 0);
  add_instant_event(20000);
  start_new_session();

  for (int64_t code = 20001; code < 20100; ++code) add_instant_event(code);
  start_duration_event(20001);
  increment_histogram_metric(10008, 16);
  return tesselwick_recorder_log_source() == 1518 ? 0 : 3;
}
