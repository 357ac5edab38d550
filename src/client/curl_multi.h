// The libcurl multi handle that runs every transfer of a thread. Its connection cache lets the
// requests of one command share one connection (one TCP and TLS handshake) to a server.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "client/curl_api.h"
#include "client/curl_handles.h"

namespace client {

class CurlMulti {
 public:
  // What a transfer learns from the multi handle. Set as the easy handle's CURLOPT_PRIVATE.
  class Owner {
   public:
    virtual ~Owner() = default;
    // The transfer ended with |result|.
    virtual void Finished(CURLcode result) = 0;
  };

  // The calling thread's multi handle, made on first use; null when libcurl cannot make one.
  static CurlMulti* ForThisThread(const CurlApi& api);
  // Closes the connections the calling thread keeps for reuse, and those of parked transfers,
  // unless a transfer is running.
  static void CloseIdleConnections();

  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  // Starts running |easy|, whose CURLOPT_PRIVATE is its Owner. False when libcurl refuses.
  bool Add(CURL* easy);
  // Stops running |easy|; an unfinished transfer's connection is closed, a finished one's kept.
  void Remove(CURL* easy);
  // Takes over a running transfer that nobody reads any more, so that the rest of its answer can
  // arrive while later transfers run and its connection then serves them. |owner| is destroyed
  // (and must then remove its handle) once Finished was called on it, or with this multi handle.
  void Park(std::unique_ptr<Owner> owner);

  // Moves every transfer as far as it goes without waiting and tells the owners of the ones that
  // ended. Owners may be called for any transfer of the thread, not only the caller's.
  CURLMcode Perform();
  // Waits until a transfer's socket is ready, one of |extra| fires, libcurl's own timer is due,
  // or |timeout_ms| (never longer) has passed.
  CURLMcode Poll(std::vector<curl_waitfd>& extra, int timeout_ms);

 private:
  CurlMulti(const CurlApi& api, CurlMultiHandle multi) : api_(api), multi_(std::move(multi)) {}

  const CurlApi& api_;
  CurlMultiHandle multi_;
  int running_ = 0;  // transfers added and not removed, parked ones included
  std::vector<std::unique_ptr<Owner>> parked_;
};

}  // namespace client
