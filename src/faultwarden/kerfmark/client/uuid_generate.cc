#include "kerfmark/client/uuid.h"
#include "mini_ostrivel/base/random.h"

namespace kerfmark {

bool UUID::GenerateVersion4() {
  uint8_t random[sizeof(UUID)];
  if (!base::RandBytes(random, sizeof(random))) return false;
  InitializeVersion4(random);
  return true;
}

}  // namespace kerfmark
