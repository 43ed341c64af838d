// libFuzzer target: a whole run in-process, checked against rules written
// again here, independently of the code under test.
//
// Input bytes, in order (missing bytes read as 0):
//   0      flags: bits 0-1 folder (none, "d/", "./", "d.x/"); bit 2 an
//          older file at the first name; bit 3 a folder at a name; bit 4
//          no ".ea5" ending
//   1      stem length, mod 9
//   2..    stem bytes, each an index into `alphabet`
//   next   load address selector, then two bytes of address
//   next   size selector, then two bytes of size
//   next   which name gets the folder (bit 3)
//   next   image content seed
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chain_reader.h"
#include "listing.h"
#include "messages.h"
#include "pagesaw.h"
#include "split_helpers.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const unsigned char alphabet[32] = {
    'a', 'b', 'y',  'z',  'A',  'Y',  'Z',  'G', '0', '8', '9',  '-', '.', '_', '[', '`',
    '{', '~', 0x7F, 0x80, 0xE9, 0xFE, 0xFF, ' ', 'x', 'm', '\\', ']', '|', '^', '1', 'q',
};

const unsigned special_loads[] = {0x0000, 0x0001, 0x2000, 0x3000, 0x3FFF, 0x4000, 0x5000,
                                  0x9FFF, 0xA000, 0xBFFA, 0xE000, 0xF000, 0xFFEE, 0xFFFF};
const long special_sizes[] = {0, 5, 6, 7, 8, 8192, 8193, 8198, 8199, 16378, 16379, 24582, 28678, 32774, 65542, 65543};

struct reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    unsigned byte() { return at < size ? data[at++] : 0; }
};

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "oracle: %s\n", what.c_str());
    std::abort();
}

// The naming rules, written again for the check.
bool expected_names(const std::string &folder, const std::string &file, int count, std::vector<std::string> *names) {
    std::string stem = file.substr(0, file.find('.'));
    if (stem.empty())
        return false;
    for (char &c : stem)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    const int f = (static_cast<unsigned char>(stem.back()) + count - 1) & 0xFF;
    if ((f >= 0x5B && f <= 0x60) || (f >= 0x7B && f <= 0x7F))
        stem += '1';
    for (int k = 0; k < count; ++k) {
        std::string name = stem;
        const int last = static_cast<unsigned char>(name.back()) + k;
        if (last > 0xFF || last == '/')
            return false;
        name.back() = static_cast<char>(last);
        if (name == "." || name == "..")
            return false;
        names->push_back(folder + name);
    }
    return true;
}

std::string work_dir;

void clear_work_dir() {
    for (const auto &entry : fs::directory_iterator(work_dir))
        fs::remove_all(entry.path());
}

// Each run happens inside the private folder, and the fuzzer's own
// working folder (where it keeps its corpus) is restored after it.
int home = -1;

