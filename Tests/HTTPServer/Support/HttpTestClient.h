// A small HTTP/1.1 client over a non-blocking loopback socket, driven from the test's own thread
// between engine-loop passes, so the server (served on the same thread) is never waited on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** One reply as read off the wire. */
struct FTestResponse
{
	int Status = 0;
	std::vector<std::pair<std::string, std::string>> Headers;
	std::string Body;

	/** The first value of the header (name without regard to case); empty when absent. */
	std::string Header(const std::string& Name) const;
	int CountHeader(const std::string& Name) const;
};

class FTestClient
{
public:
	explicit FTestClient(uint16_t Port);
	~FTestClient();
	FTestClient(const FTestClient&) = delete;
	FTestClient& operator=(const FTestClient&) = delete;

	bool IsConnected() const { return Socket >= 0; }

	/** Queues bytes; Pump sends them as the socket takes them. */
	void Send(std::string Bytes);
	/** Sends what it can and reads what has arrived. */
	void Pump();
	/**
	 * Blocks until the socket can be read (or written, while bytes wait to go) or TimeoutMs passes,
	 * then pumps. For clients on threads of their own; on the serving thread it would stall the server.
	 */
	void WaitAndPump(int TimeoutMs);
	bool AllSent() const { return Outbox.empty(); }
	/** The server closed (or reset) the connection. */
	bool PeerClosed() const { return bPeerClosed; }

	/** Takes one complete reply (interim 1xx ones included) off the received bytes. */
	std::optional<FTestResponse> TakeResponse();
	/** Bytes received and not yet taken as a reply. */
	const std::string& Received() const { return Inbox; }

	void Close();

private:
	int Socket = -1;
	std::string Outbox;
	std::string Inbox;
	bool bPeerClosed = false;
};

/** A request's text with Host, and Content-Length when there is a body. */
std::string MakeRequest(const std::string& Verb, const std::string& Target, const std::vector<std::string>& ExtraHeaders = {}, const std::string& Body = std::string());

/** A port nothing listens on right now, outside the range the system gives outgoing connections
 *  (so no client takes it before the test's server binds it); 0 when none was found. */
uint16_t FindFreePort();
/** The first of Count consecutive such ports; 0 when no run was found. */
uint16_t FindFreePorts(int Count);

/** Listens on 127.0.0.1:Port while it lives (address reuse on, as most servers set it), as
 *  another program would. */
class FPortHolder
{
public:
	explicit FPortHolder(uint16_t Port);
	~FPortHolder();
	bool IsHolding() const { return Socket >= 0; }

private:
	int Socket = -1;
};
