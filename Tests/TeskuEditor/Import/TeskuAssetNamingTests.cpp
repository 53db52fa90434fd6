// Asset names, folders and display names of imported packages.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Import/TeskuAssetNaming.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "TeskuTestHelpers.h"

// Runs of characters outside ASCII letters and digits become one underscore, underscores at the
// ends go, and a name with nothing left falls back to Tesku_Asset. "Mug (blue) / 2nd" shows the
// collapsing: the bracket, the spaces and the slash between the words leave one underscore.
TEST(TeskuAssetNaming, SanitizeAssetNameTable)
{
	// 63 + 2 + 135 gives 200 characters. The space turns into an underscore at position 64,
	// exactly the last one the limit keeps.
	const FString Long = FString::ChrN(63, TEXT('a')) + TEXT(" b") + FString::ChrN(135, TEXT('c'));
	const TPair<FString, FString> Cases[] = {
		{TEXT("Wooden Crate"), TEXT("Wooden_Crate")},
		{TEXT("  Mug (blue) / 2nd ed. "), TEXT("Mug_blue_2nd_ed")},
		{TEXT("Caf\u00e9-St\u00fchle"), TEXT("Caf_St_hle")},
		{TEXT(""), TEXT("Tesku_Asset")},
		{TEXT("***"), TEXT("Tesku_Asset")},
		{TEXT("a__b"), TEXT("a_b")},
		{TEXT("_x_"), TEXT("x")},
		{TEXT("../../etc/passwd"), TEXT("etc_passwd")},
		{TEXT("\u6905\u5b50"), TEXT("Tesku_Asset")},
		{FString::ChrN(200, TEXT('Z')), FString::ChrN(64, TEXT('Z'))},
		// The cut lands after the separator: the trailing "_" goes too.
		{Long, FString::ChrN(63, TEXT('a'))},
	};
	for (const auto& Case : Cases)
	{
		const FString Name = FTeskuImportPipeline::SanitizeAssetName(Case.Key);
		// Comparing the Utf8 form lets a failure print readable text.
		EXPECT_EQ(Utf8(Name), Utf8(Case.Value)) << Utf8(Case.Key);
		// The limit is checked for short names too, so no replacement or fallback may exceed it.
		EXPECT_LE(Name.Len(), FTeskuImportPipeline::MaxAssetNameLength);
		EXPECT_EQ(Utf8(FTeskuImportPipeline::SanitizeAssetName(Case.Key)), Utf8(Name)) << "the same text always gives the same name";
	}
}

// The folder is root, project, optional subfolder and asset name, joined by single slashes. An
// empty or blank root becomes /Game/Tesku and an empty or blank project becomes Ungrouped, while a
// blank subfolder drops its segment.
TEST(TeskuAssetNaming, AssetFolderTable)
{
	struct FCase
	{
		FString Root;
		FString Project;
		FString Subfolder;
		FString Name;
		FString Expected;
	};
	// Only the root may hold several segments: a subfolder of "a/b" becomes the one segment a_b,
	// and "../up" is reduced to up, so neither can climb or add levels. The last row shows that
	// the 64-character limit applies to each segment, not to the whole path.
	const FCase Cases[] = {
		{TEXT("/Game/Tesku"), TEXT("Kitchen Props"), TEXT(""), TEXT("Enamel Mug"), TEXT("/Game/Tesku/Kitchen_Props/Enamel_Mug")},
		{TEXT("/Game/Tesku/"), TEXT("P"), TEXT("Scene 1"), TEXT("Mug"), TEXT("/Game/Tesku/P/Scene_1/Mug")},
		{TEXT(""), TEXT(""), TEXT(""), TEXT("Mug"), TEXT("/Game/Tesku/Ungrouped/Mug")},
		{TEXT("/Game//Tesku//"), TEXT("P"), TEXT("/S/"), TEXT("A"), TEXT("/Game/Tesku/P/S/A")},
		{TEXT("Game\\Props"), TEXT("P"), TEXT(""), TEXT("A"), TEXT("/Game/Props/P/A")},
		{TEXT("/Game/Tesku"), TEXT("P"), TEXT("a/b"), TEXT(""), TEXT("/Game/Tesku/P/a_b/Tesku_Asset")},
		{TEXT("  /Game/X  "), TEXT("  "), TEXT("   "), TEXT("../up"), TEXT("/Game/X/Ungrouped/up")},
		{TEXT("/Game"), FString::ChrN(100, TEXT('p')), FString::ChrN(100, TEXT('s')), FString::ChrN(100, TEXT('n')),
			TEXT("/Game/") + FString::ChrN(64, TEXT('p')) + TEXT("/") + FString::ChrN(64, TEXT('s')) + TEXT("/") + FString::ChrN(64, TEXT('n'))},
	};
	for (const FCase& Case : Cases)
	{
		const FString Folder = FTeskuImportPipeline::AssetFolder(Case.Root, Case.Project, Case.Subfolder, Case.Name);
		EXPECT_EQ(Utf8(Folder), Utf8(Case.Expected)) << Utf8(Case.Root) << " | " << Utf8(Case.Project) << " | " << Utf8(Case.Subfolder);
		// An omitted segment must not leave an empty one behind, as object paths do not allow a
		// double slash.
		EXPECT_FALSE(Folder.Contains(TEXT("//")));
	}
}

