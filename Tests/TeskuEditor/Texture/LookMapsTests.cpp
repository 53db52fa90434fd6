// Generated maps into materials: map names and slot groups, the assets one slot's maps make (per
// map combination), a one-slot mesh taking the service's own group name, failures and notes in
// the order they arise, and where the instances go; and the names of generated assets.
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Import/TeskuParentKind.h"
#include "MaterialEditingLibrary.h"
#include "Misc/Paths.h"
#include "Materials/MaterialInstanceConstant.h"
#include "TeskuTestHelpers.h"
#include "TextureFixture.h"
#include "Texture/TeskuLookMaps.h"
#include "Texture/TeskuLookNames.h"
#include "UObject/Package.h"

namespace
{
	using FMapBytes = TeskuTexture::FMapBytes;

	// Builds looks from small solid PNGs and reads the resulting assets back. Grey supplies maps
	// with a known value, FirstTexel shows which channel each value ended in, and NamesOf turns
	// lists of object paths into short text to compare.
	class FLookMapsTest : public FTextureFixture
	{
	protected:
		// All three colour channels hold the same value, so the expected texel does not depend on
		// which channel of the map is read.
		static TArray<uint8> Grey(uint8 Value) { return SolidPng(2, 2, FColor(Value, Value, Value, 255)); }

		/** The packed texture's first texel as R, G, B, A. */
		static std::string FirstTexel(const FString& ObjectPath)
		{
			const UTexture2D* Texture = LoadObject<UTexture2D>(nullptr, *ObjectPath);
			TArray<uint8> Mip;
			if (!Texture || !Texture->Source.GetMipData(Mip, 0) || Mip.Num() < 4) { return "none"; }
			// The source bytes are in blue, green, red, alpha order, so index 2 is red and index 0
			// is blue. A texture that is missing or has no full texel gives "none".
			return std::to_string(Mip[2]) + "," + std::to_string(Mip[1]) + "," + std::to_string(Mip[0]) + "," + std::to_string(Mip[3]);
		}

		static std::string NamesOf(const TArray<FString>& Paths)
		{
			std::string Out;
			// In an object path such as /Game/Looks/Combos/T_A_BC.T_A_BC the part after the dot is
			// the object's name, which is what GetExtension returns.
			for (const FString& Path : Paths) { Out += (Out.empty() ? "" : " ") + Utf8(FPaths::GetExtension(Path)); }
			return Out;
		}
	};
}

TEST(FLookMapNamesTest, MapNamesNormaliseAndGroupBySlot)
{
	// Names are trimmed and lower-cased, and separators are ignored when looking for an alias: "
	// Normal_GL " is read as normalgl and becomes normal, and n_o_r is read as nor. A name that is
	// no alias keeps its separators, as base_color and "gloss map" do.
	const TPair<const TCHAR*, const char*> Names[] = {
		{TEXT("normal"), "normal"}, {TEXT(" Normal_GL "), "normal"}, {TEXT("NORMAL-MAP"), "normal"}, {TEXT("normal.open gl"), "normal"},
		{TEXT("\tNrm"), "normal"}, {TEXT("n_o_r"), "normal"}, {TEXT("Normals"), "normal"}, {TEXT("Displacement"), "displacement"},
		{TEXT("height"), "displacement"}, {TEXT("Disp"), "displacement"}, {TEXT("Albedo"), "albedo"}, {TEXT("base_color"), "base_color"},
		{TEXT("albedo.png"), "albedo.png"}, {TEXT("  Gloss Map "), "gloss map"},
	};
	for (const auto& Case : Names) { EXPECT_EQ(Utf8(TeskuTexture::NormaliseMapName(Case.Key)), Case.Value) << Utf8(Case.Key); }

	// The single bytes are only marks that tell which entry survived. "orphan" has no slot and
	// "lid/" has no map name, so both are dropped and three groups remain: body, lid and a/b.
	FMapBytes MapSet;
	MapSet.Add(TEXT("body/Albedo"), TArray<uint8>({1}));
	MapSet.Add(TEXT("lid/normal_gl"), TArray<uint8>({2}));
	MapSet.Add(TEXT("orphan"), TArray<uint8>({3}));
	MapSet.Add(TEXT("lid/"), TArray<uint8>({4}));
	MapSet.Add(TEXT("a/b/roughness"), TArray<uint8>({5}));
	// Same slot and map as the first entry once case is ignored, so 6 takes the place of 1; in the
	// same way lid/NRM replaces lid/normal_gl, as both normalise to normal.
	MapSet.Add(TEXT("BODY/albedo"), TArray<uint8>({6}));
	MapSet.Add(TEXT("lid/NRM"), TArray<uint8>({7}));
	const TeskuTexture::FGroupedMaps Groups = TeskuTexture::GroupMapsBySlot(MapSet);
	ASSERT_EQ(Groups.Num(), 3);
	ASSERT_NE(Groups.Find(TEXT("Body")), nullptr);
	EXPECT_EQ((*Groups.Find(TEXT("body")))[TEXT("albedo")], TArray<uint8>({6})) << "the one met last replaces the earlier";
	EXPECT_EQ((*Groups.Find(TEXT("lid")))[TEXT("normal")], TArray<uint8>({7}));
	EXPECT_EQ((*Groups.Find(TEXT("a/b")))[TEXT("roughness")], TArray<uint8>({5})) << "the slot is everything before the last slash";
}

