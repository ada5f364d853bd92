#ifndef QUILLBOX_PAGEFILES_H
#define QUILLBOX_PAGEFILES_H

#include <cstddef>

namespace quillbox {

/// One page file compiled into the program, stored Brotli-compressed.
struct PageFile {
    const char *path;  // absolute: "/index.html", "/assets/…"
    const char *mimeType;
    unsigned offset;   // into pageBlob()
    unsigned size;     // compressed
    unsigned rawSize;  // decompressed
};

const PageFile *pageFiles();
std::size_t pageFileCount();
const unsigned char *pageBlob();

}  // namespace quillbox

#endif
