// Slots and base colours of uploads: slot names, the slot a polygon group belongs to, the base
// colour texture found by the configured name, colour words, the Base Color input and sRGB, the
// tint that stands in for a missing texture, texture sizes and the textures over a limit.
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Export/TeskuGlbExporter.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuGlbTestSupport.h"
#include "Testing/TextureTesting.h"

namespace
{
	class FGlbSlotsTest : public FGlbTest
	{
	protected:
		// Each mesh gets the same box, so meshes made here differ only in package name, slots and
		// materials. Materials can be left out, as the slot name cases do.
		static UStaticMesh* MeshWithSlots(const TCHAR* PackageName, const TArray<FName>& Slots, const TArray<UMaterialInterface*>& Materials = {})
		{
			return NewMesh(PackageName, FLooksShape::Box(FVector3f(10, 10, 10)), Slots, Materials);
		}
	};
}

TEST_F(FGlbSlotsTest, SlotNamesComeFromTheSlotsElseDefaultOrTheirIndex)
{
	// An unnamed slot is called "default" only when it is the mesh's sole slot. Otherwise it takes
	// its position among all slots, named ones included: Body followed by an unnamed slot gives
	// slot_1, not slot_0. Repeated names are kept as they are, so the result stays parallel to the
	// slots and an index into one fits the other.
	struct FCase
	{
		const char* Name;
		TArray<FName> Slots;
		TArray<FString> Expected;
	};
	const FCase Cases[] = {
		{"one unnamed slot", {NAME_None}, {TEXT("default")}},
		{"three unnamed slots", {NAME_None, NAME_None, NAME_None}, {TEXT("slot_0"), TEXT("slot_1"), TEXT("slot_2")}},
		{"named and unnamed", {TEXT("Body"), NAME_None}, {TEXT("Body"), TEXT("slot_1")}},
		{"the same name twice", {TEXT("Trim"), TEXT("Trim")}, {TEXT("Trim"), TEXT("Trim")}},
		{"no slots", {}, {}},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// The counter gives each case a package name of its own, SM_Names0 to SM_Names4, so no
		// case runs into the mesh of an earlier one.
		UStaticMesh* Mesh = MeshWithSlots(*FString::Printf(TEXT("/Game/GlbTest/SM_Names%d"), Index++), Case.Slots);
		EXPECT_EQ(FTeskuGlbExporter::SlotNames(Mesh), Case.Expected) << Case.Name;
	}
	// A null mesh gives the same empty list as a mesh without slots.
	EXPECT_TRUE(FTeskuGlbExporter::SlotNames(nullptr).IsEmpty());
}

