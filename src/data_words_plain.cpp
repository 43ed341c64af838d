// Without a wide reader every record is read tag by tag.
#include "data_words.h"

size_t plain_text_records(const record_walk & /*records*/, word_flow * /*flow*/, unsigned char * /*out*/,
                          size_t *words) {
    *words = 0;
    return 0;
}

size_t plain_compressed_records(const record_walk & /*records*/, word_flow * /*flow*/, unsigned char * /*out*/,
                                size_t *words) {
    *words = 0;
    return 0;
}

void use_plain_record_readers(bool /*on*/) {}

bool plain_record_readers_here() { return false; }
