/*
 * Runs a thread's libcurl transfers on one multi handle, created on first use and held in a
 * thread-local. Perform advances them and reports each end to the Owner stored in CURLOPT_PRIVATE;
 * owners given to Park are destroyed after that report.
 */
#include "client/curl_multi.h"

#include <memory>

namespace client {
namespace {

// One per thread: libcurl handles must not be used by two threads at once.
thread_local std::unique_ptr<CurlMulti> this_thread_multi;

}  // namespace

CurlMulti* CurlMulti::ForThisThread(const CurlApi& api) {
  if (!this_thread_multi) {
    CurlMultiHandle m(api.multi_init(), {&api});
    if (m == nullptr) return nullptr;
    this_thread_multi.reset(new CurlMulti(api, std::move(m)));
  }
  return this_thread_multi.get();
}

void CurlMulti::CloseIdleConnections() {
  CurlMulti* m = this_thread_multi.get();
  // Equal counts mean only parked transfers remain: with 3 running and 2 parked, a caller still
  // uses one, so nothing is closed.
  if (m != nullptr && static_cast<size_t>(m->running_) == m->parked_.size()) {
    this_thread_multi.reset();
  }
}

CurlMulti::~CurlMulti() {
  parked_.clear();  // their handles leave the multi handle before it goes
}

bool CurlMulti::Add(CURL* easy) {
  // A refused handle is not counted, so it must not be passed to Remove.
  if (api_.multi_add_handle(multi_.get(), easy) != CURLM_OK) return false;
  ++running_;
  return true;
}

void CurlMulti::Remove(CURL* easy) {
  api_.multi_remove_handle(multi_.get(), easy);
  --running_;
}

void CurlMulti::Park(std::unique_ptr<Owner> owner) { parked_.push_back(std::move(owner)); }

CURLMcode CurlMulti::Perform() {
  int still_running = 0;
  CURLMcode mc = api_.multi_perform(multi_.get(), &still_running);
  int left = 0;
  while (CURLMsg* msg = api_.multi_info_read(multi_.get(), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    char* owner = nullptr;
    api_.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner == nullptr) continue;
    auto* done = reinterpret_cast<Owner*>(owner);
    done->Finished(msg->data.result);
    // Destroying a parked owner removes its easy handle, which invalidates msg, so the result is
    // read first. An owner that is not parked matches nothing and stays with its caller.
    std::erase_if(parked_, [done](const std::unique_ptr<Owner>& p) { return p.get() == done; });
  }
  return mc;
}

CURLMcode CurlMulti::Poll(std::vector<curl_waitfd>& extra, int timeout_ms) {
  return api_.multi_poll(multi_.get(), extra.data(), static_cast<unsigned>(extra.size()),
                         timeout_ms, nullptr);
}

}  // namespace client
