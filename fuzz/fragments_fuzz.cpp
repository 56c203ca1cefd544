// Datagrams from several senders joined into packets, as the server socket reads
// them. Input: records of {u8 sender, u16 length, bytes}; the socket's reading
// ends where the input ends, as with an emptied socket.
#include "net/Fragments.h"
#include "net/MsgBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto s_msg = std::make_unique<CMsgBuffer>();
    if (size == 0)
        return 0;
    // The first byte picks the socket: the client's (no port tag) or the server's.
    static CFragmentAssembler s_client(false), s_server(true);
    CFragmentAssembler& assembler = (data[0] & 1) ? s_server : s_client;
    assembler.Reset();
    s_msg->Init(CMsgBuffer::MAX_SIZE);
    size_t at = 1;
    while (at + 3 <= size)
    {
        SNetAddress from;
        from.m_type = NETADDR_IP;
        from.m_ip[3] = data[at] & 3;
        int length = data[at + 1] | (data[at + 2] << 8);
        at += 3;
        if (static_cast<size_t>(length) > size - at)
            length = static_cast<int>(size - at);
        bool complete = assembler.Add(from, data + at, length) == CFragmentAssembler::FRAGMENT_COMPLETE;
        at += static_cast<size_t>(length);
        if (complete)
            break;
    }
    if (assembler.IsComplete())
    {
        SNetAddress sender;
        assembler.Join(s_msg.get(), &sender);
    }
    return 0;
}
