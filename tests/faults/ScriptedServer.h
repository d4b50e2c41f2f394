/*
 * Starts an accepter thread in the constructor that polls the listening socket and hands each
 * accepted connection to its own thread running serve(). All threads share the atomic stop flag;
 * the destructor sets it, then joins the accepter before the client threads, so the list of client
 * threads no longer grows while it is walked.
 */
#pragma once
// A misbehaving web service on 127.0.0.1: every connection gets `head` back at once, then
// `body` `bytesPerSecond` at a time when given (else at once); then the connection is closed,
// or held silent while `holdOpen` until the server goes away. Serves any number of requests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <list>
#include <string>
#include <thread>

class ScriptedServer {
public:
    explicit ScriptedServer(std::string head, std::string body = std::string(), int bytesPerSecond = 0,
                            bool holdOpen = false)
        : m_head(std::move(head)),
          m_reply(std::move(body)),
          m_rate(bytesPerSecond),
          m_hold(holdOpen)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left zero, so the system picks a free loopback port; getsockname then reads
        // it back for base().
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 16);
        m_accepter = std::thread([this] {
            for (;;) {
                pollfd p{m_listen, POLLIN, 0};
                if (m_stop)
                    return;
                // The 50 ms timeout lets the loop see m_stop even when no client connects.
                if (poll(&p, 1, 50) <= 0)
                    continue;
                const int c = accept(m_listen, nullptr, nullptr);
                if (c < 0)
                    continue;
                // Only the accepter thread appends here, and the destructor reads the list only
                // after joining that thread.
                m_clients.emplace_back([this, c] { serve(c); });
            }
        });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        m_accepter.join();
        for (std::thread& t : m_clients)
            t.join();
        close(m_listen);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    int requests() const { return m_requests; }

private:
    // Sleeps in 20 ms steps so that setting m_stop cuts a one-second drip wait short.
    void pause(std::chrono::milliseconds ms) const
    {
        for (auto end = std::chrono::steady_clock::now() + ms; !m_stop && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void serve(int c)
    {
        char buf[4096];
        (void)read(c, buf, sizeof buf);  // the request; its content does not matter
        // Counted before anything is sent, even when the read failed.
        ++m_requests;
        (void)send(c, m_head.data(), m_head.size(), MSG_NOSIGNAL);
        // A rate of 4 with a 10-byte body sends 4, 4 and 2 bytes, pausing a second after each. A
        // rate of 0 sends the whole body in one step, and an empty body skips the loop.
        const size_t step = m_rate > 0 ? size_t(m_rate) : m_reply.size();
        for (size_t at = 0; at < m_reply.size() && !m_stop; at += step) {
            if (send(c, m_reply.data() + at, std::min(step, m_reply.size() - at), MSG_NOSIGNAL) < 0)
                break;
            if (m_rate > 0)
                pause(std::chrono::milliseconds(1000));
        }
        while (m_hold && !m_stop)
            pause(std::chrono::milliseconds(100));
        close(c);
    }

    std::string m_head;
    std::string m_reply;
    int m_rate;
    bool m_hold;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_accepter;
    std::list<std::thread> m_clients;
};