TEST_F(FGlbSlotsTest, AGroupFindsItsSlotByImportedNameThenSlotNameThenItsOrdinalClampedToTheLastSlot)
{
	UMaterialInterface* BodyMaterial = NewMaterial(TEXT("/Game/GlbTest/MI_Body"));
	UMaterialInterface* TrimMaterial = NewMaterial(TEXT("/Game/GlbTest/MI_Trim"));
	UMaterialInterface* Override = NewMaterial(TEXT("/Game/GlbTest/MI_Override"));
	UStaticMesh* Mesh = MeshWithSlots(TEXT("/Game/GlbTest/SM_Groups"), {TEXT("Body"), TEXT("Trim")}, {BodyMaterial, TrimMaterial});
	// Slot 1 now has an imported name that differs from its slot name, so the first two cases have
	// to match through different names.
	Mesh->GetStaticMaterials()[1].ImportedMaterialSlotName = TEXT("TrimImported");
	FTeskuGlbPart Part(Mesh);
	// The part's list is shorter than the mesh's slots: the mesh's own material fills in.
	Part.Materials = {Override};

	struct FCase
	{
		const char* Name;
		FName Imported;
		int32 Ordinal;
		const TCHAR* Slot;
		UMaterialInterface* Material;
	};
	// Both name cases pass ordinal 0, which alone would give Body, so getting Trim shows that a
	// name match beats the ordinal. Ordinal 3 is clamped to slot 1, where the part's one-entry
	// material list has run out and the mesh's TrimMaterial is used. Ordinal -2 is clamped to slot
	// 0, where the part's Override replaces BodyMaterial.
	const FCase Cases[] = {
		{"imported name", TEXT("TrimImported"), 0, TEXT("Trim"), TrimMaterial},
		{"slot name when no imported name matches", TEXT("Trim"), 0, TEXT("Trim"), TrimMaterial},
		{"first group by ordinal", TEXT("Nothing"), 0, TEXT("Body"), Override},
		{"fourth group clamped to the last slot", TEXT("Nothing"), 3, TEXT("Trim"), TrimMaterial},
		{"negative ordinal clamped to the first", TEXT("Nothing"), -2, TEXT("Body"), Override},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuGlbSlot Slot = FTeskuGlbExporter::SlotForGroup(Part, Case.Imported, Case.Ordinal);
		EXPECT_EQ(Slot.Name, Case.Slot) << Case.Name;
		EXPECT_EQ(Slot.Material, Case.Material) << Case.Name;
	}

	// Without a mesh there are no slots to match or to clamp to. Neither the imported name nor
	// ordinal 5 shows in the result, which is the index name of slot 0 with no material.
	const FTeskuGlbSlot NoMesh = FTeskuGlbExporter::SlotForGroup(FTeskuGlbPart(), TEXT("Body"), 5);
	EXPECT_EQ(NoMesh.Name, TEXT("slot_0"));
	EXPECT_EQ(NoMesh.Material, nullptr);
}

