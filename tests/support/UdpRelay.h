// A UDP relay on 127.0.0.1 between one client program and a server: the client
// talks to the relay's port as to the server, the relay passes each datagram on
// either way unchanged and keeps the client's, so that a test can look at what
// crossed the wire.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support
{
class CUdpRelay
{
  public:
    // Forwards to the server's port on 127.0.0.1; the relay's own port is free.
    explicit CUdpRelay(int serverPort);
    ~CUdpRelay();
    CUdpRelay(const CUdpRelay&) = delete;
    CUdpRelay& operator=(const CUdpRelay&) = delete;

    int Port() const { return m_port; }
    // Every datagram the client sent so far, in the order it came.
    std::vector<std::string> ClientDatagrams() const;

  private:
    void Run();

    intptr_t m_socket = 0;
    int m_port = 0;
    uint16_t m_serverPort = 0; // network byte order
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<std::string> m_fromClient;
    std::thread m_thread;
};

} // namespace testing_support
