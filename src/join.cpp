#include "join.h"

#include <algorithm>

#include "cart.h"
#include "file_target.h"
#include "listing.h"

result chain_program(const chain_read &chain, program_image *program) {
    program->regions.clear();
    if (chain.links.empty())
        return failure("no files");
    const auto broken = std::find_if(chain.links.begin(), chain.links.end(),
                                     [](const chain_link &link) { return !link.problem.empty(); });
    if (broken != chain.links.end()) {
        // The first file is the one the message names already.
        return failure((broken == chain.links.begin() ? "" : "\"" + own_name(broken->name) + "\": ") +
                       broken->problem);
    }
    result ended = chain_end_problem(chain);
    if (!ended.ok())
        return ended;
    for (const chain_link &link : chain.links)
        program->regions.push_back({link.load, {link.data.data(), link.data.size()}});
    return done();
}

result join_image(const chain_read &chain, std::vector<unsigned char> *image) {
    image->clear();
    program_image program;
    result followed = chain_program(chain, &program);
    if (!followed.ok())
        return followed;
    // Files that load on the same bytes: the later ones' bytes would stay.
    const std::vector<region> &pieces = program.regions;
    for (size_t b = 1; b < pieces.size(); ++b)
        for (size_t a = 0; a < b; ++a) {
            const size_t from = std::max<size_t>(pieces[a].load, pieces[b].load);
            const size_t to = std::min(pieces[a].load + pieces[a].bytes.size, pieces[b].load + pieces[b].bytes.size);
            if (from < to)
                return failure("an overlap at " + address_range(static_cast<unsigned>(from), static_cast<unsigned>(to - 1)) +
                               " before \"" + own_name(chain.links[b].name) + "\"");
        }
    // A flat image starts where its lowest byte loads: a program that
    // starts above it (its entry first, as object code's chains do) has
    // no flat image.
    const auto lowest = std::min_element(pieces.begin(), pieces.end(), [](const region &x, const region &y) {
        return x.load < y.load;
    });
    if (lowest->load < pieces.front().load)
        return failure("it starts at " + address_text(pieces.front().load) + ", above its lowest byte at " +
                       address_text(lowest->load));
    // One flat image holds one run of memory: every file must load right
    // after the one before.
    size_t total = 0;
    unsigned next = program.regions.front().load;
    for (size_t k = 0; k < program.regions.size(); ++k) {
        const region &r = program.regions[k];
        if (k > 0 && r.load != next) {
            const bool gap = r.load > next;
            const unsigned from = gap ? next : r.load;
            const unsigned to = gap ? r.load - 1 : next - 1;
            return failure(std::string(gap ? "a gap" : "an overlap") + " at " + address_range(from, to) + " before \"" +
                           own_name(chain.links[k].name) + "\"");
        }
        next = static_cast<unsigned>(r.load + r.bytes.size);
        total += r.bytes.size;
        // The loader would wrap to >0000; an image cannot say that.
        if (next > 0x10000)
            return failure(past_top_line(own_name(chain.links[k].name), next - 1));
    }
    image->resize(ea5_header_size);
    write16(image->data(), 0x0000);
    write16(image->data() + 2, total > 0xFFFF ? 0xFFFF : static_cast<int32_t>(total));
    write16(image->data() + 4, static_cast<int32_t>(program.regions.front().load));
    for (const region &r : program.regions)
        image->insert(image->end(), r.bytes.data, r.bytes.data + r.bytes.size);
    return done();
}

outcome join_job(const request &job) {
    read_back back;
    outcome read = job.cart.empty() ? read_chain(job.disk, job.input, &back) : read_cart_chain(job, &back);
    if (read.what != status::done)
        return read;
    std::vector<unsigned char> image;
    result joined = join_image(back.chain, &image);
    if (!joined.ok())
        return {status::join_refused, job.cart.empty() ? job.input : job.cart, joined.problem};
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", back.kept, &slot);
    if (opened.what != status::done)
        return opened;
    return replace_file(slot, job.join, image.data(), image.size(), nullptr);
}
