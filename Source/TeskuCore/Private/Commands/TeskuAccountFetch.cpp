// The two jobs that fill the account state: the credit balance and the prices.
#include "Commands/TeskuAccountState.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "TeskuJson.h"

namespace
{
	const TCHAR* const AccountChangedNote = TEXT("The account changed while this ran; its answer is not kept.");

	// Both jobs send only GET requests, which by HTTP's rules can be repeated without further
	// effect, so retrying is allowed. The job's cancel flag is passed on so that cancelling the
	// job can reach the request.
	FTeskuRequestOptions FetchOptions(FTeskuJobContext& Context)
	{
		FTeskuRequestOptions Options;
		Options.bRetry = true;
		Options.TimeoutSeconds = 120.0f;
		Options.Cancel = Context.CancelFlag();
		Options.MaxBodyBytes = FTeskuAccountState::MaxAnswerBytes;
		return Options;
	}

	// Copies a value within limits on nesting and on members per container; null means leave it
	// out. Depth is that of the value itself, the root being 0: with a limit of 3, containers at
	// depths 0 to 2 are kept, one at depth 3 is dropped, and a plain value at depth 3 stays.
	TSharedPtr<FJsonValue> KeptValue(const TSharedPtr<FJsonValue>& Value, int32 Depth)
	{
		if (!Value.IsValid()) { return nullptr; }
		if (Value->Type == EJson::Object)
		{
			if (Depth >= FTeskuAccountState::MaxKeptDepth) { return nullptr; }
			TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
			const TSharedPtr<FJsonObject> Source = Value->AsObject();
			int32 Members = 0;
			for (const auto& Field : Source->Values)
			{
				// Only members actually kept count towards the limit, so dropped ones take no
				// place.
				if (Members >= FTeskuAccountState::MaxKeptMembers) { break; }
				if (const TSharedPtr<FJsonValue> Kept = KeptValue(Field.Value, Depth + 1))
				{
					Copy->SetField(Field.Key, Kept);
					++Members;
				}
			}
			return MakeShared<FJsonValueObject>(Copy);
		}
		if (Value->Type == EJson::Array)
		{
			if (Depth >= FTeskuAccountState::MaxKeptDepth) { return nullptr; }
			TArray<TSharedPtr<FJsonValue>> Elements;
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
			{
				if (Elements.Num() >= FTeskuAccountState::MaxKeptMembers) { break; }
				// A dropped element leaves no gap: if the second of three is nested too deep, the
				// third moves from index 2 to 1.
				if (const TSharedPtr<FJsonValue> Kept = KeptValue(Element, Depth + 1)) { Elements.Add(Kept); }
			}
			return MakeShared<FJsonValueArray>(Elements);
		}
		return FTeskuJson::DeepCopy(Value);
	}

	uint64 CurrentGeneration()
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		return State.Generation;
	}
}

TSharedPtr<FJsonObject> FTeskuAccountState::Kept(const TSharedPtr<FJsonObject>& Answer)
{
	if (!Answer.IsValid()) { return nullptr; }
	const TSharedPtr<FJsonValue> Copy = KeptValue(MakeShared<FJsonValueObject>(Answer), 0);
	return Copy.IsValid() ? Copy->AsObject() : MakeShared<FJsonObject>();
}

FTeskuAccountState::FFetch FTeskuAccountState::CreditsFetch(const FTeskuEffectiveSettings& Settings)
{
	// The settings are captured by value and the generation is read now, when the job is built,
	// not when it runs, so a change while the job waits to start is noticed too.
	return [ApiKey = Settings.ApiKey, Endpoint = Settings.ApiEndpoint, Generation = CurrentGeneration()](FTeskuJobContext& Context)
		-> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
	{
		const FTeskuHttpClient Client(ApiKey, Endpoint);
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), TEXT("/account/credits"), nullptr, FetchOptions(Context));
		if (Answer.HasError())
		{
			return Answer;
		}
		bool bKept = false;
		{
			FTeskuAccountState& State = Get();
			FScopeLock ScopeLock(&State.Lock);
			// Check and store share one lock so that a change made under it cannot fall between
			// them. Built at generation 4 and answered at 5, the fetch leaves the state alone but
			// still returns its answer, with a warning.
			if (State.Generation == Generation)
			{
				State.Credits = Kept(Answer.GetValue());
				State.CreditsAt = FDateTime::UtcNow();
				bKept = true;
			}
		}
		if (!bKept)
		{
			Context.Warning(AccountChangedNote);
		}
		return Answer;
	};
}

FTeskuAccountState::FFetch FTeskuAccountState::PricingFetch(const FTeskuEffectiveSettings& Settings)
{
	return [ApiKey = Settings.ApiKey, Endpoint = Settings.ApiEndpoint, Generation = CurrentGeneration()](FTeskuJobContext& Context)
		-> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
	{
		const FTeskuHttpClient Client(ApiKey, Endpoint);
		const FTeskuRequestOptions Options = FetchOptions(Context);
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Public = Client.JsonRequest(TEXT("GET"), TEXT("/pricing"), nullptr, Options);
		if (Public.HasError())
		{
			return Public;
		}
		// This second request is optional: its failure only adds a warning, while a failure of the
		// first ended the job with nothing stored.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Studio = Client.JsonRequest(TEXT("GET"), TEXT("/mcp/pricing"), nullptr, Options);

		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetObjectField(TEXT("pricing"), Public.GetValue());
		bool bKept = false;
		{
			FTeskuAccountState& State = Get();
			FScopeLock ScopeLock(&State.Lock);
			if (State.Generation == Generation)
			{
				State.Pricing = Kept(Public.GetValue());
				State.PricingAt = FDateTime::UtcNow();
				// Without a studio answer the studio prices already held stay in place.
				if (Studio.HasValue())
				{
					State.StudioPricing = Kept(Studio.GetValue());
				}
				bKept = true;
			}
		}
		if (Studio.HasValue())
		{
			Result->SetObjectField(TEXT("studio_pricing"), Studio.GetValue());
		}
		else
		{
			Context.Warning(FString::Printf(TEXT("Studio prices unavailable: %s"), *Studio.GetError().Message));
		}
		if (!bKept)
		{
			Context.Warning(AccountChangedNote);
		}
		// The job returns the full answers; the limits of Kept apply only to what the state holds.
		return MakeValue(Result);
	};
}
