/*
 * Continues a running Adler-32 or CRC-32 over more bytes through ISA-L, narrowing zlib's uLong to
 * the 32 bits either sum occupies.
 */
#include "ui/png_checksums.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace orvel::ui {

uLong adler32Of(uLong adler, const std::uint8_t* bytes, std::size_t size) {
    return isal_adler32(static_cast<std::uint32_t>(adler), bytes, size);
}

uLong crc32Of(uLong crc, const std::uint8_t* bytes, std::size_t size) {
    return crc32_gzip_refl(static_cast<std::uint32_t>(crc), bytes, size);
}

}  // namespace orvel::ui
