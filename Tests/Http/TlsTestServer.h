// A TLS server on 127.0.0.1 with a freshly made self-signed certificate: no authority the
// system trusts signed it, so a verifying client must refuse it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class FTlsTestServer
{
public:
	FTlsTestServer();
	~FTlsTestServer();
	/** Listens and serves handshakes; answers the port, 0 on failure. */
	uint16_t Start();
	/** Handshakes that completed (a client that does not verify would complete one). */
	int CompletedHandshakes() const { return Completed.load(); }

private:
	void Serve();

	int ListenSocket = -1;
	uint16_t Port = 0;
	std::atomic<bool> bStop{false};
	std::atomic<int> Completed{0};
	std::thread Thread;
	void* Context = nullptr;
};
