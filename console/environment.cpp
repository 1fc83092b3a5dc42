/*
 * Builds the run's settings from processor count and environment variables; a variable that does
 * not parse leaves the default standing.
 */
#include "console/environment.h"

#include <charconv>

#include "os/processors.h"

namespace kestrel {

RunEnvironment ReadRunEnvironment() {
    RunEnvironment environment;
    environment.workers = UsableProcessorCount();
    if (const std::optional<std::string> text = EnvironmentVariable("KESTREL_THREADS")) {
        long value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be a number: "8x", "0" and "-2" keep the processor count, while 5000
        // becomes 1024.
        if (error == std::errc() && end == text->data() + text->size() && value > 0) {
            environment.workers = static_cast<size_t>(value > 1024 ? 1024 : value);
        }
    }
    const std::optional<std::string> noFlush = EnvironmentVariable("KESTREL_NO_FLUSH");
    environment.flushToDisk = !noFlush || *noFlush == "0";
    return environment;
}

}  // namespace kestrel