// The three tests are independent and may overlap: blank text is both placeholder and generic, and
// Mesh_001 is both generic and an identifier.
TEST(TeskuAssetNaming, NameTestsTable)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bPlaceholder;
		bool bGeneric;
		bool bIdentifier;
	};
	// Near misses mark the borders. "image 2" is a placeholder but "Imagery" is not, so the word
	// must stand alone. Crate_001 is an identifier and Crate_01 is not, so a two-digit suffix
	// still passes as a name.
	const FCase Cases[] = {
		{TEXT("generated"), true, false, false},
		{TEXT("Edited"), true, false, false},
		{TEXT("01-image-1790784450831"), true, false, false},
		{TEXT("image 2"), true, false, false},
		{TEXT("generated_3"), true, false, false},
		{TEXT("Generate"), true, false, false},
		{TEXT("   "), true, true, false},
		{TEXT("Imagery"), false, false, false},
		{TEXT("Wooden Crate"), false, false, false},
		{TEXT("Wooden_Crate"), false, false, false},
		{TEXT("World"), false, true, false},
		{TEXT("Root"), false, true, false},
		{TEXT("Geometry"), false, true, false},
		{TEXT("Looks"), false, true, false},
		{TEXT("mesh"), false, true, false},
		{TEXT("Mesh_001"), false, true, true},
		{TEXT("model"), false, true, false},
		{TEXT("PhysicsMaterials"), false, true, false},
		{TEXT("Material_2"), false, true, false},
		{TEXT("geom.3"), false, true, false},
		{TEXT("Shape-7"), false, true, false},
		{TEXT("asset_3f2504e0_4f89_11d3_9a0c_0305e82c3301"), false, false, true},
		{TEXT("Chair3F2504E04F8911D3AB"), false, false, true},
		{TEXT("Crate_001"), false, false, true},
		{TEXT("Crate_01"), false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(IsPlaceholderName(Case.Name), Case.bPlaceholder) << "placeholder: " << Utf8(Case.Name);
		EXPECT_EQ(IsGenericPrimName(Case.Name), Case.bGeneric) << "generic: " << Utf8(Case.Name);
		EXPECT_EQ(LooksLikeIdentifier(Case.Name), Case.bIdentifier) << "identifier: " << Utf8(Case.Name);
	}
}

