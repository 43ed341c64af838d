#include "program.h"

#include <numeric>

program_image flat_program(const unsigned char *image, size_t size) {
    program_image program;
    if (size > static_cast<size_t>(ea5_header_size))
        program.regions.push_back({read16(image + 4), {image + ea5_header_size, size - ea5_header_size}});
    else
        program.regions.push_back({read16(image + 4), {image + ea5_header_size, 0}});
    return program;
}

outcome decode_image(const std::string &path, input_kind kind, const unsigned char *bytes, size_t size,
                     program_image *program) {
    // A wrapped image (as disk managers export them): the image is its
    // content.
    if (kind == input_kind::wrapped_image) {
        size_t length = 0;
        const result wrapper = read_tifiles(bytes, size, &length);
        if (!wrapper.ok())
            return {status::wrapped_broken, path, wrapper.problem};
        // Splitting one piece of a chain as a whole program would lose the
        // rest.
        if (length >= 2 && (bytes[tifiles_size] != 0 || bytes[tifiles_size + 1] != 0))
            return {status::chain_piece, path, ""};
        bytes += tifiles_size;
        size = length;
    }
    if (size < static_cast<size_t>(ea5_header_size))
        return {status::too_short, path, ""};
    *program = flat_program(bytes, size);
    return {status::done};
}

std::vector<segment> plan_segments(const program_image &program) {
    std::vector<segment> pieces;
    pieces.reserve(std::accumulate(program.regions.begin(), program.regions.end(), size_t{0},
                                   [](size_t sum, const region &r) {
                                       return sum + (r.bytes.size + max_data_length - 1) / max_data_length;
                                   }));
    for (const region &r : program.regions) {
        auto load = static_cast<int32_t>(r.load);
        for (size_t offset = 0; offset < r.bytes.size;) {
            const size_t left = r.bytes.size - offset;
            const int length = static_cast<int>(left > max_data_length ? max_data_length : left);
            pieces.push_back({r.bytes.data + offset, length, load, false});
            load += length;
            offset += static_cast<size_t>(length);
        }
    }
    if (!pieces.empty())
        pieces.back().last = true;
    return pieces;
}
