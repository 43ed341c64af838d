#include "symbols.h"

#include <algorithm>
#include <vector>

#include "ea_names.h"
#include "listing.h"
#include "naming.h"

std::string symbols_source(const program_image &program) {
    std::vector<program_symbol> all = program.symbols;
    for (size_t k = 0; k < ea_utility_count; ++k)
        if ((program.utilities & (1U << k)) != 0)
            all.push_back({ea_names[k].name, ea_names[k].value});
    std::stable_sort(all.begin(), all.end(), [](const program_symbol &a, const program_symbol &b) {
        return a.value != b.value ? a.value < b.value : a.name < b.name;
    });
    // A comment line ("*" in the first column), then the labels in the
    // first column and EQU in the next field, as E/A's assembler reads them.
    std::string text = "* DEFs by address, as pagesaw linked the program\n";
    for (program_symbol &s : all) {
        str_toupper(s.name);
        text += pad(s.name, 6) + " EQU  " + address_text(s.value) + "\n";
    }
    return text;
}

outcome symbols_file(const request &job, const inputs &in, side_file *side) {
    side->path.clear();
    if (job.symbols.empty())
        return {status::done};
    const program_image &p = in.program;
    if (p.symbols.empty() && p.placed.empty() && p.utilities == 0)
        return {says::no_defs, job.symbols, ""};
    side->path = job.symbols;
    side->bytes = symbols_source(p);
    return {status::done};
}
