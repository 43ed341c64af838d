// Where the program comes from follows from the job's row of the job
// table and the options:
// - a job that reads a cartridge, given --cart: the cartridge image;
// - a job that reads from --disk: the chain that starts at the name on
//   the disk, or with no name the disk's catalog;
// - a job that reads one path as a chain (not --image): the chain that
//   starts there, when it holds a chain file;
// - everything else: the inputs as the split reads them, one program
//   together.
#include "job_inputs.h"

#include "chain_input.h"
#include "chain_reader.h"
#include "disk_layout.h"
#include "elf.h"
#include "identify.h"
#include "naming.h"
#include "sources.h"

namespace {

// An input that names no file a chain could be named after or stand
// beside: standard input, a pipe given as /dev/fd/N, or the like.
bool names_no_file(const std::string &input, const std::string &folder, const file_look &look) {
    return is_standard_input(input) || (!look.regular && in_system_folder(folder));
}

// A chain read back, as the program it loads.
void take_chain(inputs *in) {
    in->unloadable = chain_program(in->back.chain, &in->program).detail();
    in->kept = in->back.kept;
}

// A cartridge read back, as the program its loader copies.
void take_cart(inputs *in) {
    in->program.regions = in->back.cart.pieces;
    for (size_t k = 0; k < in->program.regions.size(); ++k)
        in->program.names.push_back("piece " + std::to_string(k + 1));
    in->kept = in->back.kept;
}

// An input that names no file: a job that writes beside it does so only
// with --output or --disk, and one that names a chain (as its dry run
// does) or a menu entry after it only with --name.
outcome check_named(const request &job, const reads &what, const inputs &in) {
    const bool unnamed =
        in.from == source::files && !in.kept.empty() && names_no_file(job.input, in.folder, in.kept.front().look);
    if (!unnamed || !what.names_output)
        return {status::done};
    if (what.beside_input && job.output.empty() && job.disk.empty())
        return {says::pseudo_folder, job.input, ""};
    if (job.name.empty())
        return {says::pseudo_name, job.input, ""};
    return {status::done};
}

// Object files read from a disk image (back.objects), as the inputs to
// split: loaded together, as option 3 loads them, named by their names on
// the disk; the chain or menu is named after the first.
outcome take_disk_objects(const request &job, inputs *in) {
    const std::vector<read_back::object_on_disk> &objects = in->back.objects;
    in->from = source::files;
    in->stem = !job.name.empty() ? job.name : objects.front().name;
    in->held.inputs.resize(objects.size());
    const kept_file disk = in->back.kept.back();
    in->kept.clear();
    for (const read_back::object_on_disk &file : objects)
        in->kept.push_back({disk.look, file.bytes.data(), file.bytes.size()});
    return read_files(job, objects.size(), in);
}

// The disk image the job reads its names from: --disk for the jobs that
// read from it, --from for the split, whose --disk is its output.
const std::string &image_read(const request &job, const reads &what) { return what.from_disk ? job.disk : job.from; }

// Where the job's program comes from, as far as the options tell.
source source_of(const request &job, const reads &what) {
    if (what.cartridge && !job.cart.empty())
        return source::cartridge;
    if (!image_read(job, what).empty())
        return job.input.empty() ? source::catalog : source::chain;
    return source::files;
}

// One path read as a chain: the chain that starts there (*chain), unless
// its first file is no chain file (an image, object code), which is then
// the first input, read once: the chain read holds it.
outcome read_chain_or_first(const request &job, inputs *in, bool *chain, size_t *read_already) {
    *chain = false;
    outcome read = read_chain("", job.input, &in->back);
    if (!read.ok())
        return read;
    chain_read &back = in->back.chain;
    const chain_link &head = back.links.front();
    // A chain file, an empty file, a file that is not a regular file: a
    // chain, whose listing says why it does not load.
    if (head.found && (head.file.empty() || starts_padded_chain(back) ||
                       listed_as_chain(identify(head.file.data(), head.file.size())))) {
        *chain = true;
        in->from = source::chain;
        take_chain(in);
        return head.look.regular ? check_not_later(job.input) : outcome{status::done};
    }
    // An ELF file may be larger than the chain reader reads of a file:
    // read again, whole; and what is not there is said as for any input.
    if (head.found && !(is_elf(head.file.data(), head.file.size()) && head.file.size() > largest_input)) {
        back.links.resize(1);
        in->held.chains.push_back(std::move(back));
        const chain_link &first = in->held.chains.back().links.front();
        in->held.inputs.resize(1);
        in->kept.assign(1, {first.look, first.file.data(), first.file.size()});
        *read_already = 1;
    }
    in->back = read_back();
    return {status::done};
}

// Reads the program from where the options say.
outcome read_source(const request &job, const reads &what, inputs *in) {
    in->from = source_of(job, what);
    in->named_after = !job.name.empty() ? job.name : job.input;
    switch (in->from) {
    case source::cartridge: {
        outcome read = read_cart(job.cart, &in->back);
        if (read.ok())
            take_cart(in);
        return read;
    }
    case source::catalog: {
        file_look look;
        outcome read = load_disk(image_read(job, what), &in->back.disk, &look, &in->catalog);
        in->kept.push_back({look, in->back.disk.data(), in->back.disk.size});
        return read;
    }
    case source::chain: {
        const std::string &image = image_read(job, what);
        // What a split of names on a disk writes goes beside the image.
        in->folder = take_apart(image).folder;
        outcome read = read_chain(image, job.input, &in->back, job.more_inputs);
        if (read.ok() && !in->back.objects.empty())
            return take_disk_objects(job, in);
        if (read.ok()) {
            take_chain(in);
            // A menu named after a chain on a disk takes its TI name.
            in->stem = !job.name.empty() ? job.name : own_name(in->back.chain.links.front().name);
        }
        return read;
    }
    case source::files:
        break;
    }
    // The chain (or menu) is named after the first input, and goes beside
    // it.
    const path_parts first = take_apart(job.input);
    in->folder = first.folder;
    in->stem = !job.name.empty() ? job.name : first.stem;
    size_t read_already = 0;
    const bool one_path = job.more_inputs.empty() && !is_standard_input(job.input) && !job.image && !job.has_load &&
                          !in_system_folder(job.input);
    if (what.chain_at_path && one_path) {
        bool chain = false;
        outcome read = read_chain_or_first(job, in, &chain, &read_already);
        if (!read.ok() || chain)
            return read;
    }
    outcome read = read_files(job, read_already, in);
    if (!read.ok())
        return read;
    return check_named(job, what, *in);
}

// A split's input that is no file here but a file on its --disk image:
// the user meant to read it from there, with --from.
outcome say_from(const request &job, const reads &what, const outcome &read) {
    if (read.message != says::missing || what.from_disk || job.disk.empty() || !job.from.empty())
        return read;
    byte_buffer disk;
    file_look look;
    disk_catalog catalog;
    if (!load_disk(job.disk, &disk, &look, &catalog).ok() ||
        entry_named(disk.data(), catalog, read.subject()) == nullptr)
        return read;
    return {says::on_the_disk, read.subject(), job.disk};
}

}   // namespace

outcome read_inputs(const request &job, const reads &what, inputs *in) {
    outcome read = say_from(job, what, read_source(job, what, in));
    // Makefiles pass --base whatever they do: said for every job that had
    // no use for it, never refused.
    if (read.ok() && job.has_base && !in->program.relocatable && !job.has_load)
        in->notes.push_back("--base is not used: no input is relocatable object code");
    // --entry starts inputs; a chain read back (from a path, a disk or
    // --from) starts where its first file loads.
    if (read.ok() && in->from == source::chain && (job.has_entry || !job.entry_name.empty()))
        return {says::entry_read_back, job.input, ""};
    return read;
}
