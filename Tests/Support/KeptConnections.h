// Requests that must not repeat on connections kept alive from earlier requests. The HTTP module
// gives such a request a connection of its own; a test that lets it reuse a kept one instead sees
// the transport's second line hold: a send again after a lost answer is refused. For test binaries
// that link the fakes.
#pragma once

#include "FakeService.h"
#include "Testing/HttpTesting.h"

/** While it lives (and bReuse holds), requests that must not repeat may go on kept-alive connections. */
class FRequestsOnKeptConnections
{
public:
	explicit FRequestsOnKeptConnections(bool bInReuse = true) : bReuse(bInReuse)
	{
		if (bReuse) { UE::Testing::SetSendOnceOnFreshConnection(false); }
	}
	~FRequestsOnKeptConnections()
	{
		if (bReuse) { UE::Testing::SetSendOnceOnFreshConnection(true); }
	}
	FRequestsOnKeptConnections(const FRequestsOnKeptConnections&) = delete;
	FRequestsOnKeptConnections& operator=(const FRequestsOnKeptConnections&) = delete;

private:
	bool bReuse;
};

/** Whether the request came on a connection that had carried an earlier request to the fake. */
inline bool CameOnAKeptConnection(const FFakeService& Service, const FFakeRequest& Request)
{
	for (const FFakeRequest& Earlier : Service.Requests())
	{
		if (Earlier.ConnectionId != Request.ConnectionId) { continue; }
		// The first request of its connection is the one asked about: the connection was new.
		return !(Earlier.Verb == Request.Verb && Earlier.Target == Request.Target && Earlier.ArrivedSeconds == Request.ArrivedSeconds);
	}
	return false;
}