int check_one(const uint8_t *data, size_t size);

}   // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/pagesaw-fuzz-XXXXXX";
    home = open(".", O_RDONLY | O_DIRECTORY);
    if (mkdtemp(pattern) == nullptr || home < 0)
        std::abort();
    work_dir = pattern;
    std::atexit([] { fs::remove_all(work_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (chdir(work_dir.c_str()) != 0)
        std::abort();
    const int result = check_one(data, size);
    if (fchdir(home) != 0)
        std::abort();
    return result;
}

namespace {

int check_one(const uint8_t *data, size_t size) {
    reader in{data, size};
    const unsigned flags = in.byte();
    static const char *const folders[] = {"", "d/", "./", "d.x/"};
    const std::string folder = folders[flags & 3];
    std::string file;
    const unsigned stem_length = in.byte() % 9;
    for (unsigned i = 0; i < stem_length; ++i)
        file += static_cast<char>(alphabet[in.byte() % 32]);
    if ((flags & 16) == 0)
        file += ".ea5";
    // "-" alone is standard input, not a file.
    if (file.empty() || file == "." || file == ".." || (folder.empty() && file == "-"))
        return 0;

    const unsigned load_pick = in.byte();
    const unsigned load_raw = in.byte() << 8 | in.byte();
    const unsigned load = load_pick < 128 ? special_loads[load_pick % 14] : load_raw;
    const unsigned size_pick = in.byte();
    const unsigned size_raw = in.byte() << 8 | in.byte();
    long image_size = size_pick < 128 ? special_sizes[size_pick % 16] : size_raw + (size_pick & 1) * 4096L;
    const unsigned folder_at = in.byte();
    const unsigned seed = in.byte();

    clear_work_dir();
    if (!folder.empty() && folder != "./")
        fs::create_directory(folder);
    const std::string path = folder + file;
    bytes image = make_image(image_size < 6 ? 6 : image_size, load, seed);
    image.resize(static_cast<size_t>(image_size));
    write_file(path, image);

    // What the rules say.
    says expected = says::none;
    std::string subject;
    const long long last = image_size + load - 7;
    const int count = image_size < 6 ? 0 : static_cast<int>((image_size - 6 + 8185) / 8186);
    std::vector<std::string> names;
    if (image_size < 6) {
        expected = says::too_short;
        subject = path;
    } else if (last > 0xFFFF || (last >= 0x4000 && last <= 0x9FFF)) {
        expected = says::outside_ram;
        subject = file;   // the refusal names the input by its own name
    } else if (!expected_names(folder, file, count, &names)) {
        expected = says::cannot_name;
        subject = path;
        names.clear();
    }
    if (expected == says::none) {
        for (const std::string &name : names) {
            if (name == path) {
                expected = says::replaces_input;
                subject = name;
                break;
            }
        }
    }
    if (!names.empty() && (flags & 4) && names[0] != path)
        write_file(names[0], "older");
    if (!names.empty() && (flags & 8)) {
        const std::string &name = names[folder_at % names.size()];
        std::error_code ec;
        if (name != path && !fs::exists(fs::symlink_status(name, ec)))
            fs::create_directory(name);
    }
    if (expected == says::none) {
        for (const std::string &name : names) {
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(name, ec))) {
                expected = says::cannot_write;
                subject = name;
                break;
            }
        }
    }

    const auto before = snapshot(work_dir);
    const outcome result = split(path.c_str());
    const auto after = snapshot(work_dir);

    if (result.message != expected)
        fail("message " + std::to_string(static_cast<int>(result.message)) + ", expected " +
             std::to_string(static_cast<int>(expected)) + " (" + message(result) + ")");
    if (expected != says::none) {
        const std::string text = message(result);
        if (text.empty() || text.find('\n') != text.size() - 1)
            fail("not one line: " + text);
        if (result.subject() != subject)
            fail("message names " + result.subject() + ", expected " + subject);
        if (after != before)
            fail("a refused run changed the folder");
        return 0;
    }
    // Exactly the chain's files are new or changed, nothing else.
    auto expected_after = before;
    std::vector<bytes> files;
    for (const std::string &name : names) {
        const std::string rel = name.rfind("./", 0) == 0 ? name.substr(2) : name;
        const auto found = after.find(rel);
        if (found == after.end())
            fail("missing " + name);
        files.push_back(found->second);
        expected_after[rel] = found->second;
    }
    if (after != expected_after)
        fail("files other than the chain's changed");
    if (!names.empty()) {
        const std::string problem = check_chain(files, image);
        if (!problem.empty())
            fail(problem);
        // Read back as the loader follows it, the chain joins into the
        // image it was cut from (bytes 0 to 3 aside), and listing it never
        // crashes.
        const chain_read back = read_folder_chain(names[0]);
        (void)list_chain(back);
        std::vector<unsigned char> joined;
        const auto joined_ok = join_chain(back, &joined);
        if (!joined_ok.ok())
            fail("the chain just written does not join: " + joined_ok.detail());
        if (bytes(joined.begin() + 4, joined.end()) != image.substr(4))
            fail("the joined image is not the one split");
    }
    return 0;
}

}   // namespace
