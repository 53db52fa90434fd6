// The kinds cache: which library assets are materials (texture maps only) and which are models,
// kept in "asset_details.json" of the cache folder beside whatever else that file holds.
#include "Services/TeskuLibraryService.h"

#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Paths.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuListFiles.h"
#include "TeskuLog.h"

namespace
{
	// Keeps an in-memory map from asset id to "is a material", filled from the file on first use
	// and written back when NoteKinds learns something new. The file stores the opposite flag:
	// true under this key means a model, so the value is negated on both reading and writing.
	const TCHAR* const PackageKey = TEXT("package");
}

FString FTeskuLibraryService::KindsPath() const
{
	return FPaths::Combine(FTeskuConfig::Effective().CacheDir, TEXT("asset_details.json"));
}

void FTeskuLibraryService::EnsureKindsLoaded()
{
	if (bKindsLoaded) { return; }
	// Set before the read, so a missing or unreadable file is tried only once.
	bKindsLoaded = true;
	++Revision;
	const TSharedPtr<FJsonObject> Document = TeskuApiRead::AsObjectOrNull(UE::Tesku::ListFiles::Read(KindsPath()));
	if (!Document.IsValid()) { return; }
	KindsDocument = Document;
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Document->Values)
	{
		const TSharedPtr<FJsonObject> Facts = TeskuApiRead::AsObjectOrNull(Member.Value);
		bool bPackage = false;
		// Entries without this flag stay out of the map, and KindOf answers them with an empty
		// string, meaning unknown.
		if (Facts.IsValid() && Facts->TryGetBoolField(PackageKey, bPackage)) { Kinds.Add(Member.Key, !bPackage); }
	}
}

FString FTeskuLibraryService::KindOf(const FString& AssetId)
{
	EnsureKindsLoaded();
	const bool* bMaterial = Kinds.Find(AssetId);
	if (!bMaterial) { return FString(); }
	return *bMaterial ? KindMaterial() : KindModel();
}

bool FTeskuLibraryService::IsMaterial(const FString& AssetId)
{
	EnsureKindsLoaded();
	const bool* bMaterial = Kinds.Num() > 0 ? Kinds.Find(AssetId) : nullptr;
	return bMaterial && *bMaterial;
}

void FTeskuLibraryService::NoteKinds(const TMap<FString, bool>& Found)
{
	EnsureKindsLoaded();
	bool bChanged = false;
	for (const TPair<FString, bool>& Entry : Found)
	{
		const bool* Known = Kinds.Find(Entry.Key);
		// Known facts cause no change, so repeated answers neither rewrite the file nor notify
		// anyone.
		if (Known && *Known == Entry.Value) { continue; }
		Kinds.Add(Entry.Key, Entry.Value);
		bChanged = true;
	}
	if (!bChanged) { return; }

	if (!KindsDocument.IsValid()) { KindsDocument = MakeShared<FJsonObject>(); }
	for (const TPair<FString, bool>& Entry : Kinds)
	{
		// The existing object is extended and not replaced, which keeps the other facts stored for
		// the asset.
		TSharedPtr<FJsonObject> Facts = TeskuApiRead::ObjectField(KindsDocument, *Entry.Key);
		if (!Facts.IsValid()) { Facts = MakeShared<FJsonObject>(); }
		Facts->SetBoolField(PackageKey, !Entry.Value);
		KindsDocument->SetObjectField(Entry.Key, Facts);
	}
	const FString Path = KindsPath();
	if (!UE::Tesku::ListFiles::Write(Path, MakeShared<FJsonValueObject>(KindsDocument))) { UE_LOG(LogTesku, Warning, TEXT("Could not save %s"), *Path); }
	Changed();
}
