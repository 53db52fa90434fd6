// FFakeService: the online service's stand-in for tests, an HTTP/1.1 server on 127.0.0.1.
//
// Tests script it per request: Route(Verb, Pattern, ...) answers every matching request (a
// handler or a fixed answer), Enqueue(...) answers the next matching one only, ahead of the
// routes. Patterns are paths whose ":name" segments match any one segment (the value lands in
// FFakeRequest::Params) and whose final "*" matches the rest; "*" as the verb matches any verb.
// Unmatched requests get 404 with the service's error body. Every request is logged in arrival
// order. Each connection is served on a thread of its own, so a handler may block (to hold
// several requests at once) without holding up the others.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "FakeHttpTypes.h"

using FFakeHandler = std::function<FFakeResponse(const FFakeRequest&)>;

class FFakeService
{
public:
	/** The API root's path on the fake, as the service has it. */
	static constexpr const char* ApiPath = "/api/public/v1";

	FFakeService();
	~FFakeService();
	FFakeService(const FFakeService&) = delete;
	FFakeService& operator=(const FFakeService&) = delete;

	/** Listens on 127.0.0.1 at a free port; answers the port, 0 when it could not listen. */
	uint16_t Start();
	/** Ends every connection (stalled ones included) and joins the server's threads. The port
	 *  stays held, refusing connections, until the service starts again or is destroyed. */
	void Stop();
	uint16_t Port() const { return ListenPort; }

	/** "http://127.0.0.1:<port>". */
	std::string Origin() const;
	/** The origin plus ApiPath. */
	std::string ApiRoot() const;
	/** The origin plus a path (and query). */
	std::string Url(std::string_view PathAndQuery) const;

	/** Answers every matching request; a route added again for the same verb and pattern
	 *  replaces the earlier one. Earlier routes are tried first. */
	void Route(std::string Verb, std::string Pattern, FFakeHandler Handler);
	void Route(std::string Verb, std::string Pattern, FFakeResponse Fixed);
	/** Answers the next matching request only; queued answers go first, in order. */
	void Enqueue(std::string Verb, std::string Pattern, FFakeResponse Response);
	/** Answers the next request whatever it is. */
	void Enqueue(FFakeResponse Response);
	/** Drops every route and queued answer. */
	void ClearRoutes();

	/** The requests seen so far, oldest first. */
	std::vector<FFakeRequest> Requests() const;
	/** Those matching a verb ("*": any) and a pattern. */
	std::vector<FFakeRequest> Requests(std::string_view Verb, std::string_view Pattern) const;
	size_t Count() const;
	size_t Count(std::string_view Verb, std::string_view Pattern) const;
	void ClearRequests();
	/** Waits (real time) until at least Count requests have arrived; false on time-out. */
	bool WaitForRequests(size_t Count, double TimeoutSeconds) const;
	/** The most requests that were being answered at the same moment. */
	int MaxConcurrent() const;
	/** Requests being answered right now (arrived, answer not written yet). */
	int InFlight() const;

	/** Ends stalled answers (their connections close). */
	void ReleaseStalled();

	/** True when a request path matches a pattern; fills the ":name" values. */
	static bool MatchPattern(std::string_view Pattern, std::string_view Path, std::map<std::string, std::string>* OutParams);

private:
	struct FRoute
	{
		std::string Verb;
		std::string Pattern;
		FFakeHandler Handler;
	};
	struct FQueued
	{
		std::string Verb;
		std::string Pattern;
		FFakeResponse Response;
	};
	struct FConnection
	{
		int Socket = -1;
		int Id = 0;
		std::thread Thread;
		bool bDone = false;
	};

	void AcceptLoop();
	void Serve(FConnection* Connection);
	FFakeResponse Answer(FFakeRequest& Request);
	/** Waits real time; false when the server stops, stalls are released, or the peer left. */
	bool Hold(int Socket, double Seconds, bool bUntilReleased);
	bool WriteResponse(int Socket, const FFakeResponse& Response, bool bHeadRequest, bool& bOutClose);
	void ReapFinished();
	void HoldStoppedPort();
	void ReleaseStoppedPort();

	uint16_t ListenPort = 0;
	int ListenSocket = -1;
	int HeldSocket = -1;
	int WakePipe[2] = {-1, -1};
	std::thread AcceptThread;

	mutable std::mutex Mutex;
	mutable std::condition_variable Changed;
	bool bStopping = false;
	uint64_t StallGeneration = 0;
	std::vector<FRoute> Routes;
	std::deque<FQueued> Queue;
	std::vector<FFakeRequest> Seen;
	std::list<FConnection> Connections;
	int NextConnectionId = 1;
	int Active = 0;
	int MostActive = 0;
};
