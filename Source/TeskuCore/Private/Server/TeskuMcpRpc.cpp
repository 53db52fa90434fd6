// The MCP endpoint's JSON-RPC dispatch: initialize and its session, ping, the tool list and
// calls, the capabilities resource and notifications.
#include "Server/TeskuMcpServer.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Server/TeskuMcpJson.h"
#include "Server/TeskuMcpSessions.h"
#include "TeskuVersion.h"

using namespace UE::Tesku::Mcp;

namespace
{
	const TCHAR* const CapabilitiesUri = TEXT("tesku://capabilities");

	FString Instructions()
	{
		const TCHAR* const Lines[] = {
			TEXT("Tesku for Unreal Engine. One tool surface for the Unreal editor and Tesku (library, generation, retexture, PBR, sim-ready import)."),
			TEXT("Start with tesku_state. Discover commands with tesku_search (empty query lists the groups) and tesku_describe, then run them with tesku_run."),
			TEXT("Commands that return job_id are asynchronous: poll with tesku_wait (<= 50 s per call) or tesku_jobs; never resubmit on a timeout."),
			TEXT("Units are metres and Unreal axes (X forward, Y right, Z up). Content paths look like /Game/Tesku/<Project>/<Asset>/SM_<Asset>; actors are addressed by label."),
			TEXT("Spending commands (retexture, pbr_generate, create_3d_asset) use the user's Tesku credits: say what they will cost before running them when the price is known (refresh_pricing)."),
		};
		TArray<FString> Joined;
		for (const TCHAR* Line : Lines) { Joined.Add(Line); }
		return FString::Join(Joined, TEXT("\n"));
	}

	// ProtocolVersion is written back unchecked, so the caller must have negotiated it already.
	TSharedPtr<FJsonObject> InitializeResult(const FString& ProtocolVersion)
	{
		TSharedPtr<FJsonObject> Tools = MakeShared<FJsonObject>();
		// Tells the client not to expect a notice when the tool list changes; the endpoint has no
		// stream to send one on, as a GET is answered with 405. ToolsList is built anew on each
		// call, so a client sees a change by listing again.
		Tools->SetBoolField(TEXT("listChanged"), false);
		TSharedPtr<FJsonObject> Capabilities = MakeShared<FJsonObject>();
		Capabilities->SetObjectField(TEXT("tools"), Tools);
		// An empty object still declares that resources are supported, but neither subscriptions
		// nor change notices.
		Capabilities->SetObjectField(TEXT("resources"), MakeShared<FJsonObject>());
		TSharedPtr<FJsonObject> ServerInfo = MakeShared<FJsonObject>();
		ServerInfo->SetStringField(TEXT("name"), FTeskuMcpServer::ServerName);
		ServerInfo->SetStringField(TEXT("version"), FTeskuVersion::Get());

		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("protocolVersion"), ProtocolVersion);
		Result->SetObjectField(TEXT("capabilities"), Capabilities);
		Result->SetObjectField(TEXT("serverInfo"), ServerInfo);
		Result->SetStringField(TEXT("instructions"), Instructions());
		return Result;
	}

	// The URI comes from the same constant ReadResource compares with, so what is listed here can
	// be read there.
	TSharedPtr<FJsonObject> ResourceList()
	{
		TSharedPtr<FJsonObject> Resource = MakeShared<FJsonObject>();
		Resource->SetStringField(TEXT("uri"), CapabilitiesUri);
		Resource->SetStringField(TEXT("name"), TEXT("Tesku command capabilities"));
		Resource->SetStringField(TEXT("mimeType"), TEXT("application/json"));
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("resources"), TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueObject>(Resource)});
		return Result;
	}

	TSharedPtr<FJsonObject> ReadResource(const TSharedPtr<FJsonValue>& Id, const TSharedPtr<FJsonObject>& Params)
	{
		const FString Uri = StringMember(Params, TEXT("uri"), FString());
		// A missing or non-string "uri" arrives as empty text and ends here too. FString's !=
		// ignores letter case, so another spelling of the URI in capitals is accepted, and the
		// reply repeats the client's spelling.
		if (Uri != CapabilitiesUri) { return RpcError(Id, ResourceNotFoundCode, TEXT("Resource not found")); }

		TSharedPtr<FJsonObject> Content = MakeShared<FJsonObject>();
		Content->SetStringField(TEXT("uri"), Uri);
		Content->SetStringField(TEXT("mimeType"), TEXT("application/json"));
		// The capabilities travel as JSON text inside a string member, so the client parses them a
		// second time. They are gathered anew on each read.
		Content->SetStringField(TEXT("text"), PrettyText(FTeskuCommandRegistry::Get().Capabilities(FTeskuVersion::Get())));
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("contents"), TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueObject>(Content)});
		return RpcResult(Id, Result);
	}
}

// Answers one JSON-RPC object. The return value has three meanings: null when the named session is
// not live, an object without members for a notification, and a full reply otherwise; Post turns
// these into 404, 202 and 200. OutNewSessionId is filled by initialize alone, and the caller must
// hand it to the client.
TSharedPtr<FJsonObject> FTeskuMcpServer::HandleRpc(const TSharedPtr<FJsonObject>& Request, const FString& SessionId, FString& OutNewSessionId)
{
	OutNewSessionId.Reset();
	const FString Method = StringMember(Request, TEXT("method"), FString());
	const TSharedPtr<FJsonValue> Id = RequestId(Request);
	const TSharedPtr<FJsonObject> Params = ObjectMember(Request, TEXT("params"));

	if (Method == TEXT("initialize"))
	{
		// Every initialize opens a session of its own, whatever the request says of an earlier one.
		const FString Requested = StringMember(Params, TEXT("protocolVersion"), LatestProtocolVersion);
		// Only an exact match with the previous version gets that version. Any other request,
		// newer, older or unknown, is offered the latest, and the client decides whether it can go
		// on.
		const FString Negotiated = Requested.Equals(PreviousProtocolVersion, ESearchCase::CaseSensitive) ? FString(PreviousProtocolVersion) : FString(LatestProtocolVersion);
		// At the session limit this closes the session unused the longest, whose client must then
		// initialize again.
		OutNewSessionId = Sessions->Open();
		return RpcResult(Id, InitializeResult(Negotiated));
	}

	// In-process callers may come without a session; a session they name must be live.
	if (!SessionId.IsEmpty() && !Sessions->Touch(SessionId)) { return nullptr; }

	// No notification is acted on. The test stands after the session check, so one sent for a dead
	// session still returns null rather than being accepted.
	if (Method.StartsWith(TEXT("notifications/"), ESearchCase::IgnoreCase)) { return MakeShared<FJsonObject>(); }
	if (Method == TEXT("ping")) { return RpcResult(Id, MakeShared<FJsonObject>()); }
	if (Method == TEXT("tools/list")) { return RpcResult(Id, ToolsList()); }
	if (Method == TEXT("resources/list")) { return RpcResult(Id, ResourceList()); }
	if (Method == TEXT("resources/read")) { return ReadResource(Id, Params); }
	if (Method == TEXT("tools/call"))
	{
		bool bDeferred = false;
		// Without a callback nothing can be deferred: a wait for a single job reports it as it
		// stands now, and the reply is always in the return value.
		return ToolsCall(Params, Id, nullptr, bDeferred);
	}
	// A missing or non-string "method" also ends here, with an empty name in the message.
	return RpcError(Id, MethodNotFoundCode, FString::Printf(TEXT("Method not found: %s"), *Method));
}
