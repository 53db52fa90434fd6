// The slots of a fresh mesh: matched to the package's slots by name, prim path or index, renamed,
// and given one material instance per package slot with its textures, built once per import and
// updated in place by a repeat.
#include "ImportedTestSupport.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "ImageUtils.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuImportSlotMaterials.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/PackageName.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

#include <filesystem>

namespace
{
	// Encodes a 4 by 4 image of one colour, so that a slot texture carries real PNG bytes that can
	// be decoded.
	TArray<uint8> SlotPng(FColor Colour)
	{
		TArray<FColor> Colours;
		Colours.Init(Colour, 4 * 4);
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(4, 4, Colours, Png);
		return Png;
	}

	// The path follows from the channel, so "albedo" gives textures/albedo.png, the path the
	// unreadable-texture warning is expected to quote. With bBytes false the Bytes array stays
	// empty, which stands for a file the package names but does not deliver.
	FTeskuUsdTexture SlotTexture(const TCHAR* Channel, bool bBytes = true)
	{
		FTeskuUsdTexture Texture;
		Texture.Channel = Channel;
		Texture.Path = FString::Printf(TEXT("textures/%s.png"), Channel);
		if (bBytes) { Texture.Bytes = SlotPng(FColor(200, 100, 50, 255)); }
		return Texture;
	}

	FTeskuUsdMaterialSlot PackageSlot(const TCHAR* Name, const TCHAR* MaterialPath = TEXT(""), TArray<FTeskuUsdTexture> Textures = {})
	{
		FTeskuUsdMaterialSlot Slot;
		Slot.SlotName = Name;
		Slot.MaterialPath = MaterialPath;
		Slot.Textures = MoveTemp(Textures);
		return Slot;
	}

	// Writes each slot as name=material in slot order, with a dash for a slot without a material,
	// so one string comparison checks names, order and assignment together.
	std::string SlotNamesOf(const UStaticMesh* Mesh)
	{
		TArray<FString> Names;
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
		{
			Names.Add(Slot.MaterialSlotName.ToString() + TEXT("=") + (Slot.MaterialInterface ? Slot.MaterialInterface->GetName() : FString(TEXT("-"))));
		}
		// Names compare without case, as FNames keep the spelling they were first made with.
		return Utf8(FString::Join(Names, TEXT(" ")).ToLower());
	}
}

// Info, Cache, Result and SaveList live as long as the test, so a second Assign acts as another
// mesh of the same import and its counts add to the first. A test begins a new import by resetting
// Cache itself.
class FImportSlotMaterialsTest : public FImportedTest
{
protected:
	void SetUp() override
	{
		FImportedTest::SetUp();
		PluginContent = Project / TEXT("Plugins/Tesku/Content");
		std::filesystem::create_directories(std::filesystem::path(PluginContent.ToUtf8()));
		FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContent);
		// The settings are one default object for the whole process. It is made anew here and in
		// TearDown, or a value such as bPackOrm set by one test would reach the next.
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		Parent = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Result.Warnings);
		// A fatal failure in SetUp keeps GoogleTest from running the test body, so tests may use
		// Parent without checking it.
		ASSERT_NE(Parent, nullptr);
	}

	void TearDown() override
	{
		FImportedTest::TearDown();
		FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContent);
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
	}

	static UTeskuProjectSettings& Settings() { return *GetMutableDefault<UTeskuProjectSettings>(); }

	// Every call passes the same folder and base name, which is why the expected objects are
	// called MI_Chair_ and T_Chair_ whatever the mesh is called. The assertion returns from this
	// helper only; the calling test goes on after a failure.
	void Assign(UStaticMesh* Mesh, bool bEntityMode = false)
	{
		ASSERT_TRUE(FTeskuImportSlotMaterials::AssignSlotMaterials({Mesh}, Info, bEntityMode, TEXT("/Game/Tesku/P/Chair"), TEXT("Chair"), Parent, Settings(), Cache,
			Result, SaveList).HasValue());
	}

	FString PluginContent;
	// A test may set this to null: AssignSlotMaterials must still succeed then, but make nothing.
	UMaterialInterface* Parent = nullptr;
	FTeskuUsdAssetInfo Info;
	FTeskuSlotMaterialCache Cache;
	FTeskuImportResult Result;
	TArray<UObject*> SaveList;
};

