// FFakeRelay: the service's hosted agent endpoint for tests, as routes on a fake service at its
// root: "/app/connect" hands out channel tokens for the expected API key, "/app/poll" holds the
// poll (real time, at most its "wait") until requests are pushed, "/app/result" takes results and
// "/app/render" takes image uploads, answering a fresh "share_id" for each. Scripted answers of the
// fake service (Enqueue) go ahead of these routes, so a test can answer any single call with 401,
// 409 or 500.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "FakeService.h"

class FFakeRelay
{
public:
	/** Installs the routes on the service. */
	explicit FFakeRelay(FFakeService& InService);
	FFakeRelay(const FFakeRelay&) = delete;
	FFakeRelay& operator=(const FFakeRelay&) = delete;

	/** The key connects must carry as their bearer; others are answered 401. */
	void SetApiKey(std::string Key);
	/** The e-mail in the connect answer's "account"; empty leaves "account" out. */
	void SetAccount(std::string Email);

	/** Queues a request object (JSON text); the next poll hands out everything queued. */
	void Push(std::string RequestJson);
	/** Queues several at once, so that one poll answer carries them all. */
	void Push(const std::vector<std::string>& RequestsJson);
	/** Polls with the channels handed out so far are answered 401, as after an expiry. */
	void ExpireChannels();
	/** Ends every held poll at once (empty answers) and holds no more; call before the service stops. */
	void Release();

	/** The channel token of the last connect; empty before the first. */
	std::string LastChannel() const;
	/** Polls being held right now. */
	int HeldPolls() const;

	/** The result messages posted, oldest first. */
	std::vector<FFakeRequest> Results() const;
	size_t ResultCount() const;

private:
	FFakeResponse Connect(const FFakeRequest& Request);
	FFakeResponse Poll(const FFakeRequest& Request);

	FFakeService& Service;
	mutable std::mutex Mutex;
	std::condition_variable Changed;
	std::string ApiKey = "relay-test-key";
	std::string Account = "artist@tesku.example";
	std::vector<std::string> Pending;
	std::set<std::string> Channels;
	std::string Last;
	int NextChannel = 1;
	std::atomic<int> NextShare{1};
	int Held = 0;
	bool bReleased = false;
};
