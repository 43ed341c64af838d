// The utilities are object code (ea_utilities.h), a module a routine,
// loaded by the object loader as option 3 loads any module: the vectors
// where each module's AORG puts them, the code one module after another.
#include "ea_link.h"

#include <cstring>
#include <vector>

#include "ea_names.h"
#include "ea_utilities.h"
#include "object_code.h"

namespace {

// Where the modules' code starts: after the last vector (LOADER's, which
// nothing fills).
constexpr unsigned code_base = 0x2128;

const char *module_of(const char *name) {
    for (const ea_utility_module &m : ea_utility_modules)
        if (std::strcmp(m.name, name) == 0)
            return m.object;
    return nullptr;
}

}   // namespace

outcome link_ea_utilities(unsigned wanted, byte_buffer *memory, program_image *linked) {
    std::vector<object_file> modules;
    for (size_t k = 0; k < ea_utility_count; ++k) {
        if ((wanted >> k & 1U) == 0)
            continue;
        const char *object = module_of(ea_names[k].name);
        if (object != nullptr)
            modules.push_back({ea_names[k].name, reinterpret_cast<const unsigned char *>(object), std::strlen(object)});
    }
    program_image loaded;
    outcome made = load_objects(modules, code_base, memory, &loaded);
    if (!made.ok())
        return made;
    // The modules' vectors and code are one run of memory, all in the area.
    if (loaded.regions.size() != 1 || span_of(loaded.regions.front()).end > ea_utility_area.end)
        return failure("the E/A utilities do not fit their area");
    linked->regions = loaded.regions;
    return done();
}

std::string ea_utility_names(unsigned wanted) {
    std::string names;
    for (size_t k = 0; k < ea_utility_count; ++k)
        if ((wanted >> k & 1U) != 0)
            names += (names.empty() ? "" : ", ") + std::string(ea_names[k].name);
    return names;
}
