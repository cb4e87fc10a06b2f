/*
 * Serves one fixed body over TCP on the loopback address from a background thread that takes one
 * connection at a time: read the request head, maybe block under the hold lock, send the header
 * and a prefix of the body, then maybe linger. Tests follow progress through the atomic request
 * and finished counters. Hold, WaitUntilHeld, Release and Answer share hold_ and holding_ under
 * holdMutex_ and holdChanged_. The destructor must stop the thread before closing the listener.
 */
#include "tests/audio/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vrl::test {

LoopbackHttpServer::LoopbackHttpServer(std::string body, size_t stallAfter, TAfterStall after,
                                       std::chrono::milliseconds trickleEvery)
    : body_(std::move(body)), stallAfter_(stallAfter), after_(after), trickleEvery_(trickleEvery) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads it back so Origin can report
  // it.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("bind");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread(&LoopbackHttpServer::Serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // quit_ is set and the hold lifted before join, so a connection waiting in Answer wakes up and
  // Linger and Serve both stop; a held connection would otherwise block join forever.
  quit_ = true;
  Release();
  thread_.join();
  ::close(listener_);
}

void LoopbackHttpServer::Hold() {
  std::lock_guard<std::mutex> lock(holdMutex_);
  hold_ = true;
}

bool LoopbackHttpServer::WaitUntilHeld(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(holdMutex_);
  // holding_ is set only by Answer after a full request head, so this returns false if no held
  // request arrives within timeout.
  return holdChanged_.wait_for(lock, timeout, [&] { return holding_; });
}

void LoopbackHttpServer::Release() {
  {
    std::lock_guard<std::mutex> lock(holdMutex_);
    hold_ = false;
  }
  holdChanged_.notify_all();
}

namespace {

template <typename Check>
bool PollUntil(std::chrono::milliseconds timeout, Check check) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True once the peer has closed its end (or the connection broke).
bool PeerGone(int client, int waitMs) {
  pollfd p{client, POLLIN, 0};
  // A readable socket whose non-blocking recv gets EOF or an error means the peer is gone;
  // readable data, a timeout or a poll error all count as still there.
  if (::poll(&p, 1, waitMs) <= 0) return false;
  char c;
  return ::recv(client, &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

bool LoopbackHttpServer::WaitUntilFinished(int count, std::chrono::milliseconds timeout) const {
  return PollUntil(timeout, [&] { return finished_ >= count; });
}

bool LoopbackHttpServer::WaitForRequests(int count, std::chrono::milliseconds timeout) const {
  return PollUntil(timeout, [&] { return requests_ >= count; });
}

std::string LoopbackHttpServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::Serve() {
  while (!quit_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms poll timeout lets the loop notice quit_ without a connection arriving.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    // Counted at accept, before any request bytes are read; finished_ counts every return from
    // Answer, including early ones.
    ++requests_;
    Answer(client);
    ::close(client);
    ++finished_;
  }
}

void LoopbackHttpServer::Answer(int client) {
  std::string request;
  char buf[1024];
  // Stops at the blank line ending the head or at 16384 bytes; 2 s without data or a closed peer
  // drops the connection unanswered.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  {
    std::unique_lock<std::mutex> lock(holdMutex_);
    // Copies hold_, so a request arriving while not held passes the wait at once and WaitUntilHeld
    // sees nothing.
    holding_ = hold_;
    holdChanged_.notify_all();
    holdChanged_.wait(lock, [&] { return !hold_; });
    holding_ = false;
  }
  // Content-Length is always the full body size, so a client given only a prefix still expects
  // more bytes.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                           std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
  // With the default stallAfter of npos, substr sends the whole body.
  const std::string out = head + body_.substr(0, stallAfter_);
  for (size_t sent = 0; sent < out.size();) {
    const ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
  // Only a cut-short body lingers; Close returns here, and Serve closes the socket.
  if (stallAfter_ < body_.size() && after_ != TAfterStall::Close) Linger(client);
}

void LoopbackHttpServer::Linger(int client) {
  size_t next = stallAfter_;
  auto due = std::chrono::steady_clock::now() + trickleEvery_;
  while (!quit_ && !PeerGone(client, 20)) {
    // In Silence mode this only idles, paced by PeerGone's 20 ms poll; with trickleEvery 200 ms,
    // one byte goes out roughly every 200 ms.
    if (after_ != TAfterStall::Trickle || std::chrono::steady_clock::now() < due) continue;
    if (next >= body_.size() || ::send(client, body_.data() + next, 1, MSG_NOSIGNAL) != 1) return;
    ++next;
    due += trickleEvery_;
  }
}

}  // namespace vrl::test
