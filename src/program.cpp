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

std::vector<segment> plan_segments(const program_image &program) {
    std::vector<segment> pieces;
    pieces.reserve(
        std::accumulate(program.regions.begin(), program.regions.end(), size_t{0}, [](size_t sum, const region &r) {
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

program_image pieces_apart(const program_image &program) {
    if (program.gaps.empty())
        return program;
    program_image apart = program;
    apart.regions.clear();
    apart.gaps.clear();
    for (const region &r : program.regions) {
        unsigned at = r.load;
        const auto end = static_cast<unsigned>(r.load + r.bytes.size);
        // The gaps are in address order: each one inside the piece ends a
        // part of it.
        for (const span &gap : program.gaps) {
            if (gap.end <= at || gap.first >= end)
                continue;
            if (gap.first > at)
                apart.regions.push_back({at, {r.bytes.data + (at - r.load), gap.first - at}});
            at = static_cast<unsigned>(gap.end);
        }
        if (at < end)
            apart.regions.push_back({at, {r.bytes.data + (at - r.load), end - at}});
    }
    return apart;
}
