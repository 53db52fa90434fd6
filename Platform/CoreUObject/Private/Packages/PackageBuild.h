// The objects of a loaded package made from its document and their records read into them, in
// steps with passes of the engine loop between them where the loop may run. What a build made is
// hidden from lookups outside a load until it has ended, so nothing sees a package half made.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Packages/PackageDocument.h"
#include "Serialization/BulkDataDecoding.h"
#include "UObject/PropertyRecord.h"
#include "UObject/WeakObjectPtr.h"

class UPackage;

namespace UE::CoreUObject::Private
{
	class FGameThreadSteps;
	class FPackageBuild;

	/** The packages in the middle of a load: a reference back into one finds what it made so far. */
	struct FLoadingPackages
	{
		FCriticalSection Lock;
		TSet<FString> Names;
		/** Loads between their steps, game thread only: a load of one asked for meanwhile finishes it. */
		TMap<FString, FPackageBuild*> Builds;
		static FLoadingPackages& Get()
		{
			static FLoadingPackages* Loading = new FLoadingPackages();
			return *Loading;
		}
	};

	/** The file the package was loaded from (a member only the package files set). */
	void SetLoadedFilename(UPackage* Package, const FString& Filename);

	/**
	 * Makes a package's objects from its parsed document and reads their records into them, in steps
	 * when the engine loop may run passes between them. Until the build ends, what it made (and the
	 * package, when the build made that too) is hidden from lookups outside a load, so nothing sees a
	 * package half made.
	 */
	class FPackageBuild
	{
	public:
		FPackageBuild(const FString& InPackageName, UPackage* InPackage, bool bInMadePackage, const TSharedPtr<FDocument>& InDocument,
			TArray<TSharedPtr<FBulkDataDecoded>>&& InDecoded, const FString& InSource, bool bInFreeOnWorker);
		~FPackageBuild();
		FPackageBuild(const FPackageBuild&) = delete;
		FPackageBuild& operator=(const FPackageBuild&) = delete;

		/** Lists the build as one between its steps, or takes it off the list. */
		void SetBetweenSteps(bool bBetween);

		/** Works until the build has ended or, with steps, until a pass is due. True once it has ended. */
		bool Step(FGameThreadSteps* Steps);

		/**
		 * Gives the build up between steps: what it made leaves the package for the transient one,
		 * marked as garbage and still hidden, so a later load makes it anew. Nothing is touched when
		 * the package itself went away during the passes, as what it held went with it.
		 */
		void Abandon();

		/** The package once the build has ended well. */
		UPackage* GetPackage() const { return bEnded && !bAbandoned ? Package : nullptr; }
		bool HasEnded() const { return bEnded; }
		bool IsPackageGone() const { return !KeptPackage.IsValid() || Package->HasAnyFlags(RF_MirroredGarbage); }

	private:
		void Hide(TConstArrayView<UObject*> Objects);
		void MakeObject(const FObjectEntry& Entry);
		void ReadObject(const TPair<UObject*, const FObjectEntry*>& Pair);
		void EndLoading();

		FString PackageName;
		UPackage* Package = nullptr;
		bool bMadePackage = false;
		FWeakObjectPtr KeptPackage;
		TSharedPtr<FDocument> Document;
		TArray<TSharedPtr<FBulkDataDecoded>> Decoded;
		FString Source;
		bool bFreeOnWorker = false;
		FString InPackagePrefix;
		TMap<FString, UObject*> ByPath;
		TMap<FString, UClass*> Classes;
		TArray<TPair<UObject*, const FObjectEntry*>> ToRead;
		TArray<UObject*> Made;
		TArray<UObject*> Hidden;
		FPropertyRecordOptions PreparedOptions;
		int32 NextEntry = 0;
		int32 NextRead = 0;
		bool bEnded = false;
		bool bAbandoned = false;
	};
}
