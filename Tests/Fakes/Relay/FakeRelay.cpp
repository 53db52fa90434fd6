/*
 * Plays an agent's remote end as four routes on a shared fake service: a connect with the right
 * key mints a channel token, and a poll must carry such a token. A poll sleeps on a condition
 * variable until a test pushes requests or releases it, then takes the whole queue. One mutex
 * guards the key, account, queue and tokens; the share counter is atomic because the render route
 * takes no lock.
 */
#include "FakeRelay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace
{
	std::string Bearer(const FFakeRequest& Request)
	{
		// Another scheme gives an empty string, which matches no channel token. "Bearer channel-1"
		// gives "channel-1", the prefix being 7 characters long.
		const std::string Value = Request.Header("Authorization");
		return Value.rfind("Bearer ", 0) == 0 ? Value.substr(7) : std::string();
	}
}

FFakeRelay::FFakeRelay(FFakeService& InService)
	: Service(InService)
{
	Service.Route("POST", "/app/connect", [this](const FFakeRequest& Request) { return Connect(Request); });
	Service.Route("GET", "/app/poll", [this](const FFakeRequest& Request) { return Poll(Request); });
	Service.Route("POST", "/app/result", FFakeResponse::Json(200, "{\"ok\":true}"));
	Service.Route("POST", "/app/render", [this](const FFakeRequest& Request)
		{
			const std::string Id = "share-" + std::to_string(NextShare.fetch_add(1));
			return FFakeResponse::Json(200, "{\"share_id\":\"" + Id + "\",\"url\":\"https://share.tesku.example/r/1\",\"name\":\""
				+ FakeText::JsonEscape(Request.QueryParam("name")) + "\",\"bytes\":" + std::to_string(Request.Body.size()) + "}");
		});
}

void FFakeRelay::SetApiKey(std::string Key)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	ApiKey = std::move(Key);
}

void FFakeRelay::SetAccount(std::string Email)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Account = std::move(Email);
}

void FFakeRelay::Push(std::string RequestJson)
{
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Pending.push_back(std::move(RequestJson));
	}
	// Notified after the lock is dropped, so a woken poll can take the mutex at once.
	Changed.notify_all();
}

void FFakeRelay::Push(const std::vector<std::string>& RequestsJson)
{
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Pending.insert(Pending.end(), RequestsJson.begin(), RequestsJson.end());
	}
	Changed.notify_all();
}

void FFakeRelay::ExpireChannels()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// NextChannel keeps counting, so a later connect cannot bring an expired token back.
	Channels.clear();
}

void FFakeRelay::Release()
{
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		bReleased = true;
	}
	Changed.notify_all();
}

std::string FFakeRelay::LastChannel() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Last;
}

int FFakeRelay::HeldPolls() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Held;
}

std::vector<FFakeRequest> FFakeRelay::Results() const
{
	return Service.Requests("POST", "/app/result");
}

size_t FFakeRelay::ResultCount() const
{
	return Service.Count("POST", "/app/result");
}

FFakeResponse FFakeRelay::Connect(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Checked before anything changes, so a refused connect uses up no channel number.
	if (Bearer(Request) != ApiKey) { return FFakeResponse::Error(401, "invalid_api_key", "Invalid API key"); }
	Last = "channel-" + std::to_string(NextChannel);
	Channels.insert(Last);
	std::string Body = "{\"channel_token\":\"" + Last + "\",\"session_id\":\"session-" + std::to_string(NextChannel) + "\"";
	if (!Account.empty()) { Body += ",\"account\":{\"email\":\"" + FakeText::JsonEscape(Account) + "\"}"; }
	Body += "}";
	++NextChannel;
	return FFakeResponse::Json(200, Body);
}

FFakeResponse FFakeRelay::Poll(const FFakeRequest& Request)
{
	// A missing or non-numeric "wait" reads as 0 and answers at once; 90 is cut to 60.
	const double WaitSeconds = std::clamp(std::atof(Request.QueryParam("wait").c_str()), 0.0, 60.0);
	std::unique_lock<std::mutex> Lock(Mutex);
	if (Channels.count(Bearer(Request)) == 0) { return FFakeResponse::Error(401, "channel_expired", "Channel token expired"); }
	++Held;
	// The wait gives up the mutex, so pushes and other polls get through meanwhile.
	Changed.wait_for(Lock, std::chrono::duration<double>(WaitSeconds), [this]() { return bReleased || !Pending.empty(); });
	--Held;
	std::string Body = "{\"requests\":[";
	for (size_t Index = 0; Index < Pending.size(); ++Index) { Body += (Index > 0 ? "," : "") + Pending[Index]; }
	Body += "]}";
	// Emptied under the same lock that read it, so each request goes to one poll; a second waiting
	// poll finds nothing and sleeps on.
	Pending.clear();
	return FFakeResponse::Json(200, Body);
}
