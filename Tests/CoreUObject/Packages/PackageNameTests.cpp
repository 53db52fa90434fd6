// Package names, object paths and mounts: one table of valid and invalid names, and where each
// root keeps its files.
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"

using FPackageNameTest = FPackageTest;

TEST_F(FPackageNameTest, LongPackageNamesFollowTheRules)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bValid;
		bool bValidWithReadOnly;
	};
	const FCase Cases[] = {
		{TEXT("/Game/Props/SM_Chair"), true, true},
		{TEXT("/Game/A"), true, true},
		{TEXT("/Game/With Space/In Middle"), true, true},
		{TEXT("/Temp/Scratch"), true, true},
		{TEXT("/Engine/BasicShapes/Cube"), false, true},
		{TEXT("/Game"), false, false},
		{TEXT("/Game/"), false, false},
		{TEXT("Game/A"), false, false},
		{TEXT(""), false, false},
		{TEXT("/Nowhere/A"), false, false},
		{TEXT("/Game/../Secrets"), false, false},
		{TEXT("/Game/A/../../B"), false, false},
		{TEXT("/Game//A"), false, false},
		{TEXT("/Game/A/"), false, false},
		{TEXT(" /Game/A"), false, false},
		{TEXT("/Game/A "), false, false},
		{TEXT("/Game/ A/B"), false, false},
		{TEXT("/Game/A\\B"), false, false},
		{TEXT("/Game/A:B"), false, false},
		{TEXT("/Game/A*"), false, false},
		{TEXT("/Game/A?"), false, false},
		{TEXT("/Game/\"A\""), false, false},
		{TEXT("/Game/<A>"), false, false},
		{TEXT("/Game/A|B"), false, false},
		{TEXT("/Game/A'B"), false, false},
		{TEXT("/Game/A,B"), false, false},
		{TEXT("/Game/A.B"), false, false},
		{TEXT("/Game/A\nB"), false, false},
		{TEXT("/Game/A\tB"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		FText Reason;
		EXPECT_EQ(FPackageName::IsValidLongPackageName(Case.Name, false, &Reason), Case.bValid);
		if (!Case.bValid) { EXPECT_FALSE(Reason.IsEmpty()); }
		EXPECT_EQ(FPackageName::IsValidLongPackageName(Case.Name, true), Case.bValidWithReadOnly);
		FString Filename;
		if (!Case.bValidWithReadOnly) { EXPECT_FALSE(FPackageName::TryConvertLongPackageNameToFilename(Case.Name, Filename)); }
	}
}

TEST_F(FPackageNameTest, ObjectPathsSplitIntoPackageAssetAndSubObject)
{
	EXPECT_TRUE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.B")));
	EXPECT_TRUE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.B:Sub")));
	EXPECT_TRUE(FPackageName::IsValidObjectPath(TEXT("/Engine/BasicShapes/Cube.Cube")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/../B.B")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.B:")));

	EXPECT_EQ(Utf8(FPackageName::ObjectPathToPackageName(TEXT("/Game/A/B.B:Sub"))), "/Game/A/B");
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToPackageName(TEXT("/Game/A/B"))), "/Game/A/B");
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToObjectName(TEXT("/Game/A/B.B:Sub"))), "B");
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToSubObjectPath(TEXT("/Game/A/B.B:Sub"))), "Sub");
	EXPECT_EQ(Utf8(FPackageName::GetLongPackagePath(TEXT("/Game/A/B"))), "/Game/A");
	EXPECT_EQ(Utf8(FPackageName::GetLongPackageAssetName(TEXT("/Game/A/B"))), "B");
	EXPECT_EQ(Utf8(FPackageName::GetShortName(TEXT("/Game/A/B.B:Sub"))), "Sub");
	EXPECT_EQ(Utf8(FPackageName::GetObjectPathForPackageName(TEXT("/Game/A/B"))), "/Game/A/B.B");
	EXPECT_EQ(FPackageName::GetPackageMountPoint(TEXT("/Game/A/B")), FName(TEXT("Game")));
	EXPECT_TRUE(FPackageName::IsValidPath(TEXT("/Game")));
	EXPECT_TRUE(FPackageName::IsValidPath(TEXT("/Game/Props/")));
	EXPECT_FALSE(FPackageName::IsValidPath(TEXT("/Game/../Props")));
}

