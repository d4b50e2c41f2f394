#pragma once
// A small HTTP server on 127.0.0.1 for the online tests; misbehaving routes are added by
// each test. Runs on its own thread and stops when the object goes away.
#include <httplib.h>

#include <QString>
#include <chrono>
#include <thread>

class LoopbackServer {
public:
    httplib::Server server;

    void start()
    {
        m_port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LoopbackServer()
    {
        server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    int m_port = 0;
    std::thread m_thread;
};

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

// A port on which nothing listens: bound without listening, then released, so a connect
// is refused at once.
inline int deadPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Answers one request with a header and a few bytes of a longer body, then goes silent
// until it is destroyed.
class StallingServer {
public:
    explicit StallingServer(const std::string& firstBytes)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this, firstBytes] {
            const int c = accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[4096];
            (void)read(c, buf, sizeof buf);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + firstBytes;
            (void)write(c, head.data(), head.size());
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            close(c);
        });
    }
    ~StallingServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