// Underscores and hyphens turn into spaces one for one, the ends are trimmed and the first letter
// is raised. "a__b" therefore keeps two spaces, unlike in an asset name, and an accented first
// letter stays as it is.
TEST(TeskuAssetNaming, HumanizeAndCapitalize)
{
	const TPair<const TCHAR*, const TCHAR*> Humanized[] = {
		{TEXT("wooden_crate"), TEXT("Wooden crate")}, {TEXT("  tea-pot_ "), TEXT("Tea pot")}, {TEXT("a__b"), TEXT("A  b")},
		{TEXT("\u00e9clair"), TEXT("\u00e9clair")}, {TEXT(""), TEXT("")},
	};
	for (const auto& Case : Humanized)
	{
		EXPECT_EQ(Utf8(HumanizeName(Case.Key)), Utf8(Case.Value)) << Utf8(Case.Key);
	}
	EXPECT_EQ(Utf8(CapitalizeFirst(TEXT("crate"))), "Crate");
	EXPECT_EQ(Utf8(CapitalizeFirst(TEXT("1st"))), "1st");
	EXPECT_EQ(Utf8(CapitalizeFirst(TEXT(""))), "");
}

// The sources are tried in order: the enrichment name, the class labels from last to first, the
// prim names, the file stem, then the fixed text "Tesku Asset".
TEST(TeskuAssetNaming, ResolveDisplayNameTable)
{
	// Six rejections and passes in one list: World, Geometry and Mesh_001 are generic, the image
	// name is a placeholder and Crate_001 is an identifier. Wooden_crate is the first to pass, so
	// Lid must not win.
	const TArray<FString> Prims = {TEXT("World"), TEXT("Geometry"), TEXT("Mesh_001"), TEXT("01-image-1790784450831"), TEXT("Crate_001"),
		TEXT("Wooden_crate"), TEXT("Lid")};
	struct FCase
	{
		const char* What;
		FString DisplayName;
		TArray<FString> Labels;
		TArray<FString> PrimNames;
		FString SourcePath;
		const TCHAR* Expected;
	};
	// The file stem is taken as it stands: "model" is returned in lower case although it counts as
	// generic among prim names. Labels and prims are humanized, as "Crate" and "Wooden crate"
	// show. Ab_1 fails because its longest run of letters is two.
	const FCase Cases[] = {
		{"the file stem when every prim is structure", TEXT(""), {}, {TEXT("World"), TEXT("Mesh")}, TEXT("/tmp/x/model.usdz"), TEXT("model")},
		{"the first prim that names an object", TEXT(""), {}, Prims, TEXT("C:/Downloads/model.usdz"), TEXT("Wooden crate")},
		{"the most specific class label", TEXT(""), {TEXT("furniture"), TEXT("storage"), TEXT("crate")}, Prims, TEXT("model.usdz"), TEXT("Crate")},
		{"a placeholder display name gives way", TEXT("generated"), {TEXT("furniture"), TEXT("storage"), TEXT("crate")}, Prims, TEXT("model.usdz"), TEXT("Crate")},
		{"the enrichment name, trimmed only", TEXT("  Wooden Shipping Crate "), {TEXT("crate")}, Prims, TEXT("model.usdz"), TEXT("Wooden Shipping Crate")},
		{"blank labels are skipped from the end", TEXT(""), {TEXT("lamp"), TEXT("  ")}, {}, TEXT("model.usdz"), TEXT("Lamp")},
		{"a prim needs a run of three letters, non-ASCII letters count", TEXT(""), {}, {TEXT("Ab_1"), TEXT("Gr\u00f6\u00dfe")}, TEXT(""), TEXT("Gr\u00f6\u00dfe")},
		{"nothing at all", TEXT(""), {}, {}, TEXT(""), TEXT("Tesku Asset")},
	};
	for (const FCase& Case : Cases)
	{
		// A fresh record for each row, so that nothing but the three fields set below can supply
		// the name.
		FTeskuUsdAssetInfo Info;
		Info.Enrichment.DisplayName = Case.DisplayName;
		Info.ClassLabels = Case.Labels;
		Info.SourcePath = Case.SourcePath;
		EXPECT_EQ(Utf8(ResolveDisplayName(Info, Case.PrimNames)), Utf8(Case.Expected)) << Case.What;
	}
}