TEST(FLookMapNamesTest, LookAndFileNamesAreSafeAndLooksGoBesideTheirMesh)
{
	// A run of characters that cannot be kept becomes a single underscore: the space and "!" in
	// "wow !now" give wow_now. A name that is empty or blank becomes Look, but "!?*" is not blank
	// and gives "_". A very long name is cut.
	const TPair<FString, const char*> Looks[] = {
		{TEXT("weathered copper"), "weathered_copper"}, {TEXT("two  spaces"), "two_spaces"}, {TEXT("wow !now"), "wow_now"}, {TEXT("!?*"), "_"},
		{TEXT(""), "Look"}, {TEXT("   "), "Look"}, {TEXT("caf\u00e9 au lait"), "caf_au_lait"}, {FString::ChrN(70, TEXT('a')), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
	};
	for (const auto& Case : Looks) { EXPECT_EQ(Utf8(TeskuTexture::CleanLookName(Case.Key)), Case.Value) << Utf8(Case.Key); }
	// File names keep spaces and hyphens, and each unwanted character is replaced on its own: "]."
	// in "[a].b" gives two underscores. Outer spaces are trimmed and an empty name becomes mesh.
	// The null value marks the length case, where 70 letters are cut to 60.
	const TPair<FString, const char*> Files[] = {
		{TEXT("My Chair - v2"), "My Chair - v2"}, {TEXT("[a].b"), "_a__b"}, {TEXT(""), "mesh"}, {TEXT(" x__y "), "x__y"}, {FString::ChrN(70, TEXT('b')), nullptr},
	};
	for (const auto& Case : Files)
	{
		const FString Clean = TeskuTexture::CleanFileName(Case.Key);
		if (Case.Value) { EXPECT_EQ(Utf8(Clean), Case.Value) << Utf8(Case.Key); }
		else { EXPECT_EQ(Clean, FString::ChrN(60, TEXT('b'))); }
	}
}

TEST_F(FLookMapsTest, ALooksFolderIsBesideItsMeshWhereThatCanBeSaved)
{
	UStaticMesh* Prop = NewMesh(TEXT("/Game/Props/SM_Mug"), FLooksShape::Box(FVector3f(10, 10, 10)));
	UStaticMesh* Scratch = NewMesh(TEXT("/Temp/Scratch/SM_Scratch"), FLooksShape::Box(FVector3f(10, 10, 10)));
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	ASSERT_NE(Cube, nullptr);
	// Only the mesh under /Game/Props gets a folder beside it. With no mesh, an engine mesh or one
	// under /Temp, /Game/Tesku/Looks takes the place of the mesh's folder and gets the same
	// Looks/Red_Oak ending, hence the doubled Looks.
	const TPair<const UStaticMesh*, const char*> Cases[] = {
		{Prop, "/Game/Props/Looks/Red_Oak"},
		{nullptr, "/Game/Tesku/Looks/Looks/Red_Oak"},
		{Cube, "/Game/Tesku/Looks/Looks/Red_Oak"},
		{Scratch, "/Game/Tesku/Looks/Looks/Red_Oak"},
	};
	// The look name is given uncleaned; LookFolder itself turns " Red Oak " into Red_Oak.
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(TeskuTexture::LookFolder(Case.Key, TEXT(" Red Oak "))), Case.Value); }

	// A slot without a name is called after its index, so the second of three is slot_1. When it
	// is the mesh's only slot it is called default instead.
	UStaticMesh* Three = NewMesh(TEXT("/Game/Props/SM_Three"), FLooksShape::Lamp(), {TEXT("body"), NAME_None, TEXT("lid")});
	EXPECT_EQ(TeskuTexture::SlotNamesOf(Three), TArray<FString>({TEXT("body"), TEXT("slot_1"), TEXT("lid")}));
	EXPECT_EQ(TeskuTexture::SlotNamesOf(NewMesh(TEXT("/Game/Props/SM_One"), FLooksShape::Lamp(), {NAME_None})), TArray<FString>({TEXT("default")}));
	EXPECT_TRUE(TeskuTexture::SlotNamesOf(nullptr).IsEmpty());
}

