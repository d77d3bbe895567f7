// The module's table of live records.
#include "python/live_records.hpp"

namespace telva::py {

LiveRecords &live_records() {
    static LiveRecords records;
    return records;
}

} // namespace telva::py
