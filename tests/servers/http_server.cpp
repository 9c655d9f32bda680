#include "servers/http_server.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "file_answer.h"

namespace lumivo::test_servers {

namespace {

// Set while this worker thread answers a request that reached the handler: httplib's
// logger runs after the answer's last byte, for those and for requests it refused itself.
thread_local bool t_answering = false;

}  // namespace

std::string Arrived::Header(const std::string& name) const {
  const auto found = headers.find(name);  // httplib's headers compare without case
  return found == headers.end() ? "" : found->second;
}

void Respond(int status, const std::string& body, const std::string& type,
             httplib::Response* response) {
  file_answer::SendWhole(status, std::make_shared<const std::string>(body), type, response);
}

HttpServer::HttpServer(Handler handler, int threads) : handler_(std::move(handler)) {
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Like the sites the tests stand in for, when the client asks nothing else: the answer
  // and then the end of the connection. No idle connection holds a thread.
  server_.set_keep_alive_max_count(1);
  server_.set_tcp_nodelay(true);
  file_answer::AnswerEveryRequest(
      [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
      },
      &server_);
  server_.set_logger([this](const httplib::Request&, const httplib::Response&) { Answered(); });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) std::abort();
  listener_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() does nothing before the listening loop runs.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  stopping_ = true;
  server_.stop();
  listener_.join();
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<Arrived> HttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int HttpServer::MostAtOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostInside_;
}

bool HttpServer::PauseUnlessStopping(int millis) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !stopping_;
}

void HttpServer::Answer(const httplib::Request& request, httplib::Response& response) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({request.method, request.target, request.version, request.headers,
                         std::chrono::steady_clock::now()});
    mostInside_ = std::max(mostInside_, ++inside_);
  }
  t_answering = true;
  file_answer::DecideRangesOurselves(request);
  handler_(request, response);
}

void HttpServer::Answered() {
  if (!t_answering) return;
  t_answering = false;
  std::lock_guard<std::mutex> lock(mutex_);
  --inside_;
}

}  // namespace lumivo::test_servers
