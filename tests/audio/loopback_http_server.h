#pragma once
// A one-file HTTP server on 127.0.0.1 for the network stream tests. It answers
// every request with the body, or with its first stallAfter bytes and then, as
// asked: silence until it is destroyed or the client hangs up (a server that
// stops sending), one more byte every trickleEvery (a server that trickles),
// or a close (a server that ends early). While held, it reads a request and
// answers only once released (a server slow to answer). It serves one client
// at a time.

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
  enum class TAfterStall { Silence, Trickle, Close };

  explicit LoopbackHttpServer(std::string body, size_t stallAfter = std::string::npos,
                              TAfterStall after = TAfterStall::Silence,
                              std::chrono::milliseconds trickleEvery = std::chrono::milliseconds(200));
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // http://127.0.0.1:<port>
  std::string Origin() const;
  int Requests() const { return requests_; }
  // Connections the server is done with (answered, or the client hung up).
  int Finished() const { return finished_; }
  // Waits (at most timeout) until count connections are finished; false on timeout.
  bool WaitUntilFinished(int count, std::chrono::milliseconds timeout) const;
  // Waits (at most timeout) until count requests have come in; false on timeout.
  bool WaitForRequests(int count, std::chrono::milliseconds timeout) const;

  // Requests read from now on wait for Release before they are answered.
  void Hold();
  // Waits (at most timeout) until a request has been read and waits; false on timeout.
  bool WaitUntilHeld(std::chrono::milliseconds timeout);
  void Release();

 private:
  void Serve();
  void Answer(int client);
  // Keeps the connection open, sending the rest of the body as asked; returns
  // when the client hangs up, the body is sent or the server quits.
  void Linger(int client);

  std::string body_;
  size_t stallAfter_;
  TAfterStall after_;
  std::chrono::milliseconds trickleEvery_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> finished_{0};
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  bool hold_ = false;
  bool holding_ = false;  // a request waits for Release
  std::thread thread_;
};

}  // namespace vrl::test
