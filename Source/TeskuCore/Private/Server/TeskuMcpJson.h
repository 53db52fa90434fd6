// The JSON-RPC and tool-result objects of the MCP endpoint, shared by its route handlers, its
// dispatch and its tools.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;

namespace UE::Tesku::Mcp
{
	/** JSON-RPC error codes the endpoint answers with. */
	constexpr int32 ParseErrorCode = -32700;
	constexpr int32 InvalidRequestCode = -32600;
	constexpr int32 MethodNotFoundCode = -32601;
	constexpr int32 InvalidParamsCode = -32602;
	constexpr int32 SessionNotFoundCode = -32001;
	constexpr int32 ResourceNotFoundCode = -32002;

	/** The request's "id" as it came, a number keeping its own text (so 0, 1.50 and ids past
	 *  2^53 come back exactly); JSON null when there is none. */
	TESKUCORE_API TSharedPtr<FJsonValue> RequestId(const TSharedPtr<FJsonObject>& Request);
	/** The member when it is a JSON string; Default otherwise (a number is no method name). */
	TESKUCORE_API FString StringMember(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name, const FString& Default);
	/** The member when it is an object, else a new empty object. */
	TESKUCORE_API TSharedPtr<FJsonObject> ObjectMember(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);

	/** {"jsonrpc": "2.0", "id", "result"}. */
	TESKUCORE_API TSharedPtr<FJsonObject> RpcResult(const TSharedPtr<FJsonValue>& Id, const TSharedPtr<FJsonObject>& Result);
	/** {"jsonrpc": "2.0", "id", "error": {"code", "message"}}. */
	TESKUCORE_API TSharedPtr<FJsonObject> RpcError(const TSharedPtr<FJsonValue>& Id, int32 Code, const FString& Message);

	/** The tool result of an envelope body: an image block first when a successful result carries
	 *  "_image" (which then leaves the shown object), the shown object as indented text, the shown
	 *  object as structured content, and isError. */
	TESKUCORE_API TSharedPtr<FJsonObject> ToolResult(const TSharedPtr<FJsonObject>& Body, bool bIsError);
	/** {"content": [{"type": "text", "text"}], "isError"}. */
	TESKUCORE_API TSharedPtr<FJsonObject> ToolText(const FString& Text, bool bIsError);

	/** The object as indented JSON text (null as {}). */
	TESKUCORE_API FString PrettyText(const TSharedPtr<FJsonObject>& Object);
}
