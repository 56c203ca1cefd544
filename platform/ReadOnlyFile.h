// A file kept open for reading at any offset: one descriptor, reads that name
// their own position, so that no read depends on where the last one stopped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat
{
// The file at the disk path opened for reading, or -1.
int OpenReadOnly(const char* diskPath);
// The file's length in bytes, or -1.
int64_t ReadOnlyLength(int file);
// Reads up to count bytes at offset; the bytes read (fewer at the end of the file),
// or -1 on an error.
int64_t ReadAt(int file, uint64_t offset, void* buffer, std::size_t count);
// A descriptor of -1 is ignored.
void CloseReadOnly(int file);
} // namespace plat
