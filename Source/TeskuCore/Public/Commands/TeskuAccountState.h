// FTeskuAccountState: the process-wide cache of what the service said about the account — the
// credit balance, the public and Studio prices — and the update check's outcome. It starts empty
// at each editor start; nothing of it is stored on disk.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Misc/DateTime.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJobContext;
struct FTeskuEffectiveSettings;

struct TESKUCORE_API FTeskuAccountState
{
	/** The largest credits or price answer taken: they are a few hundred bytes. */
	static constexpr int64 MaxAnswerBytes = 256 * 1024;
	/** Members of one object or array kept of an answer, and how deep. The documents are kept
	 *  whole as the service sent them (a price list nests five levels, with a few dozen entries);
	 *  these only stop a malformed answer, whose size MaxAnswerBytes already bounds. */
	static constexpr int32 MaxKeptMembers = 4096;
	static constexpr int32 MaxKeptDepth = 32;

	/** The work of a fetch job. */
	using FFetch = TFunction<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(FTeskuJobContext&)>;

	/** Every field below is read and written holding Lock, here and in every other subsystem.
	 *  The cached answers are replaced whole and never changed in place. */
	TSharedPtr<FJsonObject> Credits;
	TSharedPtr<FJsonObject> Pricing;
	TSharedPtr<FJsonObject> StudioPricing;
	/** Zero ticks until the first fetch. */
	FDateTime CreditsAt;
	FDateTime PricingAt;
	FString LatestVersion;
	bool bUpdateAvailable = false;
	bool bUpdateCheckStarted = false;
	FDateTime UpdateCheckedAt;
	FString UpdateNote;
	/** Moves on each Forget; a fetch that started before it stores nothing. */
	uint64 Generation = 0;
	mutable FCriticalSection Lock;

	FTeskuAccountState() = default;
	FTeskuAccountState(const FTeskuAccountState&) = delete;
	FTeskuAccountState& operator=(const FTeskuAccountState&) = delete;

	static FTeskuAccountState& Get();

	/** The cached balance, or -1 when unknown. */
	static int64 Balance();
	/** False only when both the cost and the balance are known and the balance is below it. */
	static bool CanAfford(int64 Cost);

	/** A new flat object of the current prices (whole numbers, null when unknown). */
	TSharedPtr<FJsonObject> Prices() const;
	/** A new object of the whole cache; the answers in it are copies. */
	TSharedPtr<FJsonObject> ToJson() const;
	/** Drops the balance and the prices, as after a change of account (key or endpoint), and
	 *  turns away fetches that were already under way. */
	void Forget();

	/** What the cache keeps of an answer: plain values, objects and arrays within the bounds above. */
	static TSharedPtr<FJsonObject> Kept(const TSharedPtr<FJsonObject>& Answer);

	/** The work of "refresh_credits": GET /account/credits with the given settings. */
	static FFetch CreditsFetch(const FTeskuEffectiveSettings& Settings);
	/** The work of "refresh_pricing": GET /pricing, then /mcp/pricing, whose failure alone still succeeds. */
	static FFetch PricingFetch(const FTeskuEffectiveSettings& Settings);
};
