// The fixture of the placement suites: the search fixture's project and headless editor, the
// library service pointed at a fake service with a test key, library records written to its cache
// files, an empty drop list and run queue, and helpers that place actors and follow drops.
#pragma once

#include <string>
#include "FakeService.h"
#include "Library/FakeLibrary.h"
#include "Search/SearchTestSupport.h"

class AActor;
class ATeskuPlaceholder;
class AStaticMeshActor;
class FJsonObject;
class UStaticMesh;
struct FTeskuAssetModel;
struct FTeskuProjectModel;

class FPlaceTest : public FSearchTest
{
protected:
	static constexpr const TCHAR* TestKey = TEXT("qoj_test_0123456789abcdef0123456789abcdef");

	void SetUp() override;
	void TearDown() override;

	/** The editor world. */
	static UWorld* World();
	/** A placeholder spawned at the location (a blockout until told otherwise). */
	static ATeskuPlaceholder* SpawnPlaceholder(const FVector& Location = FVector::ZeroVector);
	/** A static mesh actor of the engine's 100 cm cube, labelled, at the transform. */
	static AStaticMeshActor* PlaceCube(const TCHAR* Label, const FTransform& Transform);
	/** Live placeholders in the editor world. */
	static int32 PlaceholdersInLevel();
	/** A floor: the cube scaled to 100 m by 100 m by 10 cm, its top at z 0. */
	static AStaticMeshActor* PlaceFloor();

	/** A minted library record with the name; its enrichment gives the size in metres when set. */
	static FTeskuAssetModel Record(const FString& Id, const FString& Name, const FVector& SizeM = FVector::ZeroVector);
	/** Writes the listing and the projects cache the library reads next, and makes it read them. */
	void WriteLibrary(const TArray<FTeskuAssetModel>& Listing, const TArray<FTeskuProjectModel>& Projects) const;
	/** A cached project "p1" with the records, opened. */
	void OpenProject(const TArray<FTeskuAssetModel>& Assets) const;
	/** The asset in the fake account (project p1), its package served at the address (by the fake when empty). */
	void Downloadable(const std::string& Id, const std::string& Name, const std::string& Url = std::string());

	/** Pumps the engine loop until the condition holds; false after the time-out. */
	static bool PumpUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds = 20.0);
	/** Cancels what runs and waits until every job has been finalized. */
	static void DrainJobs();
	static std::string StatusOf(const ATeskuPlaceholder* Placeholder);
	static std::string LabelText(const ATeskuPlaceholder* Placeholder);

	FFakeService Service;
	FFakeLibrary Fake{Service};
	FString CacheDir;
	FString DownloadsDir;
};
