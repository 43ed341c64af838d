// The kinds are told apart in this order:
// - an ELF file: the ELF magic (read_elf then says whether it is a program
//   pagesaw takes);
// - object code: it starts as a module does, the module tag with its word
//   and name, in the text or the compressed form, raw or behind a TIFILES
//   header that says DIS/FIX 80 (is_object_code);
// - a disk image: the size of a standard TI disk and "DSK" where the
//   volume information block has it;
// - a whole TIFILES or V9T9 header that says anything but PROGRAM: a data
//   file;
// - a TIFILES or V9T9 header that says PROGRAM: a wrapped image, as disk
//   managers export them. A raw image starting
//   with the marker would load at >494C, over ROM and memory-mapped
//   hardware, so no image that can load is taken for one;
// - a V9T9 header, every field as the form has it, on a file that is not
//   the size its sector count says: a damaged V9T9 file (cut short, or
//   with bytes after), which read as a flat image would load its name;
// - a ZIP archive's local header mark, "PK" 3 4: a cartridge package
//   (MAME's .rpk) or another archive, no program (a segment file would
//   need a length word of >0304, 772 bytes, to look so);
// - any other file that holds what the loader takes for a segment (see
//   is_chain_file): a chain file;
// - >AA at the start of whole 8 KB banks: a cartridge image, its
//   standard header's mark (no segment file of that size starts so: its
//   length word would count all but its header);
// - text: nothing but printable ASCII, tabs, form feeds and line ends, with
//   at least one line end (a final DOS end-of-file byte, >1A, aside). An
//   image is made of words of machine code and data: one of any length
//   that is all printable lines is not one a loader would be given;
// - anything else: a flat image.
#include "identify.h"

#include <algorithm>

#include "cartridge.h"
#include "disk_image.h"
#include "elf.h"
#include "object_records.h"
#include "segment.h"

namespace {

bool is_text(const unsigned char *bytes, size_t size) {
    if (size > 0 && bytes[size - 1] == 0x1A)
        --size;
    const auto text_byte = [](unsigned char c) {
        return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    return size > 0 && std::all_of(bytes, bytes + size, text_byte) &&
           std::any_of(bytes, bytes + size, [](unsigned char c) { return c == '\n' || c == '\r'; });
}

}   // namespace

input_kind identify(const unsigned char *bytes, size_t size) {
    if (is_elf(bytes, size))
        return input_kind::elf;
    if (is_object_code(bytes, size))
        return input_kind::object_code;
    if (has_disk_marks(bytes, size))
        return input_kind::disk_image;
    const file_header wrapper = read_file_header(bytes, size);
    if (wrapper.found && !is_program(wrapper.flags))
        return input_kind::data_file;
    if (wrapper.found)
        return input_kind::wrapped_image;
    if (!check_v9t9_size(bytes, size).ok())
        return input_kind::broken_v9t9;
    if (size >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4)
        return input_kind::archive;
    if (is_chain_file(bytes, size))
        return input_kind::chain_file;
    if (size > 0 && size % cart_bank_size == 0 && bytes[0] == cart_mark)
        return input_kind::cartridge;
    if (is_text(bytes, size))
        return input_kind::text;
    return input_kind::flat_image;
}
