// The fixture of the recipe command suites: the recipes editor fixture with the three commands
// registered, the editor's transaction around undoable commands, and the online service's fake
// listening on loopback so that a stray request would be seen (none is expected). Small meshes
// with metadata records, profiles and placed actors are made in the editor world.
#pragma once

#include "RecipesEditorTest.h"

#include <memory>
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "TeskuImpactTypes.h"

class AStaticMeshActor;
class FFakeService;
class UGeometryCollection;
class UStaticMesh;
class UTeskuAssetUserData;
class UTeskuImpactProfile;
class UWorld;

class FRecipeCommandsTest : public FRecipesEditorTest
{
protected:
	// Out of line: the fake service is only declared here.
	FRecipeCommandsTest();
	~FRecipeCommandsTest() override;
	void SetUp() override;
	void TearDown() override;

	/** The JSON text as an object; fails the test when it does not parse. */
	static TSharedPtr<FJsonObject> Json(const char* Utf8);
	/** The command run through the registry as a caller runs it. */
	static FTeskuEnvelope Run(const TCHAR* Name, const char* Params, ETeskuScope Scope = ETeskuScope::Local);
	/** The result object of a successful run; fails the test (and answers an empty object) otherwise. */
	static TSharedPtr<FJsonObject> ResultOf(const FTeskuEnvelope& Envelope);
	/** The error code and message of a failed run. */
	static FString CodeOf(const FTeskuEnvelope& Envelope);
	static FString MessageOf(const FTeskuEnvelope& Envelope);

	/** The object's keys in their order, joined with ", ". */
	static FString KeysOf(const TSharedPtr<FJsonObject>& Object);
	/** The texts of the array under the key. */
	static TArray<FString> StringsOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The objects of the array under the key. */
	static TArray<TSharedPtr<FJsonObject>> ObjectsOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);

	static UWorld* World();
	/** A 100 cm box mesh (or one of the size given, centred on the origin) in its own package. */
	static UStaticMesh* NewBoxMesh(const FString& PackageName, const FVector3f& Size = FVector3f(100, 100, 100));
	/** A record on the mesh: one asset-level material, no slots, the density given. */
	static UTeskuAssetUserData* AddRecord(UStaticMesh* Mesh, const TCHAR* MaterialClass, const TCHAR* Substrate, float DensityKgM3);
	/** A mesh with a record of the service asset id, its id tag written and its package saved, as an import leaves it. */
	static UStaticMesh* NewImportedMesh(const FString& PackageName, const TCHAR* AssetId, const TCHAR* MaterialClass);
	/** A profile with one row per class, each breaking at its speed (0 = does not break), in its own package. */
	static UTeskuImpactProfile* NewProfile(const FString& PackageName, const TArray<TPair<FName, float>>& ClassBreakSpeeds);
	/** The plug-in's default profile (wood, glass and ceramic break; metal does not), saved where the settings look. */
	static UTeskuImpactProfile* InstallDefaultProfile();
	/** The mesh placed in the editor world under the label; static unless told otherwise. */
	static AStaticMeshActor* Place(UStaticMesh* Mesh, const FString& Label, bool bMovable = false);
	/** An empty geometry collection saved where the mesh's collection belongs, as an earlier cut leaves one. */
	static UGeometryCollection* SaveCollectionFor(UStaticMesh* Mesh);
	/** The file of the package on disk. */
	static FString PackageFile(const FString& PackageName);

	std::unique_ptr<FFakeService> Service;
};
