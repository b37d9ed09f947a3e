// A host that records and then leaves, as a game may, without shutting the recorder down.

#include <cstdint>

#include "tallyhold.h"

int main() {
  for (int64_t code = 20001; code < 20100; ++code) add_instant_event(code);
  start_duration_event(20001);
  increment_histogram_metric(10008, 16);
  return 0;
}
