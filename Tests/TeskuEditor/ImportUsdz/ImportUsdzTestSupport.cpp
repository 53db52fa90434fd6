/*
 * Prepares the project state that a whole package import reads, writes small USD packages to
 * import, and reads back what an import leaves behind. A test writes a package into the project's
 * Downloads folder, passes its path and the options to Import, and then asks for the progress
 * frames or for leftovers in staging. Import clears the progress records before it runs, so the
 * frames belong to the latest import. The mounted content folder and the remade default objects
 * are shared by the whole process, so set-up and tear-down have to stay in step.
 */
#include "ImportUsdzTestSupport.h"

#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "Import/TeskuImportPipeline.h"
#include "Misc/PackageName.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "Testing/SlowTaskTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"
#include "UsdFixtureFiles.h"

#include <filesystem>

void FImportUsdzTest::SetUp()
{
	FImportedTest::SetUp();
	PluginContent = Project / TEXT("Plugins/Tesku/Content");
	std::filesystem::create_directories(std::filesystem::path(PluginContent.ToUtf8()));
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContent);
	// Default objects outlive a test, so values changed by an earlier one would otherwise still
	// apply.
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
	UE::Testing::RecreateDefaultObject(UGameplayTagsList::StaticClass());
	// Refreshed after the tag list is made anew, so that the tree no longer holds the old list's
	// tags.
	UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
	FSlowTaskTesting::Reset();
	Log = MakeUnique<FLogCapture>();
}

void FImportUsdzTest::TearDown()
{
	Log.Reset();
	FImportedTest::TearDown();
	FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContent);
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
}

FString FImportUsdzTest::Package(const TCHAR* Stem, const std::string& Usda)
{
	std::filesystem::create_directories(Project.Std() / "Downloads");
	const FString Path = WriteUsdFixture(Project / TEXT("Downloads"), Stem, Usda, EUsdFixtureForm::Package);
	EXPECT_FALSE(Path.IsEmpty()) << "the fixture parses";
	return Path;
}

FString FImportUsdzTest::BoxPackage(const TCHAR* Stem, const char* RootName, double Size, double Depth, double Height, const std::string& RootExtra)
{
	// A depth or height of 0 or less means the same as Size: a Size of 20 alone gives a cube of 20
	// cm.
	const double D = Depth > 0 ? Depth : Size;
	const double H = Height > 0 ? Height : Size;
	auto P = [](double X, double Y, double Z) { return "(" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(Z) + ")"; };
	const std::string Box = "    def Mesh \"Body\"\n    {\n"
		"        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
		"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
		"        point3f[] points = [" + P(0, 0, 0) + ", " + P(Size, 0, 0) + ", " + P(Size, D, 0) + ", " + P(0, D, 0) + ", " + P(0, 0, H) + ", " +
		P(Size, 0, H) + ", " + P(Size, D, H) + ", " + P(0, D, H) + "]\n    }\n";
	// RootExtra goes inside the root's braces, before the mesh, so it can carry transform
	// attributes as well as further prims.
	return Package(Stem, std::string("#usda 1.0\n(\n    defaultPrim = \"") + RootName + "\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\ndef Xform \"" + RootName +
		"\"\n{\n" + RootExtra + Box + "}\n");
}

FTeskuImportOptions FImportUsdzTest::Options(const TCHAR* AssetId)
{
	FTeskuImportOptions Options;
	Options.AssetId = AssetId;
	Options.ProjectName = TEXT("P");
	Options.bSpawn = false;
	return Options;
}

TValueOrError<FTeskuImportResult, FTeskuError> FImportUsdzTest::Import(const FString& Path, const FTeskuImportOptions& Options)
{
	FSlowTaskTesting::Reset();
	return FTeskuImportPipeline::ImportUsdz(Path, Options);
}

std::string FImportUsdzTest::LastFrames()
{
	const TArray<FSlowTaskRecord> Records = FSlowTaskTesting::GetRecords();
	// No record means that the import was refused before its progress task began.
	if (Records.IsEmpty()) { return std::string(); }
	TArray<FString> Texts;
	// Only the first task since the reset is read, so tasks started later do not mix their frames
	// in.
	for (const FSlowTaskFrameRecord& Frame : Records[0].Frames) { Texts.Add(Frame.Text.ToString()); }
	return Utf8(FString::Join(Texts, TEXT(" | ")));
}

bool FImportUsdzTest::AnyStaging() const
{
	// Packages that were not saved exist in memory only, so the disk check below would miss them.
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		if (IsValid(*It) && It->GetName().Contains(TEXT("/_Staging/"))) { return true; }
	}
	std::error_code Ignored;
	const std::filesystem::path Staging = Project.Std() / "Content" / "Tesku" / "_Staging";
	// An empty staging folder on disk does not count as a leftover.
	return std::filesystem::exists(Staging, Ignored) && !std::filesystem::is_empty(Staging, Ignored);
}
