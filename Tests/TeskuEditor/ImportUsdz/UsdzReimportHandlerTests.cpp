// The Content Browser's re-import of imported meshes: the source package found from the import data
// or the lineage, the handler chosen over lower ones, the mesh updated in place, and the failures.
#include "ImportUsdzTestSupport.h"

#include "EditorAssetSubsystem.h"
#include "EditorFramework/AssetImportData.h"
#include "EditorReimportHandler.h"
#include "Engine/StaticMesh.h"
#include "Factories/Factory.h"
#include "HAL/FileManager.h"
#include "Import/TeskuUsdzReimportHandler.h"
#include "Misc/Paths.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// An FReimportHandler registers itself with the manager when constructed and leaves it when
	// destroyed, so a local of this type competes with the real handler only while it is in scope.
	class FLowerReimportHandler final : public FReimportHandler
	{
	public:
		// Claims every object, so priority alone keeps the manager from choosing it.
		bool CanReimport(UObject* Obj, TArray<FString>& OutFilenames) override { OutFilenames.Add(TEXT("other.usd")); return true; }
		void SetReimportPaths(UObject*, const TArray<FString>&) override {}
		EReimportResult::Type Reimport(UObject*) override { ++Calls; return EReimportResult::Succeeded; }
		int32 GetPriority() const override { return UFactory::DefaultImportPriority; }
		// Counts the reimports that reach this handler; zero shows that it was passed over.
		int32 Calls = 0;
	};

	// The class default object is the registered handler, so the tests query the same instance
	// that the manager holds.
	UTeskuUsdzReimportHandler* ReimportHandler() { return GetMutableDefault<UTeskuUsdzReimportHandler>(); }
}

using FUsdzReimportHandlerTest = FImportUsdzTest;

TEST_F(FUsdzReimportHandlerTest, TheCrateIsReimportedFromTheBoxInPlace)
{
	// The first import fixes the asset's name and folder. The later one shares its asset id, which
	// is how the box lands on SM_Crate.
	auto Crate = Import(BoxPackage(TEXT("crate"), "Crate", 50.0), Options(TEXT("test-reimport-0001")));
	ASSERT_TRUE(Crate.HasValue()) << Utf8(Crate.GetError().Message);
	FTeskuImportOptions Reimport = Options(TEXT("test-reimport-0001"));
	Reimport.bReimportExisting = true;
	// The size differs from the crate's 50, so the bounds can tell which package supplied the
	// geometry.
	const FString BoxPath = BoxPackage(TEXT("box"), "Box", 30.0);
	ASSERT_TRUE(Import(BoxPath, Reimport).HasValue());
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Crate/SM_Crate.SM_Crate"));
	ASSERT_NE(Mesh, nullptr);

	// The recorded source must be the last package imported, the box, as a full path.
	TArray<FString> Files;
	EXPECT_TRUE(ReimportHandler()->CanReimport(Mesh, Files));
	ASSERT_EQ(Files.Num(), 1);
	EXPECT_EQ(Utf8(Files[0]), Utf8(FPaths::ConvertRelativePathToFull(BoxPath)));
	EXPECT_GT(ReimportHandler()->GetPriority(), UFactory::DefaultImportPriority);

	FLowerReimportHandler Lower;
	// The manager is expected to keep the highest priority first, so the real handler must come
	// before the lower one although that one registered later.
	EXPECT_EQ(FReimportManager::Instance()->GetHandlers()[0], static_cast<FReimportHandler*>(ReimportHandler()));
	EXPECT_TRUE(FReimportManager::Instance()->CanReimport(Mesh));
	EXPECT_TRUE(FReimportManager::Instance()->Reimport(Mesh, false, false));
	EXPECT_EQ(Lower.Calls, 0);
	EXPECT_TRUE(Log->Contains(TEXT("Reimported /Game/Tesku/P/Crate/SM_Crate.SM_Crate from ")));
	// The same pointer must come back from the asset path: the mesh is updated in place, and
	// references to it stay good.
	EXPECT_EQ(UEditorAssetSubsystem::Get()->LoadAsset(TEXT("/Game/Tesku/P/Crate/SM_Crate")), Mesh);
	EXPECT_NEAR(Mesh->GetBoundingBox().GetSize().X, 30.0, 0.01);

	// The package gone: offered still, but failed with a warning.
	ASSERT_TRUE(IFileManager::Get().Delete(*BoxPath));
	// CanReimport appends to the array, so the path from the earlier call is cleared first.
	Files.Reset();
	EXPECT_TRUE(ReimportHandler()->CanReimport(Mesh, Files));
	EXPECT_EQ(ReimportHandler()->Reimport(Mesh), EReimportResult::Failed);
	EXPECT_TRUE(Log->Contains(TEXT("Reimport SM_Crate: the source package ")));
}

