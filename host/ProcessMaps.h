// The process's own list of mappings, one line each:
//
//   start-end perms offset dev inode [blanks path]
//   7f1c2a000000-7f1c2a021000 r--p 00000000 08:01 1234567    /usr/lib/libc.so.6
//
// start, end and offset are hexadecimal, dev is two hexadecimal numbers joined by
// ':', inode is decimal; the path is the rest of the line, blanks included, and is
// absent for anonymous memory. The crash report walks it inside a fault handler,
// so nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

struct SMapsLine
{
    uint64_t m_start;
    uint64_t m_end;
    uint64_t m_offset;
    uint64_t m_inode;
    char m_perms[5];
    const char* m_path; // into the line; not terminated
    std::size_t m_pathLength;
};

// False for a line that misses a field or holds a number too long for 64 bits;
// the line holds no line end.
bool ReadMapsLine(const char* text, std::size_t length, SMapsLine* out);

// Cuts a stream of bytes into lines and hands each well-formed one on. A line
// longer than the buffer is dropped whole; visit returns false to stop the walk.
class CMapsLineSplitter
{
  public:
    static constexpr std::size_t LINE_SIZE = 4096;
    using PFN_Visit = bool (*)(const SMapsLine& line, void* context);

    CMapsLineSplitter(PFN_Visit visit, void* context) : m_pfnVisit(visit), m_pContext(context) {}

    // False once the visitor has stopped the walk.
    bool Feed(const char* data, std::size_t size);
    // The last line, when the stream does not end with a line end.
    bool Finish();

  private:
    bool Deliver();

    PFN_Visit m_pfnVisit;
    void* m_pContext;
    char m_line[LINE_SIZE];
    std::size_t m_length = 0;
    bool m_bOverlong = false;
    bool m_bStopped = false;
};

// Every line of this process's mapping list, in address order. False when the
// list cannot be read.
bool WalkProcessMaps(CMapsLineSplitter::PFN_Visit visit, void* context);
