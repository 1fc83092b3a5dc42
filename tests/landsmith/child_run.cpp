/*
 * Lets tests search the console records of a run and turn its outcome into readable text.
 */
#include "child_run.h"

namespace kestrel::testing {

bool ChildResult::Contains(int attribute, const std::string& text) const {
    for (const ConsoleRecord& record : records) {
        // Both must match exactly; text that is only part of a record does not count.
        if (record.attribute == attribute && record.text == text) return true;
    }
    return false;
}

std::string ChildResult::Describe() const {
    std::string text = finished ? "returned " + std::to_string(value) : "ended: " + ending;
    text += ", printed:";
    for (const ConsoleRecord& record : records) text += "\n  [" + std::to_string(record.attribute) + "] " + record.text;
    return text;
}

}  // namespace kestrel::testing