TEST_F(FLookMapsTest, EachMapCombinationMakesItsTexturesAndInstance)
{
	TArray<FString> ParentNotes;
	UMaterialInterface* Parent = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, ParentNotes);
	ASSERT_NE(Parent, nullptr);
	// One row holds the maps given and all that is expected of them. Where bInstance is false, the
	// scales and switches are placeholders that are not compared, because the loop moves on before
	// reading them. A null Note is not checked either.
	struct FCase
	{
		const char* Name;
		TArray<TPair<FString, TArray<uint8>>> Maps;
		// Below zero means no displacement: the map is then noted as an unmapped pass. The row
		// with 2.0 gives the same maps and gets a height texture and a displaced parent.
		float Scale;
		bool bInstance;
		const char* Textures;
		// The packed texel holds occlusion, roughness, metallic and ior in R, G, B and A. Maps not
		// given are filled with 255, 128, 0 and 255, so roughness 90 alone gives 255,90,0,255,
		// while all four give 5,20,10,60.
		const char* Orm;
		// Both scales are 1 when a packed texture drives the instance, so its values come through
		// unchanged. Without one they are 0 and 0.5.
		float MetallicScale;
		float RoughnessScale;
		bool bUseOrm;
		bool bUseSpecular;
		const char* Log;
		const char* Note;
	};
	// Some rows pin down less obvious results. Occlusion alone makes a texture but no instance,
	// and ior alone an instance but no texture. Occlusion is packed yet not named in the log. The
	// log's order is fixed, as "every pass" shows by giving its maps in another order.
	const FCase Cases[] = {
		{"albedo and roughness", {{TEXT("albedo"), Grey(200)}, {TEXT("roughness"), Grey(90)}}, -1.0f, true, "T_A_BC T_A_ORM", "255,90,0,255", 1.0f, 1.0f, true,
			false, "A: wired albedo, roughness", nullptr},
		{"occlusion alone", {{TEXT("occlusion"), Grey(40)}}, -1.0f, false, "T_B_ORM", "40,128,0,255", 0, 0, false, false, nullptr, nullptr},
		{"ao stands in for occlusion", {{TEXT("ao"), Grey(30)}, {TEXT("metallic"), Grey(250)}}, -1.0f, true, "T_C_ORM", "30,128,250,255", 1.0f, 1.0f, true,
			false, "C: wired metallic", nullptr},
		{"ior alone", {{TEXT("ior"), Grey(60)}}, -1.0f, true, "", "none", 0.0f, 0.5f, false, false, "D: wired ior", nullptr},
		{"every pass", {{TEXT("ior"), Grey(60)}, {TEXT("metallic"), Grey(10)}, {TEXT("normal"), Grey(128)}, {TEXT("roughness"), Grey(20)},
			{TEXT("occlusion"), Grey(5)}, {TEXT("albedo"), Grey(1)}}, -1.0f, true, "T_E_BC T_E_N T_E_ORM", "5,20,10,60", 1.0f, 1.0f, true, true,
			"E: wired albedo, normal, metallic, roughness, ior", nullptr},
		{"displacement on a look", {{TEXT("albedo"), Grey(200)}, {TEXT("displacement"), Grey(51)}}, -1.0f, true, "T_F_BC", "none", 0.0f, 0.5f, false, false,
			"F: wired albedo", "  F: unmapped pass 'displacement'"},
		{"a height map with a scale", {{TEXT("albedo"), Grey(200)}, {TEXT("displacement"), Grey(51)}}, 2.0f, true, "T_G_BC T_G_H", "none", 0.0f, 0.5f, false,
			false, "G: wired albedo, displacement", nullptr},
		{"an unknown pass", {{TEXT("gloss"), Grey(7)}}, -1.0f, false, "", "none", 0, 0, false, false, nullptr, "  H: unmapped pass 'gloss'"},
	};
	char Base = 'A';
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Each case gets the next letter as its base name, so the assets do not collide in the
		// shared folder. The letters also appear in the expected names and messages, so a new case
		// belongs at the end.
		const FString Letter = FString::Printf(TEXT("%c"), Base++);
		FMapBytes Maps;
		for (const auto& Map : Case.Maps) { Maps.Add(Map.Key, Map.Value); }
		FTeskuBuiltLook Look;
		UMaterialInstanceConstant* Instance = nullptr;
		const bool bMade = TeskuTexture::BuildPbrMaterial(Maps, TEXT("/Game/Looks/Combos"), Letter, Parent, Look, Instance, Case.Scale);
		EXPECT_EQ(bMade, Case.bInstance);
		EXPECT_EQ(Instance != nullptr, Case.bInstance);
		EXPECT_EQ(NamesOf(Look.Textures), Case.Textures);
		const FString* OrmPath = Look.Textures.FindByPredicate([](const FString& Path) { return Path.EndsWith(TEXT("_ORM")); });
		EXPECT_EQ(OrmPath ? FirstTexel(*OrmPath) : std::string("none"), Case.Orm);
		// Holds for all rows, including those that make no instance.
		EXPECT_EQ(Look.bDisplaced, Case.Scale >= 0.0f);
		if (Case.Note) { EXPECT_TRUE(Look.Notes.Contains(FString(Case.Note))) << Utf8(FString::Join(Look.Notes, TEXT(" / "))); }
		// Without an instance there is no log line and no material, though a texture may still
		// have been made, as for occlusion alone. The checks that follow need the instance, so the
		// loop goes on to the next case.
		if (!Instance) { EXPECT_TRUE(Look.Log.IsEmpty() && Look.Materials.IsEmpty()); continue; }
		EXPECT_EQ(Look.Log, TArray<FString>({Case.Log}));
		EXPECT_EQ(Look.Materials, TArray<FString>({Instance->GetPathName()}));
		EXPECT_EQ(Utf8(Instance->GetName()), "MI_" + Utf8(Letter));
		EXPECT_FLOAT_EQ(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Instance, TEXT("MetallicScale")), Case.MetallicScale);
		EXPECT_FLOAT_EQ(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Instance, TEXT("RoughnessScale")), Case.RoughnessScale);
		EXPECT_EQ(UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(Instance, TEXT("UseORM")), Case.bUseOrm);
		EXPECT_EQ(UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(Instance, TEXT("UseSpecularMap")), Case.bUseSpecular);
		// All cases pass in the same Parent, so a displaced one here can only have been chosen
		// while the look was being built.
		const bool bOnDisplacedParent = Instance->Parent && Instance->Parent->GetName().Contains(TEXT("Displaced"));
		EXPECT_EQ(bOnDisplacedParent, Case.Scale >= 0.0f) << Utf8(Instance->Parent ? Instance->Parent->GetPathName() : FString());
	}
}

