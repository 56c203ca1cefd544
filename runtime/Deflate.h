// One-shot zlib streams (RFC 1950) of whole buffers, for the compressed substreams
// of streams and savegames. The work memory lies outside the memory manager.
#pragma once

#include <cstddef>

// The most bytes a stream of raw bytes can take at any level.
std::size_t ZlibBound(std::size_t raw);
// Levels 0 (stored) to 12; the packed size, or 0 when the room does not suffice
// or no compressor could be made.
std::size_t ZlibCompress(const void* in, std::size_t size, void* out, std::size_t room, int level);
// Whether the stream at in (followed by anything) holds exactly raw bytes; they
// go to out, which has room for raw bytes.
bool ZlibDecompress(const void* in, std::size_t size, void* out, std::size_t raw);
