// Feeds JSON-RPC objects to the MCP endpoint's dispatch on a live session: initialize, the tools
// and their arbitrary arguments, resources and notifications. Every answer must be a JSON-RPC
// reply to the request's id with exactly one of result and error; a notification gets none.
#include "CoreMinimal.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Server/TeskuMcpServer.h"
#include "TeskuFuzzEnvironment.h"

namespace
{
	// Kept from one input to the next, so that inputs run on a live session. It is empty until the
	// first usable input and is replaced when the server no longer knows it.
	FString GFuzzMcpSession;

	FString FuzzMcpOpenSession()
	{
		const TSharedPtr<FJsonObject> Initialize = TeskuFuzz::ParseObject(TEXT("{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{}}"));
		FString Session;
		// The empty second argument means the call belongs to no session yet; the id of the new
		// one comes back through the third.
		FTeskuMcpServer::Get().HandleRpc(Initialize, FString(), Session);
		if (Session.IsEmpty()) { TeskuFuzz::Fail("initialize opened no session", FString()); }
		return Session;
	}

	// Expects a valid Reply, which the caller has made sure of. An object without fields stands
	// for "no reply".
	void FuzzMcpCheckReply(const TSharedPtr<FJsonObject>& Request, const TSharedPtr<FJsonObject>& Reply, const FString& Text)
	{
		FString Method;
		// A missing or non-text method leaves this empty, so such a request must be answered too.
		Request->TryGetStringField(TEXT("method"), Method);
		if (Reply->Values.Num() == 0)
		{
			if (!Method.StartsWith(TEXT("notifications/"))) { TeskuFuzz::Fail("a request that is no notification got no reply", Text); }
			return;
		}
		FString Version;
		if (!Reply->TryGetStringField(TEXT("jsonrpc"), Version) || !Version.Equals(TEXT("2.0"), ESearchCase::CaseSensitive))
		{
			TeskuFuzz::Fail("the reply is not JSON-RPC 2.0", TeskuFuzz::Condensed(Reply));
		}
		// Equal answers mean that both fields are there or both are missing, and either breaks the
		// rule.
		if (Reply->HasField(TEXT("result")) == Reply->HasField(TEXT("error")))
		{
			TeskuFuzz::Fail("the reply needs exactly one of result and error", TeskuFuzz::Condensed(Reply));
		}
		const TSharedPtr<FJsonValue> ReplyId = Reply->TryGetField(TEXT("id"));
		const TSharedPtr<FJsonValue> RequestId = Request->TryGetField(TEXT("id"));
		// A request without an id must still get an id field in its reply, holding an explicit
		// null.
		const bool bSameId = ReplyId.IsValid()
			&& (RequestId.IsValid() ? FJsonValue::CompareEqual(*ReplyId, *RequestId) : ReplyId->Type == EJson::Null);
		if (!bSameId) { TeskuFuzz::Fail("the reply does not carry the request's id", Text + TEXT("\n") + TeskuFuzz::Condensed(Reply)); }
		const TSharedPtr<FJsonObject>* Error = nullptr;
		if (Reply->TryGetObjectField(TEXT("error"), Error))
		{
			double Code = 0.0;
			FString Message;
			// The cast drops any fraction, so -32600 equals itself and passes, while 1.5 becomes 1
			// and fails.
			if (!(*Error)->TryGetNumberField(TEXT("code"), Code) || Code != (double)(int64)Code || !(*Error)->TryGetStringField(TEXT("message"), Message))
			{
				TeskuFuzz::Fail("a JSON-RPC error needs a whole code and a message", TeskuFuzz::Condensed(Reply));
			}
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	FTeskuCoreCommands::RegisterAll();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = TeskuFuzz::Utf8Text(Data, Size);
	const TSharedPtr<FJsonObject> Request = TeskuFuzz::ParseObject(Text);
	if (!Request.IsValid() || TeskuFuzz::NamesAnEscape(MakeShared<FJsonValueObject>(Request)))
	{
		return 0;
	}
	if (GFuzzMcpSession.IsEmpty()) { GFuzzMcpSession = FuzzMcpOpenSession(); }
	// Filled when the input is itself an initialize call; the harness does not switch to that
	// session.
	FString NewSession;
	TSharedPtr<FJsonObject> Reply = FTeskuMcpServer::Get().HandleRpc(Request, GFuzzMcpSession, NewSession);
	if (!Reply.IsValid())
	{
		// Initialize calls of earlier inputs closed the session to stay under the cap: open another.
		GFuzzMcpSession = FuzzMcpOpenSession();
		// The same request is sent once more, so an input is not lost to a closed session. A
		// second invalid reply cannot be explained that way and counts as a failure.
		Reply = FTeskuMcpServer::Get().HandleRpc(Request, GFuzzMcpSession, NewSession);
		if (!Reply.IsValid()) { TeskuFuzz::Fail("a session just opened is not known", Text); }
	}
	FuzzMcpCheckReply(Request, Reply, Text);
	return 0;
}