TEST_F(FGlbSlotsTest, TheBaseColourTextureIsFoundStepByStep)
{
	UTexture2D* Placeholder = NewTexture(TEXT("T_Tesku_DefaultWhite"), 1, 1);
	UTexture2D* Real = NewTexture(TEXT("T_Real"), 2, 2);
	UTexture2D* Albedo = NewTexture(TEXT("T_Albedo"), 2, 2);
	// The one texture here with sRGB off. It and NormalSrgb are each set on the same Normal
	// parameter in a case of their own, and only NormalSrgb is accepted.
	UTexture2D* Linear = NewTexture(TEXT("T_Linear"), 2, 2, FColor::White, false);
	UTexture2D* NormalSrgb = NewTexture(TEXT("T_NormalSrgb"), 2, 2);
	UTexture2D* Wired = NewTexture(TEXT("T_Wired"), 2, 2);
	UTexture2D* Default = NewTexture(TEXT("T_ParentDefault"), 2, 2);

	// Both defaults are null, so a texture found through an instance of this parent must come from
	// the instance's own overrides.
	FGlbTestParent Master;
	Master.Textures = {{TEXT("BaseColor"), nullptr}, {TEXT("Normal"), nullptr}};
	UMaterial* MasterMaterial = NewParent(TEXT("M_Master"), Master);
	FGlbTestParent Named;
	// Mask stands before Tree_Albedo_Map, and the case puts an sRGB texture in both. Finding
	// Albedo shows that a colour word in the name counts for more than the order of the
	// parameters.
	Named.Textures = {{TEXT("Mask"), nullptr}, {TEXT("Tree_Albedo_Map"), nullptr}};
	UMaterial* NamedMaterial = NewParent(TEXT("M_Named"), Named);
	FGlbTestParent WiredParent;
	WiredParent.Wire = EGlbTestWire::Texture;
	WiredParent.WiredTexture = Wired;
	// Copied only after Wire has been set, so the copy differs from WiredParent in its texture
	// alone.
	FGlbTestParent WiredPlaceholder = WiredParent;
	WiredPlaceholder.WiredTexture = Placeholder;
	FGlbTestParent DefaultOnly;
	DefaultOnly.Textures = {{TEXT("BaseColor"), Default}};
	DefaultOnly.Wire = EGlbTestWire::FirstTextureParameter;
	UMaterial* DefaultOnlyMaterial = NewParent(TEXT("M_DefaultOnly"), DefaultOnly);
	// Has the same parameter and default as DefaultOnly but leaves Base Color unconnected. The two
	// cases that use these parents without overrides therefore differ only in the wire: Default is
	// found with it and nothing without it.
	FGlbTestParent Unwired;
	Unwired.Textures = {{TEXT("BaseColor"), Default}};
	UMaterial* UnwiredMaterial = NewParent(TEXT("M_Unwired"), Unwired);

	struct FCase
	{
		const char* Name;
		UMaterialInterface* Material;
		UTexture* Expected;
	};
	// The checks after the loop pick entries 1, 3 and 5 by position, so a case inserted before
	// them means changing those indices too.
	const FCase Cases[] = {
		{"no material", nullptr, nullptr},
		{"the configured parameter", NewInstance(TEXT("MI_Configured"), MasterMaterial, {{TEXT("BaseColor"), Real}}), Real},
		{"a placeholder there does not count, the search goes on", NewInstance(TEXT("MI_Placeholder"), MasterMaterial,
			{{TEXT("BaseColor"), Placeholder}, {TEXT("Normal"), NormalSrgb}}), NormalSrgb},
		{"a colour word in the name", NewInstance(TEXT("MI_Albedo"), NamedMaterial, {{TEXT("Mask"), Real}, {TEXT("Tree_Albedo_Map"), Albedo}}), Albedo},
		{"an sRGB Normal only as the last resort", NewInstance(TEXT("MI_Normal"), MasterMaterial, {{TEXT("Normal"), NormalSrgb}}), NormalSrgb},
		{"a linear texture is no base colour", NewInstance(TEXT("MI_Linear"), MasterMaterial, {{TEXT("Normal"), Linear}}), nullptr},
		{"what feeds the Base Color input", NewParent(TEXT("M_Wired"), WiredParent), Wired},
		{"a wired placeholder does not count", NewParent(TEXT("M_WiredPlaceholder"), WiredPlaceholder), nullptr},
		// Lookups by name see an instance's own value only; the parent's default reaches it through the wired input.
		{"a parent default through the input", NewInstance(TEXT("MI_NoOverride"), DefaultOnlyMaterial), Default},
		{"a parent default not wired is not seen", NewInstance(TEXT("MI_Unwired"), UnwiredMaterial), nullptr},
		{"an instance's value over the parent default", NewInstance(TEXT("MI_Override"), DefaultOnlyMaterial, {{TEXT("BaseColor"), Real}}), Real},
	};
	// Both entry points must give the same answer for each case, including null for a null
	// material.
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuGlbExporter::FindBaseColorTexture(Case.Material), Case.Expected) << Case.Name;
		EXPECT_EQ(FTeskuGlbExporter::BaseColorTextureOf(Case.Material), Case.Expected) << Case.Name;
	}

	// One material with a texture is enough. Null entries and materials without a base colour,
	// such as the linear one in Cases[5], are passed over, and an empty list counts as having
	// none.
	EXPECT_FALSE(FTeskuGlbExporter::HasBaseColorTexture({}));
	EXPECT_FALSE(FTeskuGlbExporter::HasBaseColorTexture({nullptr, Cases[5].Material}));
	EXPECT_TRUE(FTeskuGlbExporter::HasBaseColorTexture({nullptr, Cases[5].Material, Cases[1].Material}));

	// A renamed base-colour setting is looked up first.
	GetMutableDefault<UTeskuProjectSettings>()->ParameterNames.BaseColor = TEXT("Mask");
	// The same instance gave Albedo in the loop above. With the setting on Mask it gives Real, so
	// this check has to come after the loop. The change is made on the settings' default object,
	// which TearDown recreates for the next test.
	EXPECT_EQ(FTeskuGlbExporter::FindBaseColorTexture(Cases[3].Material), Real);
}

