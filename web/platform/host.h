// The page's platform layer: what the WebAssembly core asks of the script
// that runs it (web/platform/host_imports.js), inside the page's worker.
//
// The native programs reach the file system and the console through
// platform/; the page has neither. Its containers are files the user chose
// (the browser's File objects, read on demand), its images files the user
// dropped, and everything it makes goes back to the script as bytes. Each
// crossing is one of these calls; the script answers them synchronously, so
// the core's code runs unchanged on top of them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The size of source `source` (a container the script holds).
double rz_host_source_size(int source);
// Copies `size` bytes at `offset` of source `source` to `dst`: 0 when all
// were read, 1 when the source ended first, 2 when the browser refused the
// read (the reason is then rz_host_error's).
int rz_host_source_read(int source, double offset, std::uint8_t* dst, std::size_t size);
// The text of the last refused read, written into `dst` (at most `size`
// bytes, a closing zero byte included); its length without the zero byte.
std::size_t rz_host_error(char* dst, std::size_t size);

// One texture as the walk announces it: its name, and its thumbnail
// (kThumbnailSize² pixels of red, green, blue, alpha).
void rz_host_texture(const char* name, std::size_t nameSize, const std::uint8_t* thumbnail,
                     std::size_t thumbnailSize);
// Text for standard output, and one diagnostic line (without the prefix).
void rz_host_print(const char* text, std::size_t size);
void rz_host_diagnose(const char* line, std::size_t size);

// The image file `name` among those the user dropped: its size, or −1 when
// there is none of that name; rz_host_image_read then copies `size` of its
// bytes at `offset` to `dst` (the caller keeps within the size).
double rz_host_image_size(const char* name, std::size_t nameSize);
void rz_host_image_read(const char* name, std::size_t nameSize, double offset, std::uint8_t* dst,
                        std::size_t size);

// A piece of the container the import writes.
void rz_host_output(const std::uint8_t* bytes, std::size_t size);

}  // extern "C"
