/*
 * Builds replies for handlers: text or raw bytes with a content type, an empty default reply, or a
 * JSON error. Text goes out as UTF-8, and Error reuses the text form of Create before setting its
 * own status code.
 */
#include "HttpServerResponse.h"

namespace
{
	void SetBodyText(FHttpServerResponse& Response, const FString& Text)
	{
		// The size is counted in bytes, not characters: "é" adds two.
		const std::string Utf8 = Text.ToUtf8();
		Response.Body.Append((const uint8*)Utf8.data(), (int32)Utf8.size());
	}

	FString JsonQuoted(const FString& Text)
	{
		FString Out(TEXT("\""));
		for (const TCHAR Char : Text)
		{
			switch (Char)
			{
			case '"': Out += TEXT("\\\""); break;
			case '\\': Out += TEXT("\\\\"); break;
			case '\n': Out += TEXT("\\n"); break;
			case '\r': Out += TEXT("\\r"); break;
			case '\t': Out += TEXT("\\t"); break;
			default:
				if (Char < 0x20) { Out += FString::Printf(TEXT("\\u%04x"), (uint32)Char); }
				else { Out.AppendChar(Char); }
			}
		}
		Out += TEXT("\"");
		return Out;
	}
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Create(const FString& Text, const FString& ContentType)
{
	TUniquePtr<FHttpServerResponse> Response = MakeUnique<FHttpServerResponse>();
	Response->Headers.Add(TEXT("Content-Type"), TArray<FString>{ContentType});
	SetBodyText(*Response, Text);
	return Response;
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Create(TArray<uint8>&& RawBytes, const FString& ContentType)
{
	TUniquePtr<FHttpServerResponse> Response = MakeUnique<FHttpServerResponse>();
	Response->Headers.Add(TEXT("Content-Type"), TArray<FString>{ContentType});
	// Takes over the caller's array instead of copying it.
	Response->Body = MoveTemp(RawBytes);
	return Response;
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Ok()
{
	return MakeUnique<FHttpServerResponse>();
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Error(EHttpServerResponseCodes ResponseCode, const FString& ErrorCode, const FString& ErrorMessage)
{
	// JsonQuoted supplies the quotes around both values, so the format has none there.
	const FString Json = FString::Printf(TEXT("{\"errorCode\":%s,\"errorMessage\":%s}"), *JsonQuoted(ErrorCode), *JsonQuoted(ErrorMessage));
	TUniquePtr<FHttpServerResponse> Response = Create(Json, TEXT("application/json"));
	Response->Code = ResponseCode;
	return Response;
}
