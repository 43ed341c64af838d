#include "guard.h"

guard_verdict check_guard(const std::vector<kept_file> &kept, const folder_ref &dir, const char *name,
                          const file_look &there) {
    for (const kept_file &k : kept) {
        if (same_file(k.look.id, there.id))
            return guard_verdict::kept;
        // Only a plain file can stand at a name under another spelling;
        // a pipe's bytes are nowhere else.
        if (!k.look.regular || there.size != k.size)
            continue;
        switch (file_holds(dir, name, k.bytes, k.size)) {
        case holds::same:
            return guard_verdict::kept;
        case holds::unreadable:
            return guard_verdict::unreadable;
        case holds::other:
        case holds::missing:
            break;
        }
    }
    return guard_verdict::other;
}
