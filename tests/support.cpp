/*
 * Test helpers built only on POSIX and the standard library. They make scratch folders removed on
 * destruction, read and write whole files (throwing on failure), snapshot a folder tree, and
 * generate images with a seeded pattern. run_pagesaw forks a child that sets limits, umask and
 * environment, then execs the binary directly, through a launcher or through wine. The parent
 * drains both output pipes and maps the wait status. read_segment parses one segment file on its
 * own, and check_chain and check_segment_flags apply it across a chain of files.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

temp_dir::temp_dir() {
    // mkdtemp replaces the trailing XXXXXX in place, writing through the string's own buffer.
    std::string pattern = (fs::temp_directory_path() / "pagesaw-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

temp_dir::~temp_dir() {
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is simply left.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void write_file(const std::string &path, const bytes &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream state is checked after the write, so both a failed open and a short write throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // Copies the whole file through its buffer in one go, in binary so no bytes are translated.
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, bytes> snapshot(const std::string &dir) {
    std::map<std::string, bytes> entries;
    // The iterator's default options do not descend into linked folders, so a link to a folder is
    // recorded once as a link.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // Not fs::relative: that follows links, and a link is an entry here.
        const std::string rel = it->path().lexically_relative(dir).string();
        // is_symlink is tested first because is_directory and is_regular_file look through a link
        // to its target.
        if (it->is_symlink())
            entries[rel] = "<link>" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[rel] = "<dir>";
        else if (it->is_regular_file())
            entries[rel] = read_file(it->path().string());
        else
            entries[rel] = "<other>";
    }
    return entries;
}

bytes make_image(long size, unsigned load, unsigned seed) {
    bytes image(static_cast<size_t>(size), '\0');
    image[0] = '\x5a';
    image[1] = '\xa5';
    image[2] = '\x12';
    image[3] = '\x34';
    image[4] = static_cast<char>((load >> 8) & 0xFF);
    image[5] = static_cast<char>(load & 0xFF);
    // The seed is mixed in by multiplication, so nearby seeds start their sequences far apart.
    // Each byte is then bits 16 to 23 of the next state; unsigned arithmetic wraps modulo 2^32.
    unsigned x = seed * 2654435761u + 12345;
    for (size_t i = 6; i < image.size(); ++i) {
        x = x * 1103515245u + 12345;
        image[i] = static_cast<char>(x >> 16);
    }
    return image;
}

bool windows_binary() {
    const char *exe = std::getenv("PAGESAW_EXE");
    return exe != nullptr && *exe != '\0';
}

static std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t got;
    // Reads until end of file (0) or an error (negative), then closes the descriptor in both
    // cases.
    while ((got = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Declared ahead because run_pagesaw, defined first, calls it.
static run_result run_once(const std::string &cwd, const std::vector<std::string> &args, const run_options &options);

// Every line a run printed, appended to the file PAGESAW_MESSAGE_LOG names
// (when set): CI holds the manual's DIAGNOSTICS to the messages the tests
// produce. One write a run, so that parallel tests do not interleave.
static void log_messages(const run_result &result) {
    const char *log = std::getenv("PAGESAW_MESSAGE_LOG");
    if (log == nullptr || *log == '\0')
        return;
    const std::string text = result.out + result.err;
    // O_APPEND places each run's single write at the current end even when several test processes
    // share the log.
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

run_result run_pagesaw(const std::string &cwd, const std::vector<std::string> &args, const run_options &options) {
    run_result result = run_once(cwd, args, options);
    // Only the first attempt is logged; the messages of retried runs are not appended.
    log_messages(result);
    // pagesaw never exits 1 without its one line. Under wine, a run that
    // does is wine failing to start (its server, rarely, under a file size
    // limit): try again, and say so.
    for (int retry = 0; retry < 2 && windows_binary() && result.status != 0 && result.out.empty(); ++retry) {
        std::fprintf(stderr, "wine run failed silently (status %d, stderr \"%s\"); running again\n", result.status,
                     result.err.c_str());
        result = run_once(cwd, args, options);
    }
    return result;
}

static run_result run_once(const std::string &cwd, const std::vector<std::string> &args, const run_options &options) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Output and error are redirected before all four pipe ends are closed; otherwise the
        // child would hold write ends open and the parent's reads would never see end of file.
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        umask(static_cast<mode_t>(options.umask));
        if (options.file_size_limit >= 0) {
            // With SIGXFSZ ignored, a write past the limit fails with an error the program can
            // report, instead of the signal ending it.
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are set to the same value, so the child cannot raise it again.
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.address_space), static_cast<rlim_t>(options.address_space)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // argv holds pointers into program, exe and the copies below, so those strings must stay
        // alive until execv.
        std::vector<char *> argv;
        std::string program = PAGESAW_BIN;
        std::string exe = PAGESAW_BIN;
        for (const std::string &setting : options.env)
            putenv(const_cast<char *>(setting.c_str()));
        std::vector<std::string> launcher_args(options.launcher_args);
        // With a launcher, argv is the launcher, its arguments, then the pagesaw path, and the
        // launcher is what gets executed.
        if (!options.launcher.empty()) {
            program = options.launcher;
            argv.push_back(program.data());
            for (std::string &a : launcher_args)
                argv.push_back(a.data());
            argv.push_back(exe.data());
        } else if (windows_binary()) {
            // The Windows build, through wine.
            exe = std::getenv("PAGESAW_EXE");
            const char *wine = std::getenv("PAGESAW_WINE");
            program = wine != nullptr ? wine : "/usr/bin/wine";
            argv.push_back(program.data());
            argv.push_back(exe.data());
        } else {
            argv.push_back(program.data());
        }
        std::vector<std::string> copies(args);
        for (auto &a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv does not search PATH, so program must be a usable path; the args are copied
        // because data() on a non-const string gives the char * argv needs.
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // The parent closes its write ends so that drain sees end of file once the child exits.
    close(out[1]);
    close(err[1]);
    // Standard error is small or empty; read standard output first.
    run_result result{};
    // Standard output is read to its end before standard error, which relies on the child's error
    // output fitting the pipe buffer.
    result.out = drain(out[0]);
    result.err = drain(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child killed by a signal reports 128 plus the signal number, so signal 9 gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (windows_binary()) {
        // Standard output and error are text streams there: lines end in
        // CR LF.
        for (std::string *text : {&result.out, &result.err}) {
            std::string lf;
            for (size_t i = 0; i < text->size(); ++i)
                if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n'))
                    lf += (*text)[i];
            *text = lf;
        }
    }
    return result;
}

std::vector<std::string> chain_names(size_t count) {
    std::vector<std::string> names;
    for (size_t k = 0; k < count; ++k)
        names.push_back(std::string("GAM") + static_cast<char>('E' + k));
    return names;
}

std::vector<bytes> chain_in(const std::map<std::string, bytes> &folder, const std::vector<std::string> &names) {
    std::vector<bytes> files;
    for (const std::string &name : names) {
        const auto found = folder.find(name);
        // A missing file becomes "", which read_segment rejects as too short.
        files.push_back(found == folder.end() ? "" : found->second);
    }
    return files;
}

static unsigned word(const bytes &b, size_t at) {
    // Big-endian word at at and at + 1; the caller guarantees both bytes exist.
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8 | static_cast<unsigned char>(b[at + 1]);
}

std::string read_segment(const bytes &content, segment_file *out) {
    // At least a 128-byte header and one 256-byte sector are needed; an empty file fails here.
    if (content.size() < 128 + 256)
        return "shorter than a header and one sector: " + std::to_string(content.size());
    if (content.compare(0, 8, "\x07TIFILES") != 0)
        return "no TIFILES marker";
    out->sectors = word(content, 8);
    // The size must match the sector count at bytes 8 and 9 exactly.
    if (content.size() != 128 + 256 * static_cast<size_t>(out->sectors))
        return "size " + std::to_string(content.size()) + " for " + std::to_string(out->sectors) + " sectors";
    if (content[10] != '\x01')
        return "status flags not PROGRAM";
    out->eof_offset = static_cast<unsigned char>(content[12]);
    if (content[11] != 0 || content[13] != 0 || content[14] != 0 || content[15] != 0)
        return "record fields not zero";
    for (size_t i = 16; i < 128; ++i)
        if (content[i] != 0)
            return "header byte " + std::to_string(i) + " not zero";
    // The segment header at 128 holds flag, length and load, in that order.
    out->flag = word(content, 128);
    out->length = word(content, 130);
    out->load = word(content, 132);
    if (out->length < 1 || out->length > 8186)
        return "segment length " + std::to_string(out->length);
    // Total counts the 6 segment header bytes. Length 8186 gives 8192, so 32 sectors with offset
    // 0; length 100 gives 106, so 1 sector with offset 106.
    const size_t total = out->length + 6;
    if ((total + 255) / 256 != out->sectors)
        return "sector count does not fit the segment length";
    if (total % 256 != out->eof_offset)
        return "end-of-file offset does not fit the segment length";
    // On an earlier failure, out is left partly filled.
    out->data = content.substr(134, out->length);
    for (size_t i = 134 + out->length; i < content.size(); ++i)
        if (content[i] != 0)
            return "fill byte " + std::to_string(i) + " not zero";
    return "";
}

std::string check_chain(const std::vector<bytes> &files, const bytes &image) {
    // The expected load address starts at the image's bytes 4 and 5.
    unsigned load = word(image, 4);
    bytes data;
    for (size_t k = 0; k < files.size(); ++k) {
        segment_file seg;
        const std::string problem = read_segment(files[k], &seg);
        const std::string where = "file " + std::to_string(k) + ": ";
        if (!problem.empty())
            return where + problem;
        const unsigned flag = k + 1 == files.size() ? 0x0000 : 0xFFFF;
        if (seg.flag != flag)
            return where + "flag " + std::to_string(seg.flag);
        if (seg.load != load)
            return where + "load address " + std::to_string(seg.load) + ", expected " + std::to_string(load);
        if (k + 1 < files.size() && seg.length != 8186)
            return where + "a file before the last is not full";
        // Each segment's expected load follows on from the last and wraps at 16 bits: 0xA000 plus
        // 8186 gives 0xBFFA.
        load = (load + seg.length) & 0xFFFF;
        data += seg.data;
    }
    // With no files at all, this holds only for a 6-byte image.
    if (data != image.substr(6))
        return "data differs from the image's";
    return "";
}

std::string check_segment_flags(const std::vector<bytes> &files) {
    for (size_t k = 0; k < files.size(); ++k) {
        segment_file seg;
        const std::string problem = read_segment(files[k], &seg);
        if (!problem.empty())
            return "file " + std::to_string(k) + ": " + problem;
        // The flag is 0xFFFF for every file but the last, which has 0x0000.
        if (seg.flag != (k + 1 == files.size() ? 0x0000u : 0xFFFFu))
            return "file " + std::to_string(k) + ": flag " + std::to_string(seg.flag);
    }
    return "";
}

// The lines of `text` longer than 80 columns, for a message.
std::string wide_lines(const std::string &text) {
    std::string wide;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Windows ends lines in CR LF.
        const size_t length = end - start - (end > start && text[end - 1] == '\r' ? 1 : 0);
        if (length > 80)
            wide += text.substr(start, end - start) + "\n";
        // A final line with no newline sets end to the text's size, so start moves past it and the
        // loop ends.
        start = end + 1;
    }
    return wide;
}
