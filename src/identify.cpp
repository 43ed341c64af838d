// The kinds are told apart in this order:
// - object code: its first record parses as a module start (object_code);
// - a TIFILES header that says PROGRAM in front of a whole header: a
//   wrapped image, as disk managers export them. A raw image starting
//   with the marker would load at >494C, over ROM and memory-mapped
//   hardware, so no image that can load is taken for one;
// - any other file that holds what the loader takes for a segment (see
//   is_chain_file): a chain file;
// - anything else: a flat image.
#include "identify.h"

#include "object_code.h"
#include "segment.h"

input_kind identify(const unsigned char *bytes, size_t size) {
    if (is_object_code(bytes, size))
        return input_kind::object_code;
    if (is_tifiles(bytes, size) && (tifiles_flags(bytes) & tifiles_program) != 0)
        return input_kind::wrapped_image;
    if (is_chain_file(bytes, size))
        return input_kind::chain_file;
    return input_kind::flat_image;
}
