/*
 * Forwards the readability test, null names included, to the platform layer.
 */
#include "foundation/Operaciisfaylamiipapkami.h"

#include "platform/Files.h"

bool FileExists(const char* name) {
    return platform::CanOpenForReading(name);
}
