#include "guard.h"

outcome check_guard(const std::vector<kept_file> &kept, const folder_ref &dir, const char *name,
                    const file_look &there) {
    for (const kept_file &k : kept) {
        if (same_file(k.look.id, there.id))
            return {status::replaces_input};
        // Only a plain file can stand at a name under another spelling;
        // a pipe's bytes are nowhere else.
        if (!k.look.regular || there.size != k.size)
            continue;
        outcome held = file_holds(dir, name, k.bytes, k.size);
        if (held.ok())
            return {status::replaces_input};
        if (held.what == status::cannot_read)
            return held;
    }
    return done();
}
