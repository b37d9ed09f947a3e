/* A plain C host that records and then leaves, as a game may, without shutting the recorder down.
 */

#include <stdint.h>

#include "tallyhold.h"

int main(void) {
  for (int64_t code = 20001; code < 20100; ++code) add_instant_event(code);
  start_duration_event(20001);
  increment_histogram_metric(10008, 16);
  char text[64];
  get_last_batch_debug_string(text, (int)sizeof(text));
  return text[0] == '\0' && tesselwick_recorder_log_source() == 1518 ? 0 : 3;
}
