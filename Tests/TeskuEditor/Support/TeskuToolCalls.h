// Calls of registered tools as the editor suites make them: parameters from JSON text, the envelope
// and its parts, jobs waited for or held under a busy key, and every job ended at tear-down.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuJobDrain.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"

/** A base of the suites' fixtures, so that tests call these by their plain names. */
struct FTeskuToolCalls
{
	static TSharedPtr<FJsonObject> Json(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Text.c_str()))), Object)) << Text;
		return Object;
	}

	static std::string JsonText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.IsValid() ? Object.ToSharedRef() : MakeShared<FJsonObject>(),
			TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	static std::string JsonText(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	static FTeskuEnvelope Run(const TCHAR* Name, const std::string& Params = "{}", ETeskuScope Scope = ETeskuScope::Local)
	{
		return FTeskuCommandRegistry::Get().Execute(FName(Name), Json(Params), Scope, 120.0);
	}

	/** The result of a call that must succeed; an empty object when it did not. */
	static TSharedPtr<FJsonObject> Ok(const TCHAR* Name, const std::string& Params = "{}", ETeskuScope Scope = ETeskuScope::Local)
	{
		const FTeskuEnvelope Envelope = Run(Name, Params, Scope);
		EXPECT_TRUE(Envelope.Ok()) << Utf8(Name) << " " << Params << " -> " << Utf8(Envelope.ToString(false));
		const TSharedPtr<FJsonObject> Result = FTeskuParams::Obj(Envelope.Body, TEXT("result"));
		return Result.IsValid() ? Result : MakeShared<FJsonObject>();
	}

	/** The error code, "<ok>" for a success. */
	static std::string Code(const FTeskuEnvelope& Envelope)
	{
		if (Envelope.Ok()) { return "<ok>"; }
		return Utf8(FTeskuParams::Str(FTeskuParams::Obj(Envelope.Body, TEXT("error")), TEXT("code"), FString()));
	}

	static std::string Message(const FTeskuEnvelope& Envelope)
	{
		return Utf8(FTeskuParams::Str(FTeskuParams::Obj(Envelope.Body, TEXT("error")), TEXT("message"), FString()));
	}

	/** Cancels every job still running and pumps the engine loop until all of them are finalized. */
	static void DrainJobs() { DrainTeskuJobs(); }

	/** A job under the key that runs until it is cancelled. */
	static TSharedRef<FTeskuJob> HoldKey(FName Key, const TCHAR* BusyMessage, const TCHAR* Kind = TEXT("holder"))
	{
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, nullptr, Key, BusyMessage, FString(),
			[](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
				if (Slept.HasError()) { return MakeError(Slept.StealError()); }
				return MakeValue(MakeShared<FJsonObject>());
			});
		check(Started.HasValue());
		return Started.GetValue();
	}
};