TEST(FMatchPackageSlotTest, SlotsMatchByNameThenPrimPathThenIndex)
{
	FTeskuUsdAssetInfo Info;
	// The package indices are Metal 0, Wood 1, Glass 2 and 3 for the slot with a prim path but no
	// name. Expected holds one of these, or -1 for no match.
	Info.MaterialSlots = {PackageSlot(TEXT("Metal"), TEXT("/Root/Looks/Metal")), PackageSlot(TEXT("Wood"), TEXT("/Root/Looks/Wood")),
		PackageSlot(TEXT("Glass")), PackageSlot(TEXT(""), TEXT("/Root/Looks/Blank"))};
	struct FCase
	{
		const TCHAR* SlotName;
		const TCHAR* ImportedName;
		int32 Fallback;
		bool bAllowFallback;
		int32 Expected;
	};
	// A match by name or path beats the fallback: /Other/Metal is no prim path of the package, but
	// its last part is that of slot 0's path, so it gives 0 and not 2. The name None counts as no
	// name, so the imported name Glass decides and gives 2. A fallback outside the package, 7 or
	// -1, gives no match, and the nameless slot 3 is reached by index only, not by its path.
	const FCase Cases[] = {
		{TEXT("wood"), TEXT(""), 0, true, 1},
		{TEXT("/Root/Looks/Wood"), TEXT(""), 0, true, 1},
		{TEXT("/Other/Metal"), TEXT(""), 2, true, 0},
		// Glass has no prim path, so a path ending in its name is no match.
		{TEXT("/Root/Looks/Glass"), TEXT(""), 1, true, 1},
		{TEXT("/Root/Looks/Glass"), TEXT(""), 1, false, -1},
		{TEXT("None"), TEXT("Glass"), 0, true, 2},
		{TEXT("None"), TEXT("none"), 3, true, 3},
		{TEXT(""), TEXT(""), 2, false, -1},
		{TEXT("Blank"), TEXT(""), 7, true, -1},
		{TEXT("/Root/Looks/Blank"), TEXT(""), -1, true, -1},
	};
	for (const FCase& Case : Cases)
	{
		// An empty string makes the FName None, so the cases with empty names and those spelled
		// None test the same state.
		const FStaticMaterial Slot(nullptr, FName(Case.SlotName), FName(Case.ImportedName));
		EXPECT_EQ(FTeskuImportSlotMaterials::MatchPackageSlot(Slot, Case.Fallback, Info, Case.bAllowFallback), Case.Expected)
			<< Utf8(Case.SlotName) << " / " << Utf8(Case.ImportedName) << " @" << Case.Fallback;
	}
}

TEST_F(FImportSlotMaterialsTest, SlotsTakeThePackagesNamesAndMaterials)
{
	Info.MaterialSlots = {PackageSlot(TEXT("Metal")), PackageSlot(TEXT("Wood"), TEXT("/Root/Looks/Wood"), {SlotTexture(TEXT("albedo"))})};
	// The mesh has Wood and Metal in the opposite order to the package, so matching by index alone
	// would swap them. Extra sits at index 2, beyond the package's two slots, and stays unmatched.
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/_Staging/SM_Chair"), FLooksShape::Stool(), {TEXT("/Root/Looks/Wood"), TEXT("Metal"), TEXT("Extra")});
	Assign(Mesh);
	EXPECT_EQ(SlotNamesOf(Mesh), "wood=mi_chair_wood metal=mi_chair_metal extra=mi_chair_extra");
	// The imported name is replaced along with the slot name, so the prim path is gone from both.
	EXPECT_TRUE(Mesh->GetStaticMaterials()[0].ImportedMaterialSlotName == FName(TEXT("Wood")));
	ASSERT_GE(Result.Warnings.Num(), 1);
	EXPECT_EQ(Utf8(Result.Warnings.Last()), "The mesh has 3 material slots but the package binds 2 materials; slots matched by name, then by index.");
	EXPECT_EQ(Result.TexturePaths.Num(), 1);
	EXPECT_EQ(Utf8(Result.TexturePaths[0]), "/Game/Tesku/P/Chair/T_Chair_Wood_BC.T_Chair_Wood_BC");
	// Three material instances and the one albedo texture of Wood.
	EXPECT_EQ(SaveList.Num(), 4);

	// An unmatched slot starts from the record's defaults: white, not metallic, half rough.
	UMaterialInstanceConstant* Extra = Cast<UMaterialInstanceConstant>(Mesh->GetMaterial(2));
	ASSERT_NE(Extra, nullptr);
	EXPECT_EQ(Extra->GetParent(), Parent);

	// A second mesh of the import with a slot of the same name shares the instance; nothing is made again.
	UStaticMesh* Other = NewMesh(TEXT("/Game/Tesku/_Staging/SM_Chair_Leg"), FLooksShape::Box(FVector3f(5, 5, 40)), {TEXT("WOOD")});
	Assign(Other, true);
	EXPECT_EQ(Other->GetMaterial(0), Mesh->GetMaterial(0));
	EXPECT_EQ(Result.TexturePaths.Num(), 1);
	EXPECT_EQ(SaveList.Num(), 4);

	// In entity mode an unmatched slot keeps its name and is not matched by its index.
	UStaticMesh* Entity = NewMesh(TEXT("/Game/Tesku/_Staging/SM_Chair_Seat"), FLooksShape::Box(FVector3f(5, 5, 5)), {TEXT("Cushion")});
	// This mesh has one slot against the package's two, yet entity mode must not warn about the
	// difference. By index, Cushion would have become Metal.
	const int32 WarningsBefore = Result.Warnings.Num();
	Assign(Entity, true);
	EXPECT_EQ(SlotNamesOf(Entity), "cushion=mi_chair_cushion");
	EXPECT_EQ(Result.Warnings.Num(), WarningsBefore);
}