TEST_F(FGlbSlotsTest, TheTintComesFromTheTintSettingColourWordsOrAConstantBaseColour)
{
	FGlbTestParent Tinted;
	// Emissive Color comes first and also holds a colour word, so getting BaseColorTint's value
	// shows that the configured name is tried before the words. Paint is there for the renamed
	// setting further down.
	Tinted.Vectors = {{TEXT("Emissive Color"), FLinearColor(1, 0, 0, 1)}, {TEXT("BaseColorTint"), FLinearColor(0.1f, 0.2f, 0.3f, 1)},
		{TEXT("Paint"), FLinearColor(0.9f, 0.5f, 0.1f, 1)}};
	UMaterial* TintedMaterial = NewParent(TEXT("M_Tinted"), Tinted);
	FGlbTestParent Worded;
	// Colour comes first and is yellow. The expected red shows that it was skipped and the search
	// went on to Emissive Color.
	Worded.Vectors = {{TEXT("Colour"), FLinearColor(1, 1, 0, 1)}, {TEXT("Emissive Color"), FLinearColor(1, 0, 0, 1)}};
	FGlbTestParent British;
	// Holds only the spelling that does not count, so the search finds nothing and ends at the 0.8
	// grey that a null material gets as well.
	British.Vectors = {{TEXT("Colour"), FLinearColor(1, 1, 0, 1)}};
	FGlbTestParent Constant;
	Constant.Wire = EGlbTestWire::Constant;
	Constant.WiredColour = FLinearColor(0.2f, 0.4f, 0.6f, 1.0f);

	struct FCase
	{
		const char* Name;
		UMaterialInterface* Material;
		FLinearColor Expected;
	};
	// Cases[1] is used again after the loop, when the setting changes. It has no overrides of its
	// own, so its colours are the parent's defaults.
	const FCase Cases[] = {
		{"no material", nullptr, FLinearColor(0.8f, 0.8f, 0.8f, 1.0f)},
		// Not restricted to overrides: the parent's default counts.
		{"the tint setting's parameter", NewInstance(TEXT("MI_Tinted"), TintedMaterial), FLinearColor(0.1f, 0.2f, 0.3f, 1)},
		{"an instance's tint", NewInstance(TEXT("MI_Retinted"), TintedMaterial, {}, {{TEXT("BaseColorTint"), FLinearColor(0.5f, 0.5f, 0.5f, 1)}}),
			FLinearColor(0.5f, 0.5f, 0.5f, 1)},
		{"the first colour word (Colour is not one)", NewParent(TEXT("M_Worded"), Worded), FLinearColor(1, 0, 0, 1)},
		{"a constant Base Color", NewParent(TEXT("M_Constant"), Constant), FLinearColor(0.2f, 0.4f, 0.6f, 1.0f)},
		{"nothing found", NewParent(TEXT("M_British"), British), FLinearColor(0.8f, 0.8f, 0.8f, 1.0f)},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuGlbExporter::FindBaseColorTint(Case.Material), Case.Expected) << Case.Name;
		EXPECT_EQ(FTeskuGlbExporter::BaseColorOf(Case.Material), Case.Expected) << Case.Name;
	}

	// Paint is listed after two names with colour words, so its value can win only because the
	// setting is looked up first.
	GetMutableDefault<UTeskuProjectSettings>()->ParameterNames.BaseColorTint = TEXT("Paint");
	EXPECT_EQ(FTeskuGlbExporter::FindBaseColorTint(Cases[1].Material), FLinearColor(0.9f, 0.5f, 0.1f, 1));
	// An empty setting goes back to the name BaseColorTint rather than straight to the colour
	// words, which would have given the red of Emissive Color.
	GetMutableDefault<UTeskuProjectSettings>()->ParameterNames.BaseColorTint = NAME_None;
	EXPECT_EQ(FTeskuGlbExporter::FindBaseColorTint(Cases[1].Material), FLinearColor(0.1f, 0.2f, 0.3f, 1)) << "None means the default name";
}

