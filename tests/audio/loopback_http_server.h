#pragma once
// A one-file HTTP server on 127.0.0.1 for the network stream tests. It answers
// every request with the body, or with its first stallAfter bytes and then
// silence until it is destroyed (a server that stops sending). While held, it
// reads a request and answers only once released (a server slow to answer).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrl::test {

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string body, size_t stallAfter = std::string::npos);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // http://127.0.0.1:<port>
  std::string Origin() const;
  int Requests() const { return requests_; }

  // Requests read from now on wait for Release before they are answered.
  void Hold();
  // Waits (at most timeout) until a request has been read and waits; false on timeout.
  bool WaitUntilHeld(std::chrono::milliseconds timeout);
  void Release();

 private:
  void Serve();
  void Answer(int client);

  std::string body_;
  size_t stallAfter_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<int> requests_{0};
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  bool hold_ = false;
  bool holding_ = false;  // a request waits for Release
  std::thread thread_;
};

}  // namespace vrl::test
