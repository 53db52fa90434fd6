// The registry behind IAssetRegistry: package summaries read from disk (at start-up, and again on
// every save and rescan) merged at query time with the assets of the packages in memory, which
// win for the packages they hold.
#pragma once

#include <atomic>
#include "AssetRegistry/IAssetRegistry.h"
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "UObject/PackageSummary.h"
#include "UObject/SavePackage.h"

class FAssetRegistryImpl final : public IAssetRegistry
{
public:
	FAssetRegistryImpl();
	~FAssetRegistryImpl() override;

	bool GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive, bool bIncludeOnlyOnDiskAssets) const override;
	bool GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets) const override;
	bool GetAssetsByClass(FTopLevelAssetPath ClassPathName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses) const override;
	bool GetAssetsByTagValues(const TMultiMap<FName, FString>& AssetTagsAndValues, TArray<FAssetData>& OutAssetData) const override;
	bool GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData, bool bSkipARFilteredAssets) const override;
	bool GetAllAssets(TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets) const override;
	FAssetData GetAssetByObjectPath(const FSoftObjectPath& ObjectPath, bool bIncludeOnlyOnDiskAssets, bool bSkipARFilteredAssets) const override;
	bool HasAssets(FName PackagePath, bool bRecursive) const override;
	bool GetDependencies(FName PackageName, TArray<FName>& OutDependencies, UE::AssetRegistry::EDependencyCategory Category,
		const UE::AssetRegistry::FDependencyQuery& Flags) const override;
	bool GetReferencers(FName PackageName, TArray<FName>& OutReferencers, UE::AssetRegistry::EDependencyCategory Category,
		const UE::AssetRegistry::FDependencyQuery& Flags) const override;
	void GetSubPaths(const FString& InBasePath, TArray<FString>& OutPathList, bool bInRecurse) const override;
	bool PathExists(const FString& PathToTest) const override;
	bool AddPath(const FString& PathToAdd) override;
	bool RemovePath(const FString& PathToRemove) override;
	void GetDerivedClassNames(const TArray<FTopLevelAssetPath>& ClassNames, const TSet<FTopLevelAssetPath>& ExcludedClassNames,
		TSet<FTopLevelAssetPath>& OutDerivedClassNames) const override;
	bool IsLoadingAssets() const override { return bLoading; }
	void SearchAllAssets(bool bSynchronousSearch) override;
	void ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan, bool bIgnoreDenyListScanFilters) override;
	void ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan) override;
	void WaitForCompletion() override {}
	void AssetCreated(UObject* NewAsset) override;
	void AssetDeleted(UObject* DeletedAsset) override;
	void AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath) override;
	void AssetTagsFinalized(const UObject& FinalizedAsset) override;
	void PackageDeleted(UPackage* DeletedPackage) override;
	FFilesLoadedEvent& OnFilesLoaded() override { return FilesLoadedEvent; }
	FAssetAddedEvent& OnAssetAdded() override { return AssetAddedEvent; }
	FAssetRemovedEvent& OnAssetRemoved() override { return AssetRemovedEvent; }
	FAssetRenamedEvent& OnAssetRenamed() override { return AssetRenamedEvent; }
	FAssetUpdatedEvent& OnAssetUpdated() override { return AssetUpdatedEvent; }

	/** Stand-in seams (Testing/AssetRegistryTesting.h). */
	int32 GetQueryCount() const { return QueryCount.load(); }
	void ResetQueryCount() { QueryCount.store(0); }
	void BeginLoading();
	void FinishLoading();
	void Reset();

private:
	/** Every asset the filter lets through, in object-path order. */
	TArray<FAssetData> Collect(const FARFilter& Filter) const;
	/** The packages in memory whose assets stand for them (loaded whole, or made in this session). */
	TArray<UPackage*> GetAuthoritativePackages() const;
	/** The dependencies of one package: in memory when it changed there, else as it was saved. */
	bool FindDependencies(FName PackageName, TArray<FName>& OutHard, TArray<FName>& OutSoft) const;
	void ScanMounts();
	/** RefreshPackage of each name, in order, with the files of those not in memory read in parallel
	 *  first; Listed, when given, holds the file a directory listing found for each name. A scan that
	 *  lets the loop run counts its first step from StepStartSeconds when given (the listing's start). */
	void RefreshPackages(const TArray<FString>& PackageNames, const TArray<bool>& InMemory, const TArray<FString>* Listed = nullptr,
		double StepStartSeconds = 0.0);
	/** Reads the package's summary again, or takes the one given (dropping it when it is gone), and raises the events of what changed. */
	void RefreshPackage(const FString& PackageName, UE::CoreUObject::FPackageSummary* Known = nullptr);
	void StoreSummary(UE::CoreUObject::FPackageSummary Summary);
	void AddPackagePaths(const FString& PackageName);
	void CountQuery() const { QueryCount.fetch_add(1); }
	void OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context);
	void OnObjectRenamed(UObject* Object, UObject* OldOuter, FName OldName);
	void BroadcastRenamed(const UObject* Object, const FString& OldObjectPath);

	mutable FCriticalSection Lock;
	TMap<FName, UE::CoreUObject::FPackageSummary> OnDisk;
	TSet<FString> Paths;
	TSet<FString> KnownAssets;
	FString LastRenamed;
	mutable std::atomic<int32> QueryCount{0};
	bool bLoading = false;
	/** A scan lets the loop run between its steps; what a pass refreshes meanwhile the scan leaves as it is. */
	bool bMayStep = false;
	bool bScanStepping = false;
	bool bApplyingScan = false;
	TSet<FName> ChangedDuringScan;
	FFilesLoadedEvent FilesLoadedEvent;
	FAssetAddedEvent AssetAddedEvent;
	FAssetRemovedEvent AssetRemovedEvent;
	FAssetRenamedEvent AssetRenamedEvent;
	FAssetUpdatedEvent AssetUpdatedEvent;
	FDelegateHandle SavedHandle;
	FDelegateHandle RenamedHandle;
};
