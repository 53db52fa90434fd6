// FTeskuMintWatcher: remembers early copies, asks the service every minute whether it minted
// them, and re-imports each finished package in place through the generate service's import
// hook. The list lives in mint_watch.json. Game thread, but for the check job's body.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Services/TeskuMintWatch.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;
class FTeskuHttpClient;
class FTeskuJob;

class TESKUCORE_API FTeskuMintWatcher
{
public:
	/** Seconds between checks. */
	static constexpr float CheckIntervalSeconds = 60.0f;
	static FName BusyKey() { return FName(TEXT("mint_watch")); }

	static FTeskuMintWatcher& Get();

	/** Tells the user about a finished watch; bOk false for a failed mint. Unbound until the editor
	 *  module installs it; skipped while unbound. Game thread. */
	TFunction<void(const FString& Message, bool bOk)> Notifier;

	/** Registers the periodic check once. */
	void Start();
	void Stop();
	/** Replaces any watch of the same asset (any letter case) with this one at the end. */
	void Add(const FTeskuMintWatch& Watch);
	void Remove(const FString& PbrAssetId);
	/** Checks now when the asset is watched. */
	void NudgeMinted(const FString& PbrAssetId);
	/** Starts the check job ("nothing_to_do" with no watches). */
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> CheckNow();
	const TArray<FTeskuMintWatch>& GetWatches();
	/** The "mint_watch" state reply. */
	TArray<TSharedPtr<FJsonValue>> StateJson();
	/** Forgets every watch and deletes the file; raises no event. */
	void Reset();
	/** <Saved>/Tesku/mint_watch.json, absolute. */
	static FString StatePath();
	/** Job thread: asset id to its mint word ("minted", "minting", "failed", "not_minted", or
	 *  "error: <message>"), each id asked once. */
	static TSharedPtr<FJsonObject> FetchMintStates(const FTeskuHttpClient& Client, const TArray<FString>& AssetIds);
	/** Job thread: one asset's mint word, asked with that request time-out. */
	static FString FetchMintState(const FTeskuHttpClient& Client, const FString& AssetId, float TimeoutSeconds = 30.0f);

private:
	friend struct FTeskuGenerateServiceTestAccess;

	FTeskuMintWatcher() = default;
	FTeskuMintWatcher(const FTeskuMintWatcher&) = delete;
	FTeskuMintWatcher& operator=(const FTeskuMintWatcher&) = delete;

	void EnsureLoaded();
	void Save();
	bool Tick(float DeltaTime);
	/** Removes the watch and tells the user, from the check job. */
	void Finish(const FString& PbrAssetId, const FString& Message, bool bOk);

	TArray<FTeskuMintWatch> Watches;
	bool bLoaded = false;
	FTSTicker::FDelegateHandle TickerHandle;
};
