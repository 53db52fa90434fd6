// The MCP endpoint's life cycle and its three routes on "/mcp".
#include "Server/TeskuMcpServer.h"

#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpJson.h"
#include "Server/TeskuMcpSessions.h"
#include "Server/TeskuRouteSet.h"
#include "TeskuLog.h"

using namespace UE::Tesku::Mcp;

namespace
{
	const TCHAR* const SessionHeader = TEXT("Mcp-Session-Id");
	const TCHAR* const ProtocolHeader = TEXT("MCP-Protocol-Version");
	const TCHAR* const SessionNotFound = TEXT("Session not found; initialize again.");
}

// Built at the first call and kept until the process ends. Building it binds no route; that is
// left to Start.
FTeskuMcpServer& FTeskuMcpServer::Get()
{
	static FTeskuMcpServer Instance;
	return Instance;
}

// Prepares the session table and the three routes. The handlers hold a raw pointer to this object,
// so the routes must not stay bound longer than it lives.
FTeskuMcpServer::FTeskuMcpServer()
	: Sessions(MakeUnique<FTeskuMcpSessions>(MaxSessions))
{
	auto Route = [this](EHttpServerRequestVerbs Verb, bool (FTeskuMcpServer::*Handler)(const FHttpServerRequest&, const FHttpResultCallback&))
	{
		return FTeskuRouteSet::FRoute{TEXT("/mcp"), Verb, FHttpRequestHandler::CreateRaw(this, Handler)};
	};
	Routes = MakeUnique<FTeskuRouteSet>(TArray<FTeskuRouteSet::FRoute>{
		Route(EHttpServerRequestVerbs::VERB_POST, &FTeskuMcpServer::Post),
		Route(EHttpServerRequestVerbs::VERB_GET, &FTeskuMcpServer::GetRoute),
		Route(EHttpServerRequestVerbs::VERB_DELETE, &FTeskuMcpServer::Delete),
	});
}

// Defined here, where the session and route set classes are complete types, which TUniquePtr needs
// to delete them.
FTeskuMcpServer::~FTeskuMcpServer() = default;

// Binds the routes on the shared HTTP host, which must be running first; otherwise the answer is
// false and nothing is bound. Calling it again while bound returns true and changes nothing.
bool FTeskuMcpServer::Start()
{
	checkf(IsInGameThread(), TEXT("FTeskuMcpServer::Start must run on the game thread"));
	if (!FTeskuHttpHost::Get().IsRunning()) { return false; }
	if (Routes->IsBound()) { return true; }
	if (!Routes->Bind()) { return false; }
	UE_LOG(LogTesku, Log, TEXT("MCP server bound at /mcp"));
	return true;
}

// Closes the sessions along with the routes, so ids handed out before a restart are refused and
// their clients must initialize again.
void FTeskuMcpServer::Stop()
{
	Routes->Unbind();
	Sessions->Reset();
}

bool FTeskuMcpServer::IsRunning() const
{
	return Routes->IsBound();
}

int32 FTeskuMcpServer::SessionCount() const
{
	return Sessions->Num();
}

// Returns true on every path, which tells the HTTP server that the request was taken. The answer
// goes through OnComplete: either before returning, or later when a tool call was deferred.
bool FTeskuMcpServer::Post(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> Body = FTeskuHttpHost::BodyAsValue(Request);
	if (Body.HasError())
	{
		OnComplete(FTeskuHttpHost::Json(400, RpcError(nullptr, ParseErrorCode, TEXT("Parse error"))));
		return true;
	}
	const TSharedPtr<FJsonObject>* ObjectPtr = nullptr;
	// An array, which is how JSON-RPC sends a batch, fails here, as do bare strings and numbers.
	// The reply's id is null because there is no object to read one from.
	if (!Body.GetValue()->TryGetObject(ObjectPtr) || !ObjectPtr || !ObjectPtr->IsValid())
	{
		OnComplete(FTeskuHttpHost::Json(400, RpcError(nullptr, InvalidRequestCode, TEXT("Batching is not supported; send one JSON-RPC object."))));
		return true;
	}
	const TSharedPtr<FJsonObject> Object = *ObjectPtr;

	const FString SessionId = FTeskuHttpHost::Header(Request, SessionHeader);
	const FString Method = StringMember(Object, TEXT("method"), FString());
	const TSharedPtr<FJsonValue> Id = RequestId(Object);

	// The client's own protocol version is echoed as it came; without one the latest is named.
	const FString RequestedVersion = FTeskuHttpHost::Header(Request, ProtocolHeader);
	TMap<FString, FString> Headers;
	Headers.Add(ProtocolHeader, RequestedVersion.IsEmpty() ? FString(LatestProtocolVersion) : RequestedVersion);

	// Stricter than HandleRpc: over HTTP an absent session id is refused as well. Only initialize
	// is let through, since the client has no id before it. HandleRpc touches the session a second
	// time, which merely raises the counter.
	if (Method != TEXT("initialize") && (SessionId.IsEmpty() || !Sessions->Touch(SessionId)))
	{
		OnComplete(FTeskuHttpHost::Json(404, RpcError(Id, SessionNotFoundCode, SessionNotFound), Headers));
		return true;
	}

	if (Method == TEXT("tools/call"))
	{
		bool bDeferred = false;
		// Handled here rather than in HandleRpc because a waiting tool needs OnComplete to answer
		// later. Once bDeferred is true, Reply is null and the callback belongs to the deferred
		// wait, so nothing may be sent here.
		const TSharedPtr<FJsonObject> Reply = ToolsCall(ObjectMember(Object, TEXT("params")), Id, &OnComplete, bDeferred);
		if (!bDeferred) { OnComplete(FTeskuHttpHost::Json(200, Reply, Headers)); }
		return true;
	}

	FString NewSessionId;
	const TSharedPtr<FJsonObject> Response = HandleRpc(Object, SessionId, NewSessionId);
	// Set after initialize only; the client repeats this header on its later requests.
	if (!NewSessionId.IsEmpty()) { Headers.Add(SessionHeader, NewSessionId); }
	if (!Response.IsValid())
	{
		OnComplete(FTeskuHttpHost::Json(404, RpcError(Id, SessionNotFoundCode, SessionNotFound), Headers));
	}
	else if (Response->Values.Num() == 0)
	{
		// A notification: accepted, nothing to answer.
		OnComplete(FTeskuHttpHost::Empty(202, Headers));
	}
	else
	{
		OnComplete(FTeskuHttpHost::Json(200, Response, Headers));
	}
	return true;
}

// The MCP HTTP transport lets a server without an event stream refuse GET with 405, so clients
// take this as an answer and go on with POST.
bool FTeskuMcpServer::GetRoute(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	OnComplete(FTeskuHttpHost::Text(405, TEXT("This server does not open an SSE stream; send JSON-RPC with POST."), TEXT("text/plain")));
	return true;
}

// Answers 204 whether or not the session was live, so a client may repeat the request.
bool FTeskuMcpServer::Delete(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const FString SessionId = FTeskuHttpHost::Header(Request, SessionHeader);
	if (!SessionId.IsEmpty()) { Sessions->Remove(SessionId); }
	OnComplete(FTeskuHttpHost::Empty(204));
	return true;
}