TEST_F(FImportSlotMaterialsTest, TexturesAreMadePerChannel)
{
	struct FCase
	{
		const char* What;
		bool bPackOrm;
		TArray<FTeskuUsdTexture> Textures;
		const char* ExpectedTextures;
		int32 Warnings;
	};
	// With packing on, occlusion, metallic and roughness share one ORM texture, and any one of
	// them is enough to make it. With packing off, metallic and roughness get a texture each and
	// occlusion gets none.
	const FCase Cases[] = {
		{"occlusion alone packs", true, {SlotTexture(TEXT("occlusion"))}, "T_Chair_default_ORM", 0},
		{"occlusion unpacked is unused", false, {SlotTexture(TEXT("occlusion"))}, "", 0},
		{"every map", true, {SlotTexture(TEXT("albedo")), SlotTexture(TEXT("normal")), SlotTexture(TEXT("metallic")), SlotTexture(TEXT("roughness"))},
			"T_Chair_default_BC T_Chair_default_N T_Chair_default_ORM", 0},
		{"every map unpacked", false, {SlotTexture(TEXT("albedo")), SlotTexture(TEXT("metallic")), SlotTexture(TEXT("roughness"))},
			"T_Chair_default_BC T_Chair_default_M T_Chair_default_R", 0},
		// The first albedo has no bytes: the channel is missing, the second albedo is not tried.
		{"unreadable first", true, {SlotTexture(TEXT("albedo"), false), SlotTexture(TEXT("albedo"))}, "", 1},
	};
	for (const FCase& Case : Cases)
	{
		Settings().bPackOrm = Case.bPackOrm;
		TArray<FString> Warnings;
		// The slot has no name, so "default" takes its place in the object names. All cases build
		// into the same folder under the same names, so a later case can meet objects of an
		// earlier one.
		const FTeskuBuiltSlotMaterial Built =
			FTeskuImportSlotMaterials::BuildSlotMaterial(PackageSlot(TEXT(""), TEXT(""), Case.Textures), TEXT("/Game/Tesku/P/Chair"), TEXT("Chair"), Parent, Settings(), Warnings);
		TArray<FString> Names;
		for (UTexture2D* Texture : Built.Textures) { Names.Add(Texture->GetName()); }
		EXPECT_EQ(Utf8(FString::Join(Names, TEXT(" "))), Case.ExpectedTextures) << Case.What;
		// The material must exist even in the case whose texture cannot be read; only the texture
		// is left out.
		ASSERT_NE(Built.Material, nullptr) << Case.What;
		EXPECT_EQ(Utf8(Built.Material->GetName()), "MI_Chair_default") << Case.What;
		EXPECT_EQ(Warnings.Num(), Case.Warnings) << Case.What << ": " << Utf8(FString::Join(Warnings, TEXT(" | ")));
		if (Case.Warnings > 0) { EXPECT_EQ(Utf8(Warnings[0]), "Slot : the albedo texture (textures/albedo.png) could not be read from the package."); }
	}
}

TEST_F(FImportSlotMaterialsTest, ARepeatUpdatesTheSameObjects)
{
	Info.MaterialSlots = {PackageSlot(TEXT("Wood"), TEXT(""), {SlotTexture(TEXT("albedo"))})};
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool(), {TEXT("Wood")});
	Assign(Mesh);
	UMaterialInterface* First = Mesh->GetMaterial(0);
	UObject* Texture = StaticFindObject(nullptr, nullptr, TEXT("/Game/Tesku/P/Chair/T_Chair_Wood_BC.T_Chair_Wood_BC"));
	ASSERT_NE(First, nullptr);
	ASSERT_NE(Texture, nullptr);

	// Without this reset the second Assign could be answered from the cache and would not show
	// that existing objects are found and updated.
	Cache.Reset();
	Assign(Mesh);
	EXPECT_EQ(Mesh->GetMaterial(0), First);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Tesku/P/Chair/T_Chair_Wood_BC.T_Chair_Wood_BC")), Texture);

	// Without a parent nothing is made and the slots keep their materials.
	Cache.Reset();
	Parent = nullptr;
	// The list still holds what the earlier calls added, so it is emptied to show that the call
	// without a parent adds nothing.
	SaveList.Reset();
	Assign(Mesh);
	EXPECT_EQ(Mesh->GetMaterial(0), First);
	EXPECT_TRUE(SaveList.IsEmpty());
}
