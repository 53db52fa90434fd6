// How the library's list files ("all_assets.json", "recent.json", "favourites.json") are read and
// written: compact JSON in UTF-8 through "<file>.part", times as seconds since 1970 with the
// milliseconds as fraction.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Storage/TeskuRecentEntry.h"

class FJsonValue;

namespace UE::Tesku::ListFiles
{
	/** Zero stays 0; any other time is whole seconds plus its milliseconds / 1000. */
	double SecondsOf(const FDateTime& Time);
	/** A number above 0 as that time, its fraction rounded half up to milliseconds; zero for
	 *  anything else. */
	FDateTime TimeOf(const TSharedPtr<FJsonValue>& Seconds);

	/** The file's JSON value; null when it is missing, unreadable or not JSON. bOutUnreadable is
	 *  set when the file exists but gives no value. */
	TSharedPtr<FJsonValue> Read(const FString& Path, bool* bOutUnreadable = nullptr);
	/** Writes the value compact through "<Path>.part"; false when the write or the move failed. */
	bool Write(const FString& Path, const TSharedPtr<FJsonValue>& Value);

	/** A recent or favourites file's entries; elements without an "asset_id" text are skipped. */
	TArray<FTeskuRecentEntry> EntriesOf(const TSharedPtr<FJsonValue>& Value);
	/** The array a recent or favourites file holds. */
	TSharedPtr<FJsonValue> ValueOf(const TArray<FTeskuRecentEntry>& Entries);
	/** Loads entries as the two lists do; bOutUnreadable is set for a file that is there but no array. */
	TArray<FTeskuRecentEntry> LoadEntries(const FString& Path, bool* bOutUnreadable);
}
