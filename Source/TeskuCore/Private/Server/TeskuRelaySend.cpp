// One blocking exchange of the relay with its endpoint, on the engine's HTTP module: no rate
// limiter and no retries of its own; the poll loop decides what a failure means.
#include "Server/TeskuRelayCore.h"

#include "Dom/JsonObject.h"
#include "Http/TeskuResponseSink.h"
#include "HttpModule.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Server/TeskuRelayClient.h"
#include "TeskuVersion.h"

namespace
{
	constexpr uint32 StepMilliseconds = 100;
	/** How long a cancelled exchange is given to finish before the waiter leaves it. */
	constexpr uint32 CancelGraceMilliseconds = 5000;

	/** What the waiting thread and the HTTP thread share for one exchange; it lives while either holds it. */
	struct FRelayExchange
	{
		FEventRef Done{EEventMode::ManualReset};
		FCriticalSection Lock;
		bool bSucceeded = false;
		int32 Status = 0;
	};

	/** The service's error text: "error" as a string, else "message" inside an "error" object. */
	FString ErrorText(const TSharedPtr<FJsonObject>& Json)
	{
		FString Text;
		if (!Json.IsValid()) { return Text; }
		const TSharedPtr<FJsonValue> Field = Json->TryGetField(TEXT("error"));
		if (!Field.IsValid()) { return Text; }
		if (Field->Type == EJson::String) { return Field->AsString(); }
		if (Field->Type == EJson::Object)
		{
			const TSharedPtr<FJsonObject> Inner = Field->AsObject();
			if (Inner.IsValid() && Inner->HasTypedField<EJson::String>(TEXT("message"))) { Text = Inner->GetStringField(TEXT("message")); }
		}
		return Text;
	}
}

FString FTeskuRelayCore::ToJsonText(const TSharedPtr<FJsonObject>& Object)
{
	if (!Object.IsValid()) { return TEXT("{}"); }
	FString Text;
	FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

FTeskuRelayCore::FResponse FTeskuRelayCore::Send(const FString& Verb, const FString& Path, const FString& Bearer, const FString& JsonText,
	float TimeoutSeconds, const FString& BodyFile)
{
	FResponse Out;
	FString Endpoint;
	{
		FScopeLock Guard(&StatusLock);
		Endpoint = ActiveEndpoint;
	}

	// The stand-in's HTTP module takes bodies from memory; a render is read whole before it goes.
	TArray<uint8> FileBytes;
	if (!BodyFile.IsEmpty() && !FFileHelper::LoadFileToArray(FileBytes, *BodyFile))
	{
		Out.Error = FString::Printf(TEXT("Cannot read %s."), *FPaths::GetCleanFilename(BodyFile));
		return Out;
	}

	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(Verb);
	Request->SetURL(Endpoint + Path);
	Request->SetTimeout(TimeoutSeconds);
	Request->SetHeader(TEXT("User-Agent"), FTeskuVersion::UserAgent());
	Request->SetHeader(TEXT("Authorization"), FString::Printf(TEXT("Bearer %s"), *Bearer));
	Request->SetHeader(TEXT("Accept"), TEXT("application/json"));
	if (!BodyFile.IsEmpty())
	{
		Request->SetHeader(TEXT("Content-Type"), TEXT("application/octet-stream"));
		Request->SetContent(MoveTemp(FileBytes));
	}
	else if (!JsonText.IsEmpty())
	{
		Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
		Request->SetContentAsString(JsonText);
	}

	// The body goes to a capped sink: an endless or huge answer is cut off, never kept whole.
	const TSharedRef<FTeskuResponseSink> Sink = MakeShared<FTeskuResponseSink>(nullptr, FTeskuRelayClient::MaxAnswerBytes, MaxErrorAnswerBytes);
	Request->SetResponseBodyReceiveStream(Sink);
	Request->SetDelegateThreadPolicy(EHttpRequestDelegateThreadPolicy::CompleteOnHttpThread);
	const TSharedRef<FRelayExchange> Exchange = MakeShared<FRelayExchange>();
	Request->OnStatusCodeReceived().BindLambda([Sink](FHttpRequestPtr, int32 StatusCode) { Sink->SetStatus(StatusCode); });
	Request->OnProcessRequestComplete().BindLambda([Exchange](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnectedSuccessfully)
		{
			{
				FScopeLock Guard(&Exchange->Lock);
				Exchange->bSucceeded = bConnectedSuccessfully;
				if (Response.IsValid()) { Exchange->Status = Response->GetResponseCode(); }
			}
			Exchange->Done->Trigger();
		});

	if (!Request->ProcessRequest())
	{
		Out.Error = TEXT("Could not start the request.");
		return Out;
	}

	// Result posts always run to their end: a stop must not lose an answer already on its way.
	const bool bStoppable = !(Verb.Equals(TEXT("POST"), ESearchCase::IgnoreCase) && Path.StartsWith(TEXT("/app/result"), ESearchCase::IgnoreCase));
	while (!Exchange->Done->Wait(StepMilliseconds))
	{
		if (bStoppable && bStopRequested.load())
		{
			Request->CancelRequest();
			Exchange->Done->Wait(CancelGraceMilliseconds);
			Sink->Detach();
			Out.Error = TEXT("Stopped.");
			return Out;
		}
	}
	Sink->Detach();

	bool bSucceeded = false;
	int32 Status = 0;
	{
		FScopeLock Guard(&Exchange->Lock);
		bSucceeded = Exchange->bSucceeded;
		Status = Exchange->Status;
	}
	if (Sink->Overflowed())
	{
		Out.Error = FString::Printf(TEXT("The answer of %s was larger than %d MiB."), *Endpoint, FTeskuRelayClient::MaxAnswerBytes / (1024 * 1024));
		return Out;
	}
	if (!bSucceeded || Status == 0)
	{
		Out.Error = FString::Printf(TEXT("Cannot reach %s."), *Endpoint);
		return Out;
	}

	Out.Code = Status;
	const TArray<uint8> Body = Sink->TakeMemory();
	const FString Text = FString(std::string((const char*)Body.GetData(), (size_t)Body.Num())).TrimStartAndEnd();
	TSharedPtr<FJsonObject> Parsed;
	if (!Text.IsEmpty() && FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Parsed) && Parsed.IsValid()) { Out.Json = Parsed; }
	else { Out.Json = MakeShared<FJsonObject>(); }

	if (Status < 200 || Status > 299)
	{
		const FString Detail = ErrorText(Out.Json);
		Out.Error = Detail.IsEmpty() ? FString::Printf(TEXT("Tesku answered %d."), Status) : FString::Printf(TEXT("Tesku answered %d: %s."), Status, *Detail);
	}
	return Out;
}
