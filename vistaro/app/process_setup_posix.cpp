/*
 * Tunes malloc through mallopt where its header defines the trim threshold, and otherwise leaves
 * allocation alone.
 */
#include "vistaro/app/process_setup.h"

#include <malloc.h>

namespace kestrel::vistaro {

const char* const kHeadlessVideoDriver = "offscreen";

void PrepareProcess() {
#ifdef M_TRIM_THRESHOLD
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace kestrel::vistaro
