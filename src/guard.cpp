#include "guard.h"

#include <cstring>
#include <memory>

guard_verdict check_guard(const std::vector<kept_file> &kept, const folder_ref &dir, const char *name,
                          const file_look &there) {
    std::unique_ptr<unsigned char[]> buffer;
    size_t buffer_size = 0;
    for (const kept_file &k : kept) {
        if (same_file(k.look.id, there.id))
            return guard_verdict::kept;
        // Only a plain file can stand at a name under another spelling;
        // a pipe's bytes are nowhere else.
        if (!k.look.regular || there.size != k.size)
            continue;
        if (!buffer) {
            buffer_size = k.size + 1;
            buffer.reset(new unsigned char[buffer_size]);
            size_t read = 0;
            file_look look;
            if (read_at(dir, name, buffer.get(), buffer_size, &read, &look) != read_status::ok)
                return guard_verdict::unreadable;
            buffer_size = read;
        }
        if (buffer_size == k.size && std::memcmp(buffer.get(), k.bytes, k.size) == 0)
            return guard_verdict::kept;
    }
    return guard_verdict::other;
}
