#include "plan.h"

#include <algorithm>

#include "ea_link.h"
#include "naming.h"
#include "segment_plan.h"

namespace {

// --strict, the one place it is applied: whether a run that `warns` is
// refused.
bool strictly_refused(const request &job, bool warns) { return job.strict && warns; }

}   // namespace

outcome strict_check(const request &job, const std::vector<std::string> &warnings) {
    if (strictly_refused(job, !warnings.empty()))
        return {says::strict_refused, "", warnings.front()};
    return {status::done};
}

status listing_status(const request &job, const chain_report &report) {
    return report.loads && !strictly_refused(job, report.warns) ? status::done : status::will_not_load;
}

outcome plan_split(const request &job, const inputs &in, split_plan *plan) {
    plan->segments = plan_segments(in.program);
    plan->folder = job.output.empty() ? in.folder : job.output;
    std::string stem = in.stem;
    str_toupper(stem);
    const outcome named = chain_files(stem, static_cast<int32_t>(plan->segments.size()), &plan->files);
    if (!named.ok())
        return {says::cannot_name, in.named_after, "", named.detail()};
    // A disk cannot hold a name a TI cannot load; a folder can, with a
    // warning.
    const auto unnamed = job.disk.empty() ? plan->files.end()
                                          : std::find_if(plan->files.begin(), plan->files.end(),
                                                         [](const std::string &f) { return !ti_name_problem(f).ok(); });
    if (unnamed != plan->files.end())
        return {says::cannot_name, in.named_after, ti_name_line(*unnamed, ti_name_problem(*unnamed).detail()),
                !job.name.empty() ? "named" : ""};
    // What the loader will make of the files: every problem is a warning.
    std::vector<loaded_file> loaded;
    loaded.reserve(plan->files.size());
    for (size_t k = 0; k < plan->files.size(); ++k)
        loaded.push_back({plan->files[k], plan->files[k], static_cast<unsigned>(plan->segments[k].load_address),
                          static_cast<size_t>(plan->segments[k].data_length)});
    plan->warnings = program_warnings(in, loaded, true);
    return strict_check(job, plan->warnings);
}

std::vector<std::string> program_warnings(const inputs &in, const std::vector<loaded_file> &files, bool ti_names) {
    // What the inputs leave in doubt first, then what the loader makes of
    // the files, then of the memory the program clears.
    std::vector<std::string> warnings = check_loading(files, ti_names).problems;
    warnings.insert(warnings.begin(), in.warnings.begin(), in.warnings.end());
    const std::vector<std::string> cleared = check_cleared(in.program.cleared, in.program.cleared_names);
    warnings.insert(warnings.end(), cleared.begin(), cleared.end());
    return warnings;
}

outcome dry_run(const request &job, const inputs &in, std::string *listing) {
    split_plan plan;
    outcome planned = plan_split(job, in, &plan);
    if (!planned.ok())
        return planned;
    // The files as the loader would read them.
    std::vector<listed_file> files;
    files.reserve(plan.segments.size());
    for (size_t k = 0; k < plan.segments.size(); ++k) {
        const segment &seg = plan.segments[k];
        files.push_back({plan.files[k], "", true, seg.last ? last_file_flag : more_files_flag,
                         static_cast<unsigned>(seg.load_address), static_cast<size_t>(seg.data_length),
                         sector_count(seg.data_length) + file_record_sectors, length_kind::data_only});
    }
    const chain_report report = list_files(files, "", in.program.cleared, in.program.cleared_names);
    // Of several inputs, one may be a chain's first file: what they make is
    // no chain file all the same.
    const char *heading = job.more_inputs.empty() ? "Not a chain file: a split of it would write\n"
                                                  : "Several inputs: a split of them would write\n";
    std::string described;
    for (const elf_input &elf : in.elf_inputs)
        described += elf_listing(elf.path, elf.elf);
    // The E/A utilities the program calls, pagesaw's: a piece of their own,
    // the names on a line of their own (all nine take 61 columns).
    for (size_t k = 0; k < in.program.regions.size(); ++k)
        if (in.program.names[k] == ea_utilities_piece)
            described += "E/A utilities linked in at " + span_text(span_of(in.program.regions[k])) + ":\n  " +
                         ea_utility_names(in.program.utilities) + "\n";
    described += placed_listing(in.program, job.verbose);
    *listing = described + heading + report.text;
    return listing_status(job, report);
}
