// The chain a program is written as: its pieces cut into segment files
// (segment.cpp documents them), at most 8186 image bytes each.
#include "segment_plan.h"

#include <numeric>

std::vector<segment> plan_segments(const program_image &program) {
    // A chain leaves the gaps out.
    if (!program.gaps.empty())
        return plan_segments(pieces_apart(program));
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