TEST_F(FLookMapsTest, AOneSlotMeshTakesTheServicesGroupAndTheLookGoesOnTheComponentOnly)
{
	UMaterialInterface* Own = NewMaterial(TEXT("/Game/Props/MI_Mug"));
	UStaticMesh* Mug = NewMesh(TEXT("/Game/Props/SM_Mug"), FLooksShape::Box(FVector3f(10, 10, 10)), {NAME_None}, {Own});
	// Saved so that the package starts unmodified; otherwise the dirty checks further down would
	// prove nothing.
	SaveAll({Own, Mug});
	AStaticMeshActor* Actor = Place(Mug, TEXT("Mug"));
	FMapBytes MapSet;
	// ps_01 is not a slot of this mesh. With one slot and one group the two are paired anyway, and
	// the assets are named after the slot, default, not after ps_01.
	MapSet.Add(TEXT("ps_01/albedo"), Grey(200));
	MapSet.Add(TEXT("ps_01/Roughness"), Grey(90));

	const FString Folder = TeskuTexture::LookFolder(Mug, TEXT("Weathered copper"));
	// Only creates the assets and records which material belongs to which slot. Nothing is
	// assigned until ApplySlotMaterials is called below.
	TValueOrError<FTeskuBuiltLook, FTeskuError> Built = TeskuTexture::ApplyMapsToSlots(MapSet, TeskuTexture::SlotNamesOf(Mug), Folder, Mug->GetName(),
		TEXT("Weathered copper"), nullptr);
	ASSERT_TRUE(Built.HasValue()) << Utf8(Built.GetError().Message);
	const FTeskuBuiltLook& Look = Built.GetValue();
	EXPECT_EQ(Utf8(Look.Name), "Weathered copper");
	EXPECT_EQ(Utf8(Look.Folder), "/Game/Props/Looks/Weathered_copper");
	ASSERT_EQ(Look.SlotMaterials.Num(), 1);
	ASSERT_NE(Look.SlotMaterials.Find(TEXT("default")), nullptr);
	const FString Stem = TEXT("/Game/Props/Looks/Weathered_copper/");
	// Names are built from the mesh, the slot, the cleaned look name and the kind of map, while
	// Look.Name keeps the name as it was typed.
	EXPECT_EQ(Look.Textures, TArray<FString>({Stem + TEXT("T_SM_Mug_default_Weathered_copper_BC.T_SM_Mug_default_Weathered_copper_BC"),
		Stem + TEXT("T_SM_Mug_default_Weathered_copper_ORM.T_SM_Mug_default_Weathered_copper_ORM")}));
	EXPECT_EQ(Look.Materials, TArray<FString>({Stem + TEXT("MI_SM_Mug_default_Weathered_copper.MI_SM_Mug_default_Weathered_copper")}));
	EXPECT_EQ(Look.Log, TArray<FString>({TEXT("SM_Mug_default_Weathered_copper: wired albedo, roughness")}));
	EXPECT_TRUE(Look.Notes.IsEmpty()) << Utf8(FString::Join(Look.Notes, TEXT(" / ")));

	ASSERT_FALSE(Mug->GetPackage()->IsDirty());
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	// Given a component, the material becomes an override on it alone, and the slots that were set
	// are returned.
	EXPECT_EQ(TeskuTexture::ApplySlotMaterials(Look, Mug, Component), TArray<FString>({TEXT("default")}));
	EXPECT_EQ(Component->GetMaterial(0), *Look.SlotMaterials.Find(TEXT("default")));
	EXPECT_EQ(Mug->GetMaterial(0), Own) << "the mesh asset is not changed";
	EXPECT_FALSE(Mug->GetPackage()->IsDirty()) << "nor its package";

	// Without a component the same call writes to the mesh asset, which changes its material and
	// marks its package as modified.
	EXPECT_EQ(TeskuTexture::ApplySlotMaterials(Look, Mug, nullptr), TArray<FString>({TEXT("default")}));
	EXPECT_EQ(Mug->GetMaterial(0), *Look.SlotMaterials.Find(TEXT("default")));
	EXPECT_TRUE(Mug->GetPackage()->IsDirty());
	// The mesh supplies the slots to match, so without it nothing is applied, even when there is a
	// component.
	EXPECT_TRUE(TeskuTexture::ApplySlotMaterials(Look, nullptr, Component).IsEmpty());
}