TEST_F(FPackageNameTest, MountsMapRootsToTheirFolders)
{
	const FString Content = FPaths::ConvertRelativePathToFull(FPaths::ProjectContentDir());
	FString Filename;
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Game/Props/SM_Chair"), Filename, FPackageName::GetAssetPackageExtension()));
	EXPECT_EQ(Utf8(Filename), Utf8(FPaths::Combine(Content, TEXT("Props/SM_Chair.uasset"))));
	FString Back;
	ASSERT_TRUE(FPackageName::TryConvertFilenameToLongPackageName(Filename, Back));
	EXPECT_EQ(Utf8(Back), "/Game/Props/SM_Chair");
	EXPECT_FALSE(FPackageName::TryConvertFilenameToLongPackageName(TEXT("/etc/passwd"), Back));

	// In-memory roots have no files; /Engine refuses changes.
	EXPECT_FALSE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Temp/Scratch"), Filename));
	EXPECT_FALSE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Engine/BasicShapes/Cube"), Filename));
	EXPECT_TRUE(FPackageName::IsReadOnlyPath(TEXT("/Engine/BasicShapes")));
	EXPECT_FALSE(FPackageName::IsReadOnlyPath(TEXT("/Temp/A")));
	EXPECT_TRUE(FPackageName::IsInMemoryPath(TEXT("/Temp/A")));
	EXPECT_FALSE(FPackageName::IsInMemoryPath(TEXT("/Game/A")));

	const std::filesystem::path PluginContent = Root / "plugin" / "Content";
	std::filesystem::create_directories(PluginContent);
	FPackageName::RegisterMountPoint(TEXT("/TestPlugin/"), FString(PluginContent.string()));
	EXPECT_TRUE(FPackageName::MountPointExists(TEXT("/TestPlugin")));
	EXPECT_TRUE(FPackageName::IsValidLongPackageName(TEXT("/TestPlugin/Materials/M_Base")));
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/TestPlugin/Materials/M_Base"), Filename, TEXT(".uasset")));
	EXPECT_EQ(Utf8(Filename), (PluginContent / "Materials/M_Base.uasset").string());
	TArray<FString> Roots;
	FPackageName::QueryRootContentPaths(Roots);
	EXPECT_TRUE(Roots.Contains(TEXT("/Game/")));
	EXPECT_TRUE(Roots.Contains(TEXT("/TestPlugin/")));
	EXPECT_FALSE(Roots.Contains(TEXT("/Engine/")));
	FPackageName::UnRegisterMountPoint(TEXT("/TestPlugin/"), FString(PluginContent.string()));
	EXPECT_FALSE(FPackageName::IsValidLongPackageName(TEXT("/TestPlugin/Materials/M_Base")));
}

TEST_F(FPackageNameTest, DoesPackageExistFindsFilesOfEitherExtensionAndSavedTempPackages)
{
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/A")));
	WriteText(ProjectPath("Content/Exists/A.uasset"), "{}");
	WriteText(ProjectPath("Content/Exists/L.umap"), "{}");
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/A")));
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/A.A")));
	FString Filename;
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/L"), &Filename));
	EXPECT_TRUE(Utf8(Filename).ends_with("Content/Exists/L.umap"));
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/../Exists/A")));

	UTestRecord* Scratch = NewRecord(TEXT("/Temp/Scratch/S"));
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Temp/Scratch/S")));
	ASSERT_TRUE(Save(Scratch));
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Temp/Scratch/S")));
}
