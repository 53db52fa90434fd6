/*
 * Keeps one cached list of the project's tagged meshes and hands it out until a registry event
 * marks it stale. Assets binds the events on first use and rebuilds when needed; a change only
 * clears the valid flag and books a single ticker call, which raises OnChanged. There are no
 * locks, so all calls belong on one thread.
 */
#include "Search/TeskuLocalLibrary.h"

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuRegistryListeners.h"

FTeskuLocalLibrary& FTeskuLocalLibrary::Get()
{
	static FTeskuLocalLibrary Library;
	return Library;
}

const TArray<FTeskuLocalAsset>& FTeskuLocalLibrary::Assets()
{
	Bind();
	if (!bCacheValid)
	{
		CachedAssets.Reset();
		if (const IAssetRegistry* Registry = IAssetRegistry::Get())
		{
			FARFilter Filter;
			Filter.ClassPaths.Add(FTopLevelAssetPath(UStaticMesh::StaticClass()));
			Filter.bRecursiveClasses = true;
			// A tag with no value set matches any value, so carrying the tag is enough.
			Filter.TagsAndValues.Add(FName(TEXT("TeskuAssetId")), TOptional<FString>());
			TArray<FAssetData> Entries;
			Registry->GetAssets(Filter, Entries);
			CachedAssets.Reserve(Entries.Num());
			for (const FAssetData& Entry : Entries) { CachedAssets.Add(FTeskuLocalAsset::FromAssetData(Entry)); }
		}
		bCacheValid = true;
	}
	return CachedAssets;
}

void FTeskuLocalLibrary::Invalidate()
{
	MarkDirty();
}

TArray<FAssetData> FTeskuLocalLibrary::NeedingReindex()
{
	TArray<FAssetData> Stale;
	for (const FTeskuLocalAsset& Asset : Assets())
	{
		if (!Asset.bIndexed) { Stale.Add(Asset.AssetData); }
	}
	return Stale;
}

FTeskuLocalResult FTeskuLocalLibrary::Query(const FTeskuLocalQuery& Query)
{
	return QueryOver(Assets(), Query);
}

void FTeskuLocalLibrary::Shutdown()
{
	if (bBound)
	{
		TeskuRegistryListeners::UnbindAll(this);
		bBound = false;
	}
	if (bNotifyPending)
	{
		if (NotifyTicker.IsValid()) { FTSTicker::RemoveTicker(NotifyTicker); }
		NotifyTicker.Reset();
		bNotifyPending = false;
	}
	OnChanged.Clear();
	CachedAssets.Empty();
	bCacheValid = false;
}

void FTeskuLocalLibrary::Bind()
{
	if (bBound) { return; }
	IAssetRegistry* Registry = IAssetRegistry::Get();
	// bBound stays false here, so the next Assets call tries again.
	if (!Registry) { return; }
	bBound = true;
	// These delegates hold a raw pointer to this object, so Shutdown has to unbind them.
	Registry->OnAssetAdded().AddRaw(this, &FTeskuLocalLibrary::HandleAsset);
	Registry->OnAssetRemoved().AddRaw(this, &FTeskuLocalLibrary::HandleAsset);
	Registry->OnAssetUpdated().AddRaw(this, &FTeskuLocalLibrary::HandleAsset);
	Registry->OnAssetRenamed().AddRaw(this, &FTeskuLocalLibrary::HandleRenamed);
}

void FTeskuLocalLibrary::HandleAsset(const FAssetData& Entry)
{
	// An asset that lost its tags, or went, still counts when it was listed.
	const bool bConcerns = Entry.FindTag(FName(TEXT("TeskuAssetId"))).IsSet()
		|| CachedAssets.ContainsByPredicate([&Entry](const FTeskuLocalAsset& Asset) { return Asset.AssetData.PackageName == Entry.PackageName; });
	if (bConcerns) { MarkDirty(); }
}

void FTeskuLocalLibrary::HandleRenamed(const FAssetData& Entry, const FString& OldObjectPath)
{
	HandleAsset(Entry);
}

void FTeskuLocalLibrary::MarkDirty()
{
	// Cleared before the pending check, so a change that comes while a notification waits still
	// forces a rebuild.
	bCacheValid = false;
	if (bNotifyPending) { return; }
	bNotifyPending = true;
	NotifyTicker = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateRaw(this, &FTeskuLocalLibrary::FlushNotify), 0.0f);
}

bool FTeskuLocalLibrary::FlushNotify(float DeltaTime)
{
	// Cleared before the broadcast, so a listener that invalidates the list again can book a new
	// notification.
	bNotifyPending = false;
	NotifyTicker.Reset();
	OnChanged.Broadcast();
	// False takes the ticker off after this one call.
	return false;
}