TEST_F(FLookMapsTest, FailuresAndNotesComeInTheOrderTheyArise)
{
	UStaticMesh* Pot = NewMesh(TEXT("/Game/Props/SM_Pot"), FLooksShape::Lamp(), {TEXT("body"), TEXT("lid"), TEXT("handle")});
	const TArray<FString> Slots = TeskuTexture::SlotNamesOf(Pot);
	const FString Folder = TeskuTexture::LookFolder(Pot, TEXT("Look"));

	// Neither entry survives grouping, one lacking a slot and the other a map name, so this set
	// has to fail in the same way as an empty one.
	FMapBytes NoSlots;
	NoSlots.Add(TEXT("albedo"), Grey(1));
	NoSlots.Add(TEXT("body/"), Grey(1));
	for (const FMapBytes& Empty : {FMapBytes(), NoSlots})
	{
		const TValueOrError<FTeskuBuiltLook, FTeskuError> None = TeskuTexture::ApplyMapsToSlots(Empty, Slots, Folder, Pot->GetName(), TEXT("Look"), nullptr);
		ASSERT_TRUE(None.HasError());
		EXPECT_EQ(Utf8(None.GetError().Code), "no_maps");
		EXPECT_EQ(Utf8(None.GetError().Message), "No generated textures were returned for this mesh.");
	}

	// With three slots there is no single place for a foreign group, so the pairing used for a
	// one-slot mesh does not apply. The message lists the group names that came back.
	FMapBytes Unmatched;
	Unmatched.Add(TEXT("ps_01/albedo"), Grey(1));
	Unmatched.Add(TEXT("ps_02/albedo"), Grey(1));
	const TValueOrError<FTeskuBuiltLook, FTeskuError> Failed = TeskuTexture::ApplyMapsToSlots(Unmatched, Slots, Folder, Pot->GetName(), TEXT("Look"), nullptr);
	ASSERT_TRUE(Failed.HasError());
	EXPECT_EQ(Utf8(Failed.GetError().Code), "apply_failed");
	EXPECT_EQ(Utf8(Failed.GetError().Message), "Could not apply the textures: no result matched a slot of SM_Pot (results for ps_01, ps_02).");

	// A map over the image decoder's caps is skipped like one that does not decode.
	const TArray<uint8> Oversized = SolidPng(16385, 1, FColor::Red);
	// One group for each outcome: Body is made but has an unknown pass, lid has only a map that
	// cannot be read, extra matches no slot, and handle gets nothing.
	FMapBytes Mixed;
	Mixed.Add(TEXT("Body/albedo"), Grey(200));
	Mixed.Add(TEXT("Body/gloss"), Grey(3));
	Mixed.Add(TEXT("lid/albedo"), Oversized);
	Mixed.Add(TEXT("extra/albedo"), Grey(9));
	// One textured slot is enough for success; the other troubles are reported as notes.
	const TValueOrError<FTeskuBuiltLook, FTeskuError> Built = TeskuTexture::ApplyMapsToSlots(Mixed, Slots, Folder, Pot->GetName(), TEXT("Look"), nullptr);
	ASSERT_TRUE(Built.HasValue()) << Utf8(Built.GetError().Message);
	const FTeskuBuiltLook& Look = Built.GetValue();
	// Unmatched groups are noted first, although extra was added last. Then come the notes from
	// building each slot, and finally the slots left without a material. lid is among those
	// because its only map was skipped.
	EXPECT_EQ(Look.Notes, TArray<FString>({
		TEXT("No material slot named 'extra' on 'SM_Pot'; skipping."),
		TEXT("  SM_Pot_Body_Look: unmapped pass 'gloss'"),
		FString::Printf(TEXT("Could not decode texture T_SM_Pot_lid_Look_BC (%d bytes); skipped."), Oversized.Num()),
		TEXT("Slots not textured (no matching result): lid, handle"),
	}));
	ASSERT_NE(Look.SlotMaterials.Find(TEXT("body")), nullptr) << "a group matches its slot without regard to case";
	EXPECT_EQ(Utf8((*Look.SlotMaterials.Find(TEXT("body")))->GetName()), "MI_SM_Pot_Body_Look") << "and keeps its own spelling";
	// Only the slot that got a material is applied and returned; lid, at index 1, keeps the empty
	// material it had.
	EXPECT_EQ(TeskuTexture::ApplySlotMaterials(Look, Pot, nullptr), TArray<FString>({TEXT("body")}));
	EXPECT_EQ(Pot->GetMaterial(1), nullptr);
}
