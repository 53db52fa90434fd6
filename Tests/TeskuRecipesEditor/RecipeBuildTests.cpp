// The rules every recipe content builder follows: a fresh package per asset, assets listed once,
// source files kept inside the source folder, imports that warn instead of failing.
#include "Content/TeskuRecipeBuild.h"
#include "Engine/StaticMesh.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/Texture2D.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "RecipesEditorTest.h"
#include "TeskuRecipesContentLibrary.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

#include <filesystem>

using namespace TeskuRecipeContent;

// Exercises the helpers that recipe content builders share, against a temporary project folder. A
// builder prepares a package, makes the asset inside it and then registers it, while paths and
// names taken from a manifest are resolved or cleaned first. The thread through the cases is one
// FTeskuRecipeBuild value, which holds the source folder and gathers the listed assets and
// warnings. Most refusals are therefore seen twice, in the return value and in the warning left on
// that value.
class FRecipeBuildTest : public FRecipesEditorTest
{
protected:
	FTeskuRecipeBuild NewBuild() const
	{
		FTeskuRecipeBuild Build;
		Build.SourceDir = Project.Path() / TEXT("Source");
		return Build;
	}

	/** A small PNG the texture factory decodes. */
	static TArray<uint8> Png()
	{
		IImageWrapperModule& Images = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		TSharedPtr<IImageWrapper> Writer = Images.CreateImageWrapper(EImageFormat::PNG);
		TArray<uint8> Pixels;
		// 4 by 4 pixels with 4 channels of one byte each make 64 bytes, which must agree with the
		// size, format and bit depth given to SetRaw.
		Pixels.Init(200, 4 * 4 * 4);
		Writer->SetRaw(Pixels.GetData(), Pixels.Num(), 4, 4, ERGBFormat::RGBA, 8);
		return Writer->GetCompressed();
	}
};

TEST_F(FRecipeBuildTest, APreparedPackageMovesTheEarlierAssetAsideAndTheNewOneTakesItsPath)
{
	const FString Folder = RecipeFolder(TEXT("Meshes"));
	EXPECT_EQ(Folder, TEXT("/Tesku/Recipes/Meshes"));
	UPackage* First = PrepareRecipePackage(Folder, TEXT("SM_Tesku_Chunk"));
	ASSERT_NE(First, nullptr);
	UStaticMesh* Old = NewObject<UStaticMesh>(First, TEXT("SM_Tesku_Chunk"), RF_Public | RF_Standalone | RF_Transactional);

	// Preparing the same name again hands back the same package, emptied. The old mesh has to be
	// moved out and lose its public and standalone flags first, or the new object could not take
	// the same name in that package.
	UPackage* Again = PrepareRecipePackage(Folder, TEXT("SM_Tesku_Chunk"));
	EXPECT_EQ(Again, First);
	EXPECT_NE(Old->GetOutermost(), First);
	EXPECT_FALSE(Old->HasAnyFlags(RF_Public | RF_Standalone));
	EXPECT_FALSE(IsValid(Old));
	UStaticMesh* New = NewObject<UStaticMesh>(Again, TEXT("SM_Tesku_Chunk"), RF_Public | RF_Standalone | RF_Transactional);
	EXPECT_EQ(New->GetPathName(), TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Chunk.SM_Tesku_Chunk"));

	FTeskuRecipeBuild Build = NewBuild();
	// Three calls give one entry: the repeat is dropped and null is ignored. Registering also
	// marks the asset's package dirty.
	RegisterNewAsset(Build, New);
	RegisterNewAsset(Build, New);
	RegisterNewAsset(Build, nullptr);
	ASSERT_EQ(Build.Assets.Num(), 1);
	EXPECT_TRUE(New->GetOutermost()->IsDirty());

	// Made again in the same build: only the latest is listed, so nothing transient is reported or saved.
	UStaticMesh* Other = NewObject<UStaticMesh>(PrepareRecipePackage(Folder, TEXT("SM_Tesku_Shard")), TEXT("SM_Tesku_Shard"), RF_Public | RF_Standalone);
	RegisterNewAsset(Build, Other);
	UStaticMesh* Latest = NewObject<UStaticMesh>(PrepareRecipePackage(Folder, TEXT("SM_Tesku_Chunk")), TEXT("SM_Tesku_Chunk"), RF_Public | RF_Standalone);
	RegisterNewAsset(Build, Latest);
	// The replaced chunk leaves the list and its successor goes to the end, so the order is shard,
	// then chunk, although a chunk was registered first.
	EXPECT_EQ(Build.Assets, (TArray<UObject*>{Other, Latest}));
}

TEST_F(FRecipeBuildTest, ARecipeMeshLoadsQuietlyOnlyOnceSaved)
{
	EXPECT_EQ(UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Steel")), nullptr);
	UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("Meshes")), TEXT("SM_Tesku_Block_Steel"));
	UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, TEXT("SM_Tesku_Block_Steel"), RF_Public | RF_Standalone);
	// The short name Block_Steel becomes SM_Tesku_Block_Steel in the Meshes folder. The mesh
	// exists only in memory here, so the lookup has to find a live object as well.
	EXPECT_EQ(UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Steel")), Mesh);
}

