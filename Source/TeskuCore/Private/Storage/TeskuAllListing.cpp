/*
 * Converts an asset listing to and from one JSON file. Save wraps the assets in a project record
 * and puts the read state beside it: completeness, two times, the cursor pairs and the next
 * cursor. Load checks the version and the wrapped project before it fills the same fields, and
 * returns a default listing when a check fails.
 */
#include "Storage/TeskuAllListing.h"

#include "Api/TeskuApiRead.h"
#include "Api/TeskuProjectModel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Storage/TeskuListFiles.h"

FTeskuAllListing FTeskuAllListing::Load(const FString& Path)
{
	using namespace UE::Tesku::ListFiles;
	const TSharedPtr<FJsonObject> File = TeskuApiRead::AsObjectOrNull(Read(Path));
	const TOptional<double> FileVersion = TeskuApiRead::Number(File, TEXT("version"));
	// The cast cuts off a fraction, so only the whole part has to match.
	if (!FileVersion.IsSet() || (int64)*FileVersion != Version) { return FTeskuAllListing(); }
	const TSharedPtr<FJsonObject> ListingObject = TeskuApiRead::ObjectField(File, TEXT("listing"));
	if (!ListingObject.IsValid()) { return FTeskuAllListing(); }
	FTeskuProjectModel Project = FTeskuProjectModel::FromCache(ListingObject);
	if (Project.Id.IsEmpty()) { return FTeskuAllListing(); }

	FTeskuAllListing Listing;
	Listing.Assets = MoveTemp(Project.Assets);
	Listing.bRead = true;
	// A file without "complete" counts as complete; a field that is there but yields no boolean
	// counts as incomplete.
	Listing.bComplete = TeskuApiRead::Bool(File, TEXT("complete")).Get(!File->HasField(TEXT("complete")));
	Listing.FullReadAt = TimeOf(File->TryGetField(TEXT("full_read_at")));
	// Only a missing "read_at" falls back to the full read's time; one that is no valid time gives
	// zero.
	Listing.ReadAt = File->HasField(TEXT("read_at")) ? TimeOf(File->TryGetField(TEXT("read_at"))) : Listing.FullReadAt;
	File->TryGetStringField(TEXT("next_cursor"), Listing.NextCursor);
	if (const TArray<TSharedPtr<FJsonValue>>* Pairs = TeskuApiRead::ArrayField(File, TEXT("cursors")))
	{
		for (const TSharedPtr<FJsonValue>& Pair : *Pairs)
		{
			// Anything but an array of exactly two is skipped, while a null element in a pair
			// becomes an empty string.
			if (!Pair.IsValid() || Pair->Type != EJson::Array || Pair->AsArray().Num() != 2) { continue; }
			const TArray<TSharedPtr<FJsonValue>>& Two = Pair->AsArray();
			Listing.Cursors.Emplace(Two[0].IsValid() ? Two[0]->AsString() : FString(), Two[1].IsValid() ? Two[1]->AsString() : FString());
		}
	}
	return Listing;
}

bool FTeskuAllListing::Save(const FString& Path) const
{
	using namespace UE::Tesku::ListFiles;
	FTeskuProjectModel Project;
	// Load rejects a listing whose project has no id.
	Project.Id = FTeskuProjectModel::AllId();
	Project.Name = FTeskuProjectModel::AllName();
	Project.Assets = Assets;
	Project.bAssetsLoaded = true;
	Project.AssetCount = Assets.Num();

	const TSharedPtr<FJsonObject> File = MakeShared<FJsonObject>();
	File->SetNumberField(TEXT("version"), Version);
	File->SetObjectField(TEXT("listing"), Project.ToJson());
	File->SetBoolField(TEXT("complete"), bComplete);
	File->SetNumberField(TEXT("full_read_at"), SecondsOf(FullReadAt));
	File->SetNumberField(TEXT("read_at"), SecondsOf(ReadAt));
	TArray<TSharedPtr<FJsonValue>> Pairs;
	for (const TPair<FString, FString>& Pair : Cursors)
	{
		Pairs.Add(MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueString>(Pair.Key), MakeShared<FJsonValueString>(Pair.Value)}));
	}
	File->SetArrayField(TEXT("cursors"), Pairs);
	// No cursor is written as null, which Load does not take as text, so NextCursor keeps its
	// default.
	File->SetField(TEXT("next_cursor"), NextCursor.IsEmpty() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : MakeShared<FJsonValueString>(NextCursor));
	return Write(Path, MakeShared<FJsonValueObject>(File));
}