TEST_F(FUsdzReimportHandlerTest, OnlyRecordedMeshesWithAUsdSourceAreClaimed)
{
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Tesku/P/Plain/SM_Plain"), FLooksShape::Stool());
	// A mesh built in code may have no import data, and the source path needs somewhere to live.
	if (!Plain->AssetImportData) { Plain->AssetImportData = NewObject<UAssetImportData>(Plain, TEXT("AssetImportData")); }
	Plain->AssetImportData->Update(Project / TEXT("plain.usdz"));
	TArray<FString> Files;
	// The .usdz path alone is not enough: without a Tesku record the mesh is refused. A package
	// and a null object are refused too, and no refusal may add a filename.
	EXPECT_FALSE(ReimportHandler()->CanReimport(Plain, Files));
	EXPECT_FALSE(ReimportHandler()->CanReimport(Plain->GetPackage(), Files));
	EXPECT_FALSE(ReimportHandler()->CanReimport(nullptr, Files));
	EXPECT_TRUE(Files.IsEmpty());
	EXPECT_EQ(ReimportHandler()->Reimport(Plain), EReimportResult::Failed);

	// With a record the mesh is claimed. Both sources are USD here, and plain.usdz winning over
	// lineage.usdc shows that the import data is asked first.
	UTeskuAssetUserData* Record = AddRecord(Plain);
	Record->Lineage.SourceUsdzPath = Project / TEXT("lineage.usdc");
	EXPECT_TRUE(ReimportHandler()->CanReimport(Plain, Files));
	EXPECT_EQ(Utf8(Files.Last()), Utf8(Project / TEXT("plain.usdz")));
	// If the extension were compared by case, this path would be skipped and lineage.usdc
	// returned.
	Plain->AssetImportData->Update(Project / TEXT("PLAIN.USDZ"));
	EXPECT_EQ(Utf8(UTeskuUsdzReimportHandler::SourcePackageOf(Plain)), Utf8(Project / TEXT("PLAIN.USDZ")));

	// Import data that is not USD: the lineage names the package.
	ReimportHandler()->SetReimportPaths(Plain, {Project / TEXT("plain.fbx")});
	EXPECT_EQ(Utf8(UTeskuUsdzReimportHandler::SourcePackageOf(Plain)), Utf8(Project / TEXT("lineage.usdc")));
	// An empty list has no first path to store, so the previous one, plain.fbx, must stay.
	ReimportHandler()->SetReimportPaths(Plain, {});
	EXPECT_EQ(Utf8(Plain->AssetImportData->GetFirstFilename()), Utf8(Project / TEXT("plain.fbx")));
	// Only the last extension counts, in either case: a.usdc.zip is a zip, and a bare usdz has no
	// extension at all.
	for (const TPair<const TCHAR*, bool> Case : {TPair<const TCHAR*, bool>(TEXT("a.usdz"), true), TPair<const TCHAR*, bool>(TEXT("a.USDA"), true),
			 TPair<const TCHAR*, bool>(TEXT("a.usd"), true), TPair<const TCHAR*, bool>(TEXT("a.usdc.zip"), false), TPair<const TCHAR*, bool>(TEXT("usdz"), false)})
	{
		EXPECT_EQ(UTeskuUsdzReimportHandler::IsUsdPackagePath(Case.Key), Case.Value) << Utf8(Case.Key);
	}
}