TEST_F(FRecipeBuildTest, SourceFilesStayInsideTheSourceFolder)
{
	WriteText(TEXT("Source/sounds/hit.wav"), TEXT("x"));
	WriteText(TEXT("Outside/secret.png"), TEXT("x"));
	std::error_code Ignored;
	// The error code overload reports failure without throwing. The link/secret.png case depends
	// on this link, because only following it shows that the path leaves the source folder.
	std::filesystem::create_symlink(Project.Std() / "Outside", Project.Std() / "Source" / "link", Ignored);

	const struct
	{
		const TCHAR* Relative;
		bool bInside;
	} Cases[] = {
		{TEXT("sounds/hit.wav"), true},
		{TEXT("sounds/../sounds/hit.wav"), true},
		{TEXT("sounds/missing.wav"), true},
		{TEXT("../Outside/secret.png"), false},
		{TEXT("sounds/../../Outside/secret.png"), false},
		{TEXT("link/secret.png"), false},
		{TEXT("/etc/passwd"), false},
		{TEXT(""), false},
		{TEXT("."), false},
	};
	for (const auto& Case : Cases)
	{
		FTeskuRecipeBuild Build = NewBuild();
		FString Full;
		// The answer is about place and not existence: sounds/missing.wav is accepted, while the
		// source folder itself, given as an empty path or a dot, is refused.
		EXPECT_EQ(ResolveSourceFile(Build, Case.Relative, Full), Case.bInside) << TCHAR_TO_UTF8(Case.Relative);
		if (Case.bInside)
		{
			// The added slash keeps a sibling folder whose name merely begins with "Source" from
			// matching the prefix.
			EXPECT_TRUE(Full.StartsWith(Build.SourceDir + TEXT("/")));
			EXPECT_TRUE(Build.Warnings.IsEmpty());
		}
		else
		{
			ASSERT_EQ(Build.Warnings.Num(), 1);
			EXPECT_EQ(Build.Warnings[0], FString::Printf(TEXT("Source file %s is outside the source folder."), Case.Relative));
		}
	}
}

TEST_F(FRecipeBuildTest, ImportsWarnAndLeaveTheAssetOut)
{
	FTeskuRecipeBuild Build = NewBuild();
	const FString Folder = RecipeFolder(TEXT("Decals"));
	const FString Missing = Build.SourceDir / TEXT("decals/none.png");
	EXPECT_EQ(ImportSourceFile(Build, Missing, Folder, TEXT("T_Tesku_Decal_none")), nullptr);
	const FString Broken = WriteText(TEXT("Source/decals/broken.png"), TEXT("not a picture"));
	EXPECT_EQ(ImportSourceFile(Build, Broken, Folder, TEXT("T_Tesku_Decal_broken")), nullptr);
	// Both failures are kept in call order, with different texts for a file that is absent and one
	// that is present but cannot be decoded.
	EXPECT_EQ(Build.Warnings, (TArray<FString>{TEXT("Missing source file ") + Missing, TEXT("Could not import ") + Broken}));
	EXPECT_TRUE(Build.Assets.IsEmpty());

	const FString Good = WriteFile(TEXT("Source/decals/decal_bullet.png"), Png());
	UTexture2D* Texture = Cast<UTexture2D>(ImportSourceFile(Build, Good, Folder, TEXT("T_Tesku_Decal_bullet")));
	ASSERT_NE(Texture, nullptr);
	EXPECT_EQ(Texture->GetPathName(), TEXT("/Tesku/Recipes/Decals/T_Tesku_Decal_bullet.T_Tesku_Decal_bullet"));
	EXPECT_TRUE(Texture->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
	ASSERT_NE(Texture->AssetImportData, nullptr);
	// The texture remembers the file it was imported from, as a full path.
	EXPECT_EQ(Texture->AssetImportData->GetFirstFilename(), Good);
	EXPECT_EQ(Build.Assets, (TArray<UObject*>{Texture}));
}

TEST_F(FRecipeBuildTest, ManifestNamesBecomeAssetNamesThatStayInTheirFolder)
{
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Safe;
	} Cases[] = {
		{TEXT("Metal"), TEXT("Metal")},
		{TEXT("metal_steel"), TEXT("metal_steel")},
		{TEXT("../../Game/Evil"), TEXT("______Game_Evil")},
		{TEXT("a.b:c"), TEXT("a_b_c")},
		{TEXT(""), nullptr},
		{TEXT("   "), nullptr},
	};
	for (const auto& Case : Cases)
	{
		FTeskuRecipeBuild Build = NewBuild();
		FString Safe;
		// A null Safe marks a refused name. Otherwise each slash, dot or colon becomes one
		// underscore, so the six characters of "../../" turn into six underscores and the result
		// cannot name another folder.
		EXPECT_EQ(SafeManifestName(Build, Case.Name, Safe), Case.Safe != nullptr) << TCHAR_TO_UTF8(Case.Name);
		if (Case.Safe)
		{
			EXPECT_EQ(Safe, Case.Safe);
			EXPECT_TRUE(Build.Warnings.IsEmpty());
		}
		else
		{
			EXPECT_EQ(Build.Warnings, (TArray<FString>{FString::Printf(TEXT("Manifest name '%s' gives no asset name; skipped."), Case.Name)}));
		}
	}
}
