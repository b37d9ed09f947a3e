/* The public header as a C host includes it: this file builds only while the header is plain C. */

#include "faultwarden.h"

/* Uses the declarations' types, which a C compiler works out without linking the library. */
const size_t faultwarden_header_sizes[] = {
    sizeof(&register_crash_handler),
    sizeof(&get_annotations),
    sizeof(&dump_status),
};
