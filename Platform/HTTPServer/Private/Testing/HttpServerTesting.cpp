/*
 * Test helpers that build a request from a target string and run it through a router without a
 * socket. A built request can be adjusted, for example given another peer, before it is
 * dispatched. Dispatch runs on the caller's stack, but the reply may come after it returns.
 */
#include "Testing/HttpServerTesting.h"

#include <atomic>
#include <memory>
#include "HttpServerModule.h"
#include "HttpServerResponse.h"
#include "Routing/HttpRequestTarget.h"
#include "Routing/HttpRouter.h"

namespace UE::HttpServer::Private
{
	/** Reached through the module, which owns the sockets. */
	int32 NumModuleConnections(uint32 Port);
}

namespace UE::Testing
{
	bool MakeHttpServerRequest(EHttpServerRequestVerbs Verb, const FString& Target, FHttpServerRequest& OutRequest)
	{
		OutRequest = FHttpServerRequest();
		TArray<FString> Segments;
		// OutRequest is already reset here, so a refused target leaves its verb at VERB_NONE.
		if (!UE::HttpServer::Private::ParseRequestTarget(Target.ToUtf8(), Segments, OutRequest.QueryParams)) { return false; }
		OutRequest.Verb = Verb;
		OutRequest.RelativePath = FHttpPath(UE::HttpServer::Private::JoinPathSegments(Segments));
		OutRequest.PeerAddress = MakeShared<FInternetAddr>(TEXT("127.0.0.1"), 50000u);
		return true;
	}

	void DispatchHttpRequest(const TSharedRef<IHttpRouter>& Router, const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		// Shared, since a handler may keep the callback past this call, and atomic, since it may
		// answer from another thread.
		auto bAnswered = std::make_shared<std::atomic<bool>>(false);
		const FHttpResultCallback Forward = [bAnswered, OnComplete](TUniquePtr<FHttpServerResponse>&& Response)
		{
			// The first call swaps in true and gets false back, so it forwards; later calls get
			// true and are dropped.
			if (!bAnswered->exchange(true)) { OnComplete(MoveTemp(Response)); }
		};
		FHttpServerRequest Copy = Request;
		const TArray<FString> Segments = Request.RelativePath.GetPathTokens();
		// The cast is unchecked: Router must really be an FHttpRouter.
		const UE::HttpServer::Private::FHttpRouter& Routes = static_cast<UE::HttpServer::Private::FHttpRouter&>(*Router);
		// The header checks come first, as on a connection; they see the body too here.
		if (Routes.DispatchHeaders(Copy, Forward)) { return; }
		const bool bHandled = Routes.Dispatch(Copy, Segments, Forward);
		// A handler that returned true may still answer later, and one that answered but returned
		// false has its reply already; neither gets the 404.
		if (!bHandled && !bAnswered->load())
		{
			Forward(FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("route_handler_not_found"), TEXT("No route handles this request.")));
		}
	}

	int32 NumHttpConnections(uint32 Port)
	{
		return UE::HttpServer::Private::NumModuleConnections(Port);
	}
}
