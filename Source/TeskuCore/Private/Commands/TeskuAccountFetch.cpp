// The two jobs that fill the account state: the credit balance and the prices.
#include "Commands/TeskuAccountState.h"

#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "TeskuJson.h"

namespace
{
	const TCHAR* const AccountChangedNote = TEXT("The account changed while this ran; its answer is not kept.");

	FTeskuRequestOptions FetchOptions(FTeskuJobContext& Context)
	{
		FTeskuRequestOptions Options;
		Options.bRetry = true;
		Options.TimeoutSeconds = 120.0f;
		Options.Cancel = Context.CancelFlag();
		return Options;
	}

	uint64 CurrentGeneration()
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		return State.Generation;
	}
}

FTeskuAccountState::FFetch FTeskuAccountState::CreditsFetch(const FTeskuEffectiveSettings& Settings)
{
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
			if (State.Generation == Generation)
			{
				State.Credits = FTeskuJson::DeepCopy(Answer.GetValue());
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
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Studio = Client.JsonRequest(TEXT("GET"), TEXT("/mcp/pricing"), nullptr, Options);

		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetObjectField(TEXT("pricing"), Public.GetValue());
		bool bKept = false;
		{
			FTeskuAccountState& State = Get();
			FScopeLock ScopeLock(&State.Lock);
			if (State.Generation == Generation)
			{
				State.Pricing = FTeskuJson::DeepCopy(Public.GetValue());
				State.PricingAt = FDateTime::UtcNow();
				if (Studio.HasValue())
				{
					State.StudioPricing = FTeskuJson::DeepCopy(Studio.GetValue());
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
		return MakeValue(Result);
	};
}