TEST_F(FGlbSlotsTest, ColourWordsAreFoundInAnyCase)
{
	// A word may stand anywhere in the name and in any case, as in base_color_map or DiffuseTex.
	// "Colour" fails because its letters never spell "color", and an empty name matches nothing.
	const TPair<const TCHAR*, bool> Cases[] = {
		{TEXT("BaseColorTint"), true}, {TEXT("Base Color"), true}, {TEXT("base_color_map"), true}, {TEXT("ALBEDO"), true}, {TEXT("DiffuseTex"), true},
		{TEXT("EmissiveColor"), true}, {TEXT("Colour"), false}, {TEXT("Roughness"), false}, {TEXT(""), false},
	};
	for (const TPair<const TCHAR*, bool>& Case : Cases) { EXPECT_EQ(FTeskuGlbExporter::IsBaseColorName(Case.Key), Case.Value) << FString(Case.Key).ToUtf8(); }
}

TEST_F(FGlbSlotsTest, TextureSizesAndTheTexturesOverALimit)
{
	// The long side is the width in one texture and the height in the other. Both sizes must come
	// out as the longer side: 4096 for 4096 x 2 and 4097 for 2 x 4097.
	UTexture2D* Wide = NewTexture(TEXT("T_Wide"), 4096, 2);
	UTexture2D* Tall = NewTexture(TEXT("T_Tall"), 2, 4097);
	UTexture2D* Placeholder = NewTexture(TEXT("T_Tesku_DefaultHuge"), 5000, 1);
	// Its Source is never initialised, so the size has to come from the surface size set on the
	// next line: 1023.5 becomes 1024.
	UTexture2D* NoSource = NewObject<UTexture2D>(CreatePackage(TEXT("/Game/GlbTest/T_Cooked")), TEXT("T_Cooked"), RF_Public | RF_Standalone);
	UE::Testing::SetTextureSurfaceSize(NoSource, 1023.5f, 10.0f);
	EXPECT_EQ(FTeskuGlbExporter::TextureSize(nullptr), 0);
	EXPECT_EQ(FTeskuGlbExporter::TextureSize(Wide), 4096);
	EXPECT_EQ(FTeskuGlbExporter::TextureSize(Tall), 4097);
	EXPECT_EQ(FTeskuGlbExporter::TextureSize(NoSource), 1024) << "halves round up";
	UE::Testing::SetTextureSurfaceSize(NoSource, -1.0f, 0.0f);

	FGlbTestParent Parent;
	Parent.Textures = {{TEXT("BaseColor"), Tall}, {TEXT("Detail"), Wide}, {TEXT("Extra"), Placeholder}};
	UMaterial* ParentMaterial = NewParent(TEXT("M_Sizes"), Parent);
	UMaterialInstanceConstant* First = NewInstance(TEXT("MI_First"), ParentMaterial);
	// The override replaces Wide, so this instance lists Tall twice and never Wide.
	UMaterialInstanceConstant* Second = NewInstance(TEXT("MI_Second"), ParentMaterial, {{TEXT("Detail"), Tall}});
	// Values as the engine lists them, parents' defaults included; a texture two materials use is named once; placeholders count here.
	EXPECT_EQ(FTeskuGlbExporter::OversizeTextures({First, nullptr, Second}, 4096), (TArray<FString>{TEXT("T_Tall"), TEXT("T_Tesku_DefaultHuge")}));
	// The largest texture is 5000 wide, so nothing is over this limit.
	EXPECT_EQ(FTeskuGlbExporter::OversizeTextures({First}, 8192), TArray<FString>());
	// Tall sits in two parameters of this one material and is still named once.
	EXPECT_EQ(FTeskuGlbExporter::OversizeTextures({Second}, 4095), (TArray<FString>{TEXT("T_Tall"), TEXT("T_Tesku_DefaultHuge")}));
	// A texture must be larger than the limit to be listed. Wide, at 4096, appears here at 4095
	// but not above at 4096. The names follow the order of the parameters, not the sizes.
	EXPECT_EQ(FTeskuGlbExporter::OversizeTextures({First}, 4095), (TArray<FString>{TEXT("T_Tall"), TEXT("T_Wide"), TEXT("T_Tesku_DefaultHuge")}));
}
